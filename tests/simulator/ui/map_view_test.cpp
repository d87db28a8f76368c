// The main window's map: clicks for fire starts, heat-distance cells and
// evacuee routes, the mesh and building views, the time display, the
// overviews, the background pictures, the distance menus and the snapshots.
// The district is the one of form1_fixture.h.
#include <gtest/gtest.h>

#include "tests/simulator/ui/form1_fixture.h"

namespace {

// Adds nothing to Form1Test, so each test here starts from that fixture's setup.
class MapViewTest : public Form1Test {};

TEST_F(MapViewTest, ClickOnABuildingSetsAFireStartAndASecondClickRemovesIt) {
  // Each test builds a state folder for SampleData, queues OK for the greeting that opening shows,
  // and then opens it.
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  ClickMap(10, 10);
  ASSERT_EQ(model.FireStartCount(), 1);
  EXPECT_EQ(model.FireStarts[1].BlockNo, 1);
  // Label2[5] holds the burning-area legend, here the 64 m² of block 1.
  EXPECT_EQ(form->Frame1->Label2[5]->text().toStdString(), "64 (㎡)");
  // The paint layer shows it red (the minute being edited), the building outlined in black.
  EXPECT_EQ(Pixel(10, 10), (Rgb{255, 0, 0}));
  EXPECT_EQ(form->Map->Picture1->Surface().Image().pixelColor(10, 10),
            QColor(204, 153, 102));  // stored image unchanged
  // The second click lands on the red fire-start mark and removes it, which restores the class
  // colour.
  ClickMap(10, 10);
  EXPECT_EQ(model.FireStartCount(), 0);
  EXPECT_EQ(form->Frame1->Label2[5]->text().toStdString(), "0 (㎡)");
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);
  ClickMap(30, 30);  // open ground: nothing
  EXPECT_EQ(model.FireStartCount(), 0);
}

TEST_F(MapViewTest, HeatDistanceCellToggles) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  prompter_.Expect("輻射熱量の影響する距離を計算する", platform::MsgResult::OK);
  form->Command13_Click();
  // The button's text turns into the way back. Command1, Frame5 and the Edit menu are disabled
  // while cells are being marked.
  EXPECT_EQ(form->Command13->text().toStdString(), "出火点設定へ戻る");
  EXPECT_FALSE(form->Command1->isEnabled());
  EXPECT_FALSE(form->Frame5->isEnabled());
  EXPECT_FALSE(form->Menu_Edit->isEnabled());
  EXPECT_EQ(Pixel(20, 30), (Rgb{255, 0, 0}));  // mesh grid on the stored image
  EXPECT_EQ(form->Map->Picture1->Surface().Image().pixelColor(20, 30), QColor(255, 0, 0));
  // (30, 30) is cell (2, 2). It is drawn blue once marked, and the second click unmarks it.
  ClickMap(30, 30);
  ASSERT_EQ(model.HeatPointCount(), 1);
  EXPECT_EQ(model.HeatPoints[1].MeshI, 2);
  EXPECT_EQ(model.HeatPoints[1].MeshJ, 2);
  EXPECT_EQ(Pixel(30, 30), (Rgb{0, 0, 255}));
  ClickMap(30, 30);
  EXPECT_EQ(model.HeatPointCount(), 0);
  // Marking cells never makes a fire start.
  EXPECT_EQ(model.FireStartCount(), 0);
}

TEST_F(MapViewTest, MeshViewAndBuildingView) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  // Command6 switches to mesh view, and its text then names the building view. Frame7 takes the
  // place of Frame1, and the time menu item is unchecked.
  form->Command6_Click();
  EXPECT_EQ(form->Command6->text().toStdString(), "建物表示");
  EXPECT_FALSE(form->Menu_Show_FTime->isChecked());
  EXPECT_FALSE(form->Frame7->isHidden());
  EXPECT_TRUE(form->Frame1->isHidden());
  EXPECT_EQ(Pixel(5, 5), common::ClassColour::A);  // the cell, not the building
  // (39, 10) is the last column of cell (2, 1). In mesh view it has class B's colour; in building
  // view it is white, outside the building.
  EXPECT_EQ(Pixel(39, 10), common::ClassColour::B);
  EXPECT_EQ(Pixel(0, 0), (Rgb{255, 255, 0}));  // frame of the selected cell (1, 1)
  // (50, 30) is cell (3, 2). Label11 shows its column and row, and Label9 shows its class name and
  // share.
  ClickMap(50, 30);
  EXPECT_EQ(form->Frame7->Label11[0]->text().toStdString(), "3");
  EXPECT_EQ(form->Frame7->Label11[1]->text().toStdString(), "2");
  EXPECT_EQ(form->Frame7->Label9[0]->text().toStdString(), "防火木造");
  EXPECT_EQ(form->Frame7->Label9[1]->text().toStdString(), "16 ％");
  // Selecting a cell leaves the fire starts alone.
  EXPECT_EQ(model.FireStartCount(), 0);
  form->Command6_Click();
  EXPECT_EQ(form->Command6->text().toStdString(), "メッシュ表示");
  EXPECT_FALSE(form->Menu_Show_FTime->isChecked());  // not checked again
  EXPECT_TRUE(form->Frame7->isHidden());
  EXPECT_FALSE(form->Frame1->isHidden());
  EXPECT_EQ(Pixel(39, 10), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);
}

TEST_F(MapViewTest, TimeDisplayColoursByIgnitionMinute) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  // A run under way with the time display on: unburnt buildings white.
  model.SimState = simulator::SimStage::Running;
  model.Phase = simulator::RunPhase::Running;
  // Building 1 gets class D and building 2 gets class C. Below, building 1 is coloured by its
  // minute and building 2 shows red.
  model.BuildingClass[1] = "D";
  model.BuildingClass[2] = "C";
  const struct {
    int minute;
    Rgb colour;
  } cases[] = {{30, {85, 43, 0}}, {31, {170, 85, 0}}, {900, {255, 70, 70}}, {901, {255, 0, 0}}};
  // These are the same bin edges as in IgnitionTimeColour: 30/31 and 900/901.
  for (const auto& c : cases) {
    model.BuildingIgnitionMinute[1] = c.minute;
    form->DrawPicture();
    EXPECT_EQ(Pixel(10, 10), c.colour) << c.minute;
  }
  // Present swaps Frame1 for the Frame9 legend. Its boxes Shape3[1] and Shape3[30] carry the
  // colours of minute 30 and minute 900.
  form->Present();
  EXPECT_FALSE(form->Frame9->isHidden());
  EXPECT_TRUE(form->Frame1->isHidden());
  EXPECT_EQ(form->Frame9->Shape3[1]->palette().color(QPalette::Window), QColor(85, 43, 0));
  EXPECT_EQ(form->Frame9->Shape3[30]->palette().color(QPalette::Window), QColor(255, 70, 70));
  EXPECT_EQ(Pixel(30, 10), (Rgb{255, 0, 0}));      // burning
  EXPECT_EQ(Pixel(50, 30), (Rgb{255, 255, 255}));  // not affected
  // Minute 0: a burnt building is left unfilled (white), a burnt cell of minute 0 takes the first bin.
  model.BuildingIgnitionMinute[1] = 0;
  form->DrawPicture();
  EXPECT_EQ(Pixel(10, 10), (Rgb{255, 255, 255}));
  // In mesh view, cell (1, 1) with fire state 9 and minute 0 takes the first bin. Cell (2, 1) with
  // state 18 shows red, and cell (3, 2), not set here, stays white.
  model.MeshView = simulator::kTrue;
  model.MeshFireStates(1, 1) = 9;
  model.MeshIgnitionMinute(1, 1) = 0;
  model.MeshFireStates(2, 1) = 18;
  form->DrawPicture();
  EXPECT_EQ(Pixel(5, 5), (Rgb{85, 43, 0}));
  EXPECT_EQ(Pixel(35, 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(Pixel(45, 35), (Rgb{255, 255, 255}));  // unburnt cells stay unfilled
}

TEST_F(MapViewTest, OverviewShowsAndMovesTheView) {
  MakeState("SampleData", "初期状態",
            [](sim_fixture::StateFolderBuilder& b) { b.Background = sim_fixture::StateFolderBuilder::Place::None; });
  // The builder writes no background, so a white picture of 1600 × 1200 takes its place and the
  // map can scroll both ways.
  WriteFile(temp_ / "Data" / "SampleData" / "初期状態" / "背景.bmp", sim_fixture::WhiteBmp(1600, 1200));
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  QScrollBar* h = form->Map->HScroll1;
  QScrollBar* v = form->Map->VScroll1;
  // The scroll range is the part of the picture that is wider than the visible map.
  ASSERT_EQ(h->maximum(), 1600 - form->Map->Picture2->width());
  // The overview window.
  form->Command5_Click();
  varmo::Form2* f2 = form->OverviewWindow();
  ASSERT_NE(f2, nullptr);
  EXPECT_TRUE(f2->isVisible());
  EXPECT_EQ(form->Command5->text().toStdString(), "全体図を消す");
  EXPECT_EQ(f2->windowTitle().toStdString(), "全体図　　火災延焼シミュレーションVarmo Ver1.0.0.0 ( SampleData )");
  platform::PictureBox* p = f2->Picture2;
  // Clicking the bottom-right corner of the overview scrolls both bars to their maximum. The map
  // picture moves left by the scroll value.
  test_support::ClickAt(*p, p->PictureWidth() - 1, p->PictureHeight() - 1);
  EXPECT_EQ(h->value(), h->maximum());
  EXPECT_EQ(v->value(), v->maximum());
  EXPECT_EQ(form->Map->Picture1->x(), -h->maximum());
  // A click near the top-left scrolls back to 0 and keeps the frame at the left edge.
  test_support::ClickAt(*p, 1, 1);
  EXPECT_EQ(h->value(), 0);
  EXPECT_EQ(f2->Shape2->x(), 0);
  // Its close box sets the button back; the next press shows it again.
  f2->close();
  EXPECT_EQ(form->Command5->text().toStdString(), "全体図表示");
  form->Command5_Click();
  EXPECT_TRUE(form->OverviewWindow()->isVisible());
  // Switching to the inline overview.
  form->Menu_Show_AllArea_Click();
  EXPECT_FALSE(form->Menu_Show_AllArea->isChecked());
  EXPECT_FALSE(form->OverviewWindow()->isVisible());
  platform::PictureBox* inl = form->Map->Picture3;
  EXPECT_TRUE(inl->isVisible());
  EXPECT_EQ(inl->PictureWidth(), (form->Map->Picture2->width() + 1) / 3);
  // A click in the middle scrolls to a point strictly between the ends.
  test_support::ClickAt(*inl, inl->PictureWidth() / 2, inl->PictureHeight() / 2);
  EXPECT_GT(h->value(), 0);
  EXPECT_LT(h->value(), h->maximum());
  // Command5 then hides the inline overview.
  form->Command5_Click();
  EXPECT_FALSE(inl->isVisible());
  EXPECT_EQ(form->Command5->text().toStdString(), "全体図表示");
}

TEST_F(MapViewTest, ReadingAConditionFileHidesTheOverviewWindow) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  // Writes the conditions of the open state so that the menu below has a file to read. Reading it
  // closes the overview window and resets the button.
  simulator::WriteConditionFile(model, 1);
  form->Command5_Click();
  ASSERT_TRUE(form->OverviewWindow()->isVisible());
  dialogs_.ExpectOpenFile(model.StateFolder / "シミュレーション条件.txt");
  prompter_.Expect("条件を変更する時刻", platform::MsgResult::OK);
  // The read asks from which minute the conditions change. Check3 being checked shows that the
  // file was read.
  form->Menu_Edit_FConfigRead->trigger();
  EXPECT_TRUE(form->Frame5->Check3->isChecked()) << "the file was read";
  EXPECT_FALSE(form->OverviewWindow()->isVisible());
  EXPECT_EQ(form->Command5->text().toStdString(), "全体図表示");
  form->Command5_Click();
  EXPECT_TRUE(form->OverviewWindow()->isVisible()) << "the next press shows it again";
}

TEST_F(MapViewTest, AMarkedCellBeyondTheMeshIsKeptButNeverDrawn) {
  // The picture reaches 40 pixels beyond the 3 × 2 mesh of 20-pixel cells.
  MakeState("SampleData", "初期状態",
            [](sim_fixture::StateFolderBuilder& b) { b.Background = sim_fixture::StateFolderBuilder::Place::None; });
  // 100 × 40 pixels is five 20-pixel columns by two rows, reaching two cells past the mesh.
  WriteFile(temp_ / "Data" / "SampleData" / "初期状態" / "背景.bmp", sim_fixture::WhiteBmp(100, 40));
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  // The file lists no fire starts and two heat-distance points: (5, 1) beyond the mesh and (2, 1)
  // inside it.
  const std::string text =
      "\"単位時間(分)\",\"終了時間(時間)\"\r\n\"1\",\"1.0\"\r\n\r\n\"出火点数\"\r\n0\r\n\r\n"
      "\"熱量影響距離計算地点数\"\r\n2\r\n\"番号I(→方向)\",\"番号J(↓方向)\"\r\n5,1\r\n2,1\r\n\r\n"
      "\"時間(分)\",\"風向\",\"風速(メートル毎秒)\"\r\n0,\"西\",3\r\n";
  const fs::path file = temp_ / "conditions.txt";
  // The file is written in CP932, the encoding in which conditions are read and saved.
  WriteFile(file, platform::Utf8ToCp932(text));
  dialogs_.ExpectOpenFile(file);
  prompter_.Expect("条件を変更する時刻", platform::MsgResult::OK);
  form->Menu_Edit_FConfigRead->trigger();
  // Both points are kept, including the one outside the mesh.
  ASSERT_EQ(model.HeatPointCount(), 2);

  prompter_.Expect("輻射熱量の影響する距離を計算する", platform::MsgResult::OK);
  form->Command13_Click();
  EXPECT_EQ(Pixel(30, 10), (Rgb{0, 0, 255})) << "the cell in the mesh is marked";
  EXPECT_EQ(Pixel(90, 10), (Rgb{255, 255, 255})) << "the one beyond it is not drawn";
  // Leaving the marking saves the conditions: both rows as they were read.
  prompter_.Expect("保存しました", platform::MsgResult::OK);
  // The second press saves. Converted back from CP932, the saved file equals the text that was
  // read in, byte for byte.
  form->Command13_Click();
  std::ifstream in(model.StateFolder / "シミュレーション条件.txt", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(platform::Cp932ToUtf8(saved), text);
}

TEST_F(MapViewTest, ARouteInANetworkWithoutExitsSaysWhereItCanEnd) {
  // Intersections (0,20) - (30,20) - (60,20), none of them leading out of the area.
  MakeState("SampleData", "初期状態", [](sim_fixture::StateFolderBuilder& b) {
    b.WriteNetwork = true;
    // Every intersection has OutsideConnection set to 0, so no route can leave the area.
    for (auto& n : b.Network.Intersections) n.OutsideConnection = 0;
  });
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  // A fire start is set first. The evacuation menu, Command1 and a click on the building at (10,
  // 10) then open a route for evacuee 1.
  ClickMap(10, 10);
  ASSERT_EQ(model.FireStartCount(), 1);
  prompter_.Expect("避難シミュレーション設定を行います", platform::MsgResult::OK);
  form->Menu_CC4[1]->trigger();
  prompter_.Expect("避難者を設定する建物をクリック", platform::MsgResult::OK);
  form->Command1->click();
  prompter_.Expect("次に向かう交差点", platform::MsgResult::OK);
  ClickMap(10, 10);
  ASSERT_EQ(model.SimState, simulator::SimStage::RouteOpen);

  // The end of the road at the border: the route cannot end there.
  ASSERT_EQ(Pixel(1, 17), (Rgb{0, 180, 100}));
  prompter_.Expect(
      "この道路網には領域外に接続する交差点がありません！\r\n経路は到着する建物をクリックして終了して下さい。",
      platform::MsgResult::OK);
  // A click on the road end at the border only warns. The state stays RouteOpen and Command1 stays
  // disabled.
  ClickMap(1, 17);
  EXPECT_EQ(prompter_.Asked().back().title, "注意！");
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteOpen);
  EXPECT_FALSE(form->Command1->isEnabled());
  // On to the middle intersection, then a click on it again (its mark, red now): the same word.
  ClickMap(30, 24);
  ASSERT_EQ(model.Evacuees[1].Route.back().Node, 2);
  ASSERT_EQ(Pixel(30, 24), (Rgb{255, 0, 0}));
  prompter_.Expect("この道路網には領域外に接続する交差点がありません", platform::MsgResult::OK);
  // Clicking the same node again repeats the warning and adds no step to the route.
  ClickMap(30, 24);
  EXPECT_EQ(model.Evacuees[1].Route.back().Node, 2);

  // A destination building ends it.
  prompter_.Expect("到着点の位置を修正して", platform::MsgResult::OK);
  // A click on the building at (30, 10) ends the route there. The state moves to RouteToBuilding,
  // with a request to adjust the arrival point.
  ClickMap(30, 10);
  EXPECT_EQ(model.SimState, simulator::SimStage::RouteToBuilding);
  prompter_.Expect("保存が完了", platform::MsgResult::OK);
  // Saving the route enables Command1 again.
  form->Frame8->Command10->click();
  EXPECT_TRUE(form->Command1->isEnabled());
}

TEST_F(MapViewTest, SnapshotIsAJpegOfTheMapInOutput) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  // A return of 0 means success. The file name pads minute 5 to three digits, and the JPEG has the
  // map's size of 60 × 40.
  EXPECT_EQ(form->SaveSnapshot(5), 0);
  const fs::path file = model.StateFolder / "Output" / "pic_005分後.jpg";
  ASSERT_TRUE(fs::exists(file));
  QImageReader reader(QString::fromStdString(file.string()));
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(60, 40));
  EXPECT_EQ(form->SaveEndSnapshot(), 0);
  EXPECT_TRUE(fs::exists(model.StateFolder / "Output" / "pic_終了時.jpg"));
  // A null picture gives a non-zero result, 13.
  EXPECT_EQ(form->SavePictureJpeg(nullptr, file, 150), 13);
  // A quality above 100 is taken as 100.
  EXPECT_EQ(form->SavePictureJpeg(form->Map->Picture1, model.StateFolder / "q.jpg", 150), 0);
  EXPECT_TRUE(QImage(QString::fromStdString((model.StateFolder / "q.jpg").string())).size() == QSize(60, 40));
}

TEST_F(MapViewTest, BackgroundSwitchAndDistanceMenus) {
  // The photo is saved in the parent folder of the path that MakeState returns, and Option2[1] is
  // then enabled.
  const fs::path status = MakeState("SampleData", "初期状態");
  QImage aerial(60, 40, QImage::Format_RGB32);
  aerial.fill(QColor(10, 20, 30));
  ASSERT_TRUE(aerial.save(QString::fromStdString((status.parent_path() / "航空写真.bmp").string()), "BMP"));
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  EXPECT_TRUE(form->Frame3->Option2[1]->isEnabled());
  // Option 1 shows the photo under the buildings, and option 0 restores the white ground.
  form->Option2_Click(1);
  EXPECT_EQ(Pixel(30, 30), (Rgb{10, 20, 30}));
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);  // buildings drawn over the photo
  EXPECT_TRUE(form->Frame3->Option2[1]->isChecked());
  form->Option2_Click(0);
  EXPECT_EQ(Pixel(30, 30), (Rgb{255, 255, 255}));
  // Clicking the checked distance item unchecks it; the other one checks alone.
  form->Menu_Show_CL_Click(0);
  EXPECT_FALSE(form->Menu_Show_CL_Time->isChecked());
  EXPECT_FALSE(form->Menu_Show_CL_Total->isChecked());
  // Checking item 1 and then item 0 leaves only item 0 checked.
  form->Menu_Show_CL_Click(1);
  form->Menu_Show_CL_Click(0);
  EXPECT_TRUE(form->Menu_Show_CL_Time->isChecked());
  EXPECT_FALSE(form->Menu_Show_CL_Total->isChecked());
}

}  // namespace
