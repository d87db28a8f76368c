// The simulator's main window, driven offscreen: start-up with and without
// data, the folder menus and the state list, clicks on the map, the views, the
// overviews, the close box and the snapshots. Prompts and dialogs are scripted;
// any prompt the test did not expect fails it. The small district: buildings
// 1 "A", 2 "B", 3 "L" as 16-pixel squares in cells (1,1), (2,1), (3,2) of a
// 3 × 2 mesh of 20-pixel cells on a 60 × 40 picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/dialogs.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "simulator/condition_file.h"
#include "simulator/conditions.h"
#include "simulator/loader.h"
#include "simulator/map_render.h"
#include "simulator/model.h"
#include "simulator/ui/main_window.h"
#include "simulator/ui/overview_window.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_test.h"

namespace {

namespace fs = std::filesystem;
using common::Rgb;

constexpr const char* kGreeting = "出火点を指定(建物表示をクリック)して";

// A scripted prompter that can also act while a box is up (as a user could).
class ActingPrompter : public platform::ScriptedPrompter {
 public:
  std::function<void(const std::string& title)> whileAsked;
  platform::MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) override {
    if (whileAsked) whileAsked(title);
    return platform::ScriptedPrompter::MsgBox(text, buttons, icon, title);
  }
};

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class Form1Test : public test_support::WindowTest {
 protected:
  // A state folder under program/Data.
  fs::path MakeState(const std::string& dataName, const std::string& state,
                     const std::function<void(sim_fixture::StateFolderBuilder&)>& edit = {}) {
    sim_fixture::StateFolderBuilder b(temp_ / "Data", dataName, state);
    b.WriteNetwork = false;
    if (edit) edit(b);
    return b.Write();
  }
  void Open(const std::string& commandLine = "") { Open(services_, commandLine); }
  void Open(const platform::Services& services, const std::string& commandLine = "") {
    form = std::make_unique<varmo::Form1>(model, services);
    form->Startup(commandLine);
  }
  Rgb Pixel(int x, int y) const { return form->Map->Picture1->Surface().Point(x, y).value_or(Rgb{1, 2, 3}); }
  void ClickMap(int x, int y) { test_support::ClickAt(*form->Map->Picture1, x, y); }
  std::vector<std::string> Items(QComboBox* c) const {
    std::vector<std::string> items;
    for (int k = 0; k < c->count(); ++k) items.push_back(c->itemText(k).toStdString());
    return items;
  }

  simulator::Model model;
  std::unique_ptr<varmo::Form1> form;
};

TEST_F(Form1Test, StartWithoutDataShowsTheNoDataDisplay) {
  prompter_.Expect("実行可能なデータフォルダがありません", platform::MsgResult::OK);
  Open();
  EXPECT_EQ(prompter_.Asked().at(0).title, "注意！");
  EXPECT_EQ(form->windowTitle().toStdString(), "火災延焼シミュレーションVarmo (読み込みデータなし)");
  EXPECT_FALSE(form->DataShown());
  EXPECT_FALSE(form->Label7->isHidden());
  EXPECT_EQ(form->Label7->text().toStdString(), simulator::NoDataNotice());
  EXPECT_TRUE(form->Map->Picture2->isHidden());
  EXPECT_TRUE(form->Frame1->isHidden());
  EXPECT_TRUE(form->Command1->isHidden());
  EXPECT_FALSE(form->Command2->isHidden());
  EXPECT_FALSE(form->Menu_Edit->isEnabled());
  EXPECT_FALSE(form->Menu_Check4->isEnabled());
  EXPECT_TRUE(form->Menu_File_Open->isEnabled());
  EXPECT_EQ(form->OtherDataItems().size(), 1u);  // only the hidden template
  EXPECT_FALSE(form->OtherDataItems()[0]->isVisible());
}

TEST_F(Form1Test, OpensTheSampleDataBesideTheProgram) {
  MakeState("SampleData", "初期状態");
  MakeState("SampleData", "耐火化");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  ASSERT_TRUE(form->DataShown());
  EXPECT_EQ(form->windowTitle().toStdString(), "火災延焼シミュレーションVarmo Ver1.0.0.0 ( SampleData )");
  EXPECT_TRUE(form->Label7->isHidden());
  for (QWidget* w : std::vector<QWidget*>{form->Map->Picture2, form->Frame1, form->Frame2, form->Frame3, form->Frame4,
                                          form->Frame5, form->Command1, form->Command6})
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  for (QWidget* w : std::vector<QWidget*>{form->Frame6, form->Frame7, form->Frame8, form->Frame9, form->Frame11})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  // Legend, in the window's order, with the swatch colours of the map.
  const std::vector<std::string> legend{"裸木造", "防火木造", "準耐火造", "耐火造",     "空地",      "炎上",
                                        "焼失",   "他刻出火", "緑地",     "避難者安全", "避難者危険"};
  for (std::size_t k = 0; k < legend.size(); ++k) EXPECT_EQ(form->Frame1->Label1[k]->text().toStdString(), legend[k]);
  EXPECT_EQ(form->Frame1->Shape1[0]->palette().color(QPalette::Window), QColor(204, 153, 102));
  EXPECT_EQ(form->Frame1->Shape1[8]->palette().color(QPalette::Window), QColor(0, 128, 0));
  EXPECT_EQ(form->Frame1->Label2[5]->text().toStdString(), "0 (㎡)");
  EXPECT_EQ(form->Frame1->width(), 570);
  // Lists.
  EXPECT_EQ(Items(form->Frame2->Combo11), (std::vector<std::string>{"初期状態", "耐火化"}));
  EXPECT_EQ(Items(form->Frame5->Combo1),
            (std::vector<std::string>{"東", "西", "南", "北", "南東", "北東", "南西", "北西"}));
  EXPECT_EQ(form->Frame5->Combo1->currentText().toStdString(), "西");
  EXPECT_EQ(form->Frame5->Arrows->Direction().toStdString(), "西");
  EXPECT_EQ(form->Frame5->Combo2->currentText().toStdString(), "3");
  EXPECT_EQ(Items(form->Frame5->Combo3), (std::vector<std::string>{"1", "5", "10", "15", "30"}));
  EXPECT_EQ(form->Frame5->Combo4->count(), 29);
  EXPECT_EQ(form->Frame5->Combo4->currentText().toStdString(), "3.0");
  EXPECT_EQ(form->Frame8->Combo8->itemText(0).toStdString(), "1");
  EXPECT_EQ(form->Frame8->Combo8->itemText(90).toStdString(), "10");
  EXPECT_TRUE(form->Frame5->Check2[0]->isChecked());
  EXPECT_FALSE(form->Frame5->Check2[1]->isChecked());
  EXPECT_EQ(form->Command1->text().toStdString(), "開始");
  EXPECT_FALSE(form->Command3->isEnabled());
  EXPECT_TRUE(form->Menu_Show_FTime->isChecked());
  EXPECT_TRUE(form->Menu_Show_CL_Time->isChecked());
  EXPECT_FALSE(form->Menu_Show_CL_Total->isChecked());
  EXPECT_TRUE(form->Menu_CC[3]->isChecked());
  // The map: class colours exactly, the background between buildings.
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);
  EXPECT_EQ(Pixel(30, 10), common::ClassColour::B);
  EXPECT_EQ(Pixel(50, 30), common::ClassColour::L);
  EXPECT_EQ(Pixel(2, 10), (Rgb{0, 0, 0}));  // outline of an unchanged building
  EXPECT_EQ(Pixel(30, 30), (Rgb{255, 255, 255}));
}

TEST_F(Form1Test, CommandLineWithQuotesOpensTheSameFolder) {
  const fs::path status = MakeState("Elsewhere", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open("\"" + status.string() + "\"");
  EXPECT_TRUE(form->DataShown());
  EXPECT_EQ(model.DataName, "Elsewhere");
  EXPECT_EQ(model.StatusFilePath, status);
}

TEST_F(Form1Test, DataFolderItemsAreSortedAndOpenTheirInitialState) {
  MakeState("Bravo", "初期状態");
  MakeState("Alpha", "初期状態");
  MakeState("Charlie", "耐火化");  // no initial state: no item
  prompter_.Expect("実行可能なデータフォルダがありません", platform::MsgResult::OK);
  Open();
  const auto& items = form->OtherDataItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1]->text().toStdString(), "Alpha");
  EXPECT_EQ(items[2]->text().toStdString(), "Bravo");
  EXPECT_TRUE(items[1]->isVisible());
  prompter_.Expect("  データフォルダ名：Bravo の\r\n　シミュレーションを実行してもいいですか？　",
                   platform::MsgResult::Cancel);
  form->Menu_File_Others_Click(2);
  EXPECT_FALSE(form->DataShown());
  prompter_.Expect("データフォルダ名：Bravo", platform::MsgResult::OK).Expect(kGreeting, platform::MsgResult::OK);
  items[2]->trigger();
  EXPECT_TRUE(form->DataShown());
  EXPECT_EQ(model.DataName, "Bravo");
}

TEST_F(Form1Test, StateListSwitchesStatesAndAFailedLoadShowsNoData) {
  MakeState("SampleData", "初期状態");
  MakeState("SampleData", "耐火化", [](sim_fixture::StateFolderBuilder& b) { b.Tables.BuildingClass[1] = "B"; });
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(1);
  form->Combo11_Click();
  EXPECT_EQ(model.StateName, "耐火化");
  EXPECT_EQ(form->Frame2->Combo11->currentText().toStdString(), "耐火化");
  EXPECT_EQ(Items(form->Frame2->Combo11), (std::vector<std::string>{"初期状態", "耐火化"}));
  // The building changed since the initial state is outlined in red, two pixels wide.
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::B);
  EXPECT_EQ(Pixel(2, 10), (Rgb{200, 0, 0}));
  EXPECT_EQ(Pixel(30, 2), (Rgb{0, 0, 0}));
  // Choosing the loaded state again loads nothing.
  form->Combo11_Click();
  // A state whose data file went missing: message and the no-data display.
  fs::remove(temp_ / "Data" / "SampleData" / "初期状態" / "ブロック＿形態.csv");
  prompter_.Expect("エラー3", platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(0);
  form->Combo11_Click();
  EXPECT_FALSE(form->DataShown());
  EXPECT_EQ(form->windowTitle().toStdString(), "火災延焼シミュレーションVarmo (読み込みデータなし)");
}

TEST_F(Form1Test, AStateLoadedFirstDrawsNoComparisonOutlines) {
  const fs::path status =
      MakeState("SampleData", "耐火化", [](sim_fixture::StateFolderBuilder& b) { b.Tables.BuildingClass[1] = "B"; });
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open(status.string());
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::B);
  EXPECT_EQ(Pixel(2, 10), (Rgb{0, 0, 0}));
}

TEST_F(Form1Test, LoadInProgressIgnoresResizeAndStateList) {
  MakeState("SampleData", "初期状態");
  MakeState("SampleData", "耐火化");
  // A prompter through which the test acts while the greeting of a load is up.
  ActingPrompter acting;
  const platform::Services services{acting, dialogs_, processes_, programFolder_, navigator_, {}};
  acting.Expect(kGreeting, platform::MsgResult::OK);
  Open(services);
  form->Frame2->Combo11->setCurrentIndex(1);
  int acted = 0;
  acting.whileAsked = [&](const std::string& title) {
    if (title != "はじめに" || acted++ > 0) return;
    EXPECT_TRUE(form->LoadInProgress());
    EXPECT_TRUE(form->windowTitle().isEmpty());
    const QRect before = form->Frame2->geometry();
    form->resize(form->width() + 200, form->height());
    EXPECT_EQ(form->Frame2->geometry(), before);  // no relayout
    form->Combo11_Click();                        // no second load (it would greet again)
  };
  acting.Expect(kGreeting, platform::MsgResult::OK);
  form->Menu_Edit_Reset_Click();
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(model.StateName, "初期状態");
  EXPECT_NO_THROW(acting.ExpectNoMore());
  EXPECT_TRUE(acting.Unexpected().empty());
  // Once loaded, a resize relays the window out again.
  const int left = form->Frame2->x();
  form->resize(form->width() + 100, form->height());
  EXPECT_EQ(form->Frame2->x(), left + 100);
}

TEST_F(Form1Test, ClickOnABuildingSetsAFireStartAndASecondClickRemovesIt) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  ClickMap(10, 10);
  ASSERT_EQ(model.FireStartCount, 1);
  EXPECT_EQ(model.FireStarts[1].BlockNo, 1);
  EXPECT_EQ(form->Frame1->Label2[5]->text().toStdString(), "64 (㎡)");
  // The paint layer shows it red (the minute being edited), the building outlined in black.
  EXPECT_EQ(Pixel(10, 10), (Rgb{255, 0, 0}));
  EXPECT_EQ(form->Map->Picture1->Surface().Image().pixelColor(10, 10),
            QColor(204, 153, 102));  // stored image unchanged
  ClickMap(10, 10);
  EXPECT_EQ(model.FireStartCount, 0);
  EXPECT_EQ(form->Frame1->Label2[5]->text().toStdString(), "0 (㎡)");
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);
  ClickMap(30, 30);  // open ground: nothing
  EXPECT_EQ(model.FireStartCount, 0);
}

TEST_F(Form1Test, HeatDistanceCellToggles) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  prompter_.Expect("輻射熱量の影響する距離を計算する", platform::MsgResult::OK);
  form->Command13_Click();
  EXPECT_EQ(form->Command13->text().toStdString(), "出火点設定へ戻る");
  EXPECT_FALSE(form->Command1->isEnabled());
  EXPECT_FALSE(form->Frame5->isEnabled());
  EXPECT_FALSE(form->Menu_Edit->isEnabled());
  EXPECT_EQ(Pixel(20, 30), (Rgb{255, 0, 0}));  // mesh grid on the stored image
  EXPECT_EQ(form->Map->Picture1->Surface().Image().pixelColor(20, 30), QColor(255, 0, 0));
  ClickMap(30, 30);
  ASSERT_EQ(model.HeatPointCount, 1);
  EXPECT_EQ(model.HeatPoints[1].MeshI, 2);
  EXPECT_EQ(model.HeatPoints[1].MeshJ, 2);
  EXPECT_EQ(Pixel(30, 30), (Rgb{0, 0, 255}));
  ClickMap(30, 30);
  EXPECT_EQ(model.HeatPointCount, 0);
  EXPECT_EQ(model.FireStartCount, 0);
}

TEST_F(Form1Test, MeshViewAndBuildingView) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  form->Command6_Click();
  EXPECT_EQ(form->Command6->text().toStdString(), "建物表示");
  EXPECT_FALSE(form->Menu_Show_FTime->isChecked());
  EXPECT_FALSE(form->Frame7->isHidden());
  EXPECT_TRUE(form->Frame1->isHidden());
  EXPECT_EQ(Pixel(5, 5), common::ClassColour::A);  // the cell, not the building
  EXPECT_EQ(Pixel(39, 10), common::ClassColour::B);
  EXPECT_EQ(Pixel(0, 0), (Rgb{255, 255, 0}));  // frame of the selected cell (1, 1)
  ClickMap(50, 30);
  EXPECT_EQ(form->Frame7->Label11[0]->text().toStdString(), "3");
  EXPECT_EQ(form->Frame7->Label11[1]->text().toStdString(), "2");
  EXPECT_EQ(form->Frame7->Label9[0]->text().toStdString(), "防火木造");
  EXPECT_EQ(form->Frame7->Label9[1]->text().toStdString(), "16 ％");
  EXPECT_EQ(model.FireStartCount, 0);
  form->Command6_Click();
  EXPECT_EQ(form->Command6->text().toStdString(), "メッシュ表示");
  EXPECT_FALSE(form->Menu_Show_FTime->isChecked());  // not checked again
  EXPECT_TRUE(form->Frame7->isHidden());
  EXPECT_FALSE(form->Frame1->isHidden());
  EXPECT_EQ(Pixel(39, 10), (Rgb{255, 255, 255}));
  EXPECT_EQ(Pixel(10, 10), common::ClassColour::A);
}

TEST_F(Form1Test, TimeDisplayColoursByIgnitionMinute) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  // A run under way with the time display on: unburnt buildings white.
  model.SimState = -1;
  model.Phase = simulator::RunPhase::Running;
  model.BuildingClass[1] = "D";
  model.BuildingClass[2] = "C";
  const struct {
    int minute;
    Rgb colour;
  } cases[] = {{30, {85, 43, 0}}, {31, {170, 85, 0}}, {900, {255, 70, 70}}, {901, {255, 0, 0}}};
  for (const auto& c : cases) {
    model.BuildingIgnitionMinute[1] = c.minute;
    form->DrawPicture();
    EXPECT_EQ(Pixel(10, 10), c.colour) << c.minute;
  }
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
  model.MeshView = simulator::kTrue;
  model.MeshFireStates(1, 1) = 9;
  model.MeshIgnitionMinute(1, 1) = 0;
  model.MeshFireStates(2, 1) = 18;
  form->DrawPicture();
  EXPECT_EQ(Pixel(5, 5), (Rgb{85, 43, 0}));
  EXPECT_EQ(Pixel(35, 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(Pixel(45, 35), (Rgb{255, 255, 255}));  // unburnt cells stay unfilled
}

TEST_F(Form1Test, CursorDuringARunShowsTheDistancesOfAMarkedCell) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  simulator::HeatDistancePoint p;
  p.MeshI = 2;
  p.MeshJ = 1;
  p.DownwindM = 23;
  p.MaxS = 30;
  model.HeatPoints.push_back(p);
  model.HeatPointCount = 1;
  form->Command6_Click();  // mesh view
  model.SimState = -1;
  test_support::MoveTo(*form->Map->Picture1, 30, 10);
  EXPECT_TRUE(form->Frame11->isHidden());  // before the first minute the cursor is not followed
  model.ElapsedMinutes = 1;
  test_support::MoveTo(*form->Map->Picture1, 31, 10);
  EXPECT_FALSE(form->Frame11->isHidden());
  EXPECT_EQ(form->Frame11->Label26[2]->text().toStdString(), "23");
  EXPECT_EQ(form->Frame11->Label27[2]->text().toStdString(), " - ");
  EXPECT_EQ(form->Frame11->Label27[17]->text().toStdString(), "30");
  test_support::MoveTo(*form->Map->Picture1, 5, 5);
  EXPECT_TRUE(form->Frame11->isHidden());
}

TEST_F(Form1Test, OverviewShowsAndMovesTheView) {
  MakeState("SampleData", "初期状態",
            [](sim_fixture::StateFolderBuilder& b) { b.Background = sim_fixture::StateFolderBuilder::Place::None; });
  WriteFile(temp_ / "Data" / "SampleData" / "初期状態" / "背景.bmp", sim_fixture::WhiteBmp(1600, 1200));
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  QScrollBar* h = form->Map->HScroll1;
  QScrollBar* v = form->Map->VScroll1;
  ASSERT_EQ(h->maximum(), 1600 - form->Map->Picture2->width());
  // The overview window.
  form->Command5_Click();
  varmo::Form2* f2 = form->OverviewWindow();
  ASSERT_NE(f2, nullptr);
  EXPECT_TRUE(f2->isVisible());
  EXPECT_EQ(form->Command5->text().toStdString(), "全体図を消す");
  EXPECT_EQ(f2->windowTitle().toStdString(), "全体図　　火災延焼シミュレーションVarmo Ver1.0.0.0 ( SampleData )");
  platform::PictureBox* p = f2->Picture2;
  test_support::ClickAt(*p, p->PictureWidth() - 1, p->PictureHeight() - 1);
  EXPECT_EQ(h->value(), h->maximum());
  EXPECT_EQ(v->value(), v->maximum());
  EXPECT_EQ(form->Map->Picture1->x(), -h->maximum());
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
  test_support::ClickAt(*inl, inl->PictureWidth() / 2, inl->PictureHeight() / 2);
  EXPECT_GT(h->value(), 0);
  EXPECT_LT(h->value(), h->maximum());
  form->Command5_Click();
  EXPECT_FALSE(inl->isVisible());
  EXPECT_EQ(form->Command5->text().toStdString(), "全体図表示");
}

TEST_F(Form1Test, CloseBoxAndExitRemoveTheRunFilesOfTheLoadedState) {
  MakeState("SampleData", "初期状態");
  const fs::path other = MakeState("SampleData", "耐火化").parent_path();
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  const fs::path state = model.StateFolder;
  // Files that some earlier run left behind: not written by this window.
  auto leave = [&] {
    for (const fs::path& folder : {state, other}) {
      WriteFile(folder / "Tmp.tmp", "x");
      WriteFile(folder / "SimSet.txt", "x");
    }
  };
  leave();
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible()) << "the close box leaves the program running";
  EXPECT_FALSE(navigator_.QuitRequested());
  EXPECT_FALSE(fs::exists(state / "Tmp.tmp"));
  EXPECT_FALSE(fs::exists(state / "SimSet.txt"));
  EXPECT_TRUE(fs::exists(other / "Tmp.tmp")) << "another state folder is not touched";
  EXPECT_TRUE(fs::exists(other / "SimSet.txt"));

  leave();
  form->Command2_Click();
  EXPECT_TRUE(navigator_.QuitRequested());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(fs::exists(state / "Tmp.tmp"));
  EXPECT_FALSE(fs::exists(state / "SimSet.txt"));
  EXPECT_TRUE(fs::exists(other / "Tmp.tmp"));
}

TEST_F(Form1Test, ReadingAConditionFileHidesTheOverviewWindow) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  simulator::WriteConditionFile(model, 1);
  form->Command5_Click();
  ASSERT_TRUE(form->OverviewWindow()->isVisible());
  dialogs_.ExpectOpenFile(model.StateFolder / "シミュレーション条件.txt");
  prompter_.Expect("条件を変更する時刻", platform::MsgResult::OK);
  form->Menu_Edit_FConfigRead->trigger();
  EXPECT_TRUE(form->Frame5->Check3->isChecked()) << "the file was read";
  EXPECT_FALSE(form->OverviewWindow()->isVisible());
  EXPECT_EQ(form->Command5->text().toStdString(), "全体図表示");
  form->Command5_Click();
  EXPECT_TRUE(form->OverviewWindow()->isVisible()) << "the next press shows it again";
}

TEST_F(Form1Test, ChangingUnitOrEndTimeWarnsBeforeTheChangePointsAreReset) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  prompter_.Expect("条件を変更する時刻", platform::MsgResult::OK);
  form->Frame5->Check3->click();
  simulator::SetWindUntilNextChange(model.WindTable, 10, "北", 5);
  form->Present();
  auto choose = [](QComboBox* box, const char* text) {
    box->setCurrentIndex(box->findText(QString::fromUtf8(text)));
    emit box->activated(box->currentIndex());
  };
  struct Case {
    QComboBox* box;
    const char* text;
    const char* warning;
  };
  const Case cases[] = {{form->Frame5->Combo3, "5", "　単位時間を変更すると　\r\n　条件設定が初期化されます！　"},
                        {form->Frame5->Combo4, "1.0", "　終了時間を変更すると　\r\n　条件設定が初期化されます！　"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString before = c.box->currentText();
    prompter_.Expect(c.warning, platform::MsgResult::Cancel);
    choose(c.box, c.text);
    EXPECT_EQ(prompter_.Asked().back().title, "注意!");
    EXPECT_EQ(c.box->currentText(), before) << "Cancel keeps the former value";
    EXPECT_EQ(model.WindTable[10].IsSet, simulator::kTrue) << "and the change points";
  }
  prompter_.Expect("終了時間を変更すると", platform::MsgResult::OK);
  choose(form->Frame5->Combo4, "1.0");
  EXPECT_EQ(model.EndTimeBox, "1.0");
  EXPECT_EQ(model.WindTable.size(), 61u);
  EXPECT_EQ(model.WindTable[10].IsSet, simulator::kFalse) << "OK resets them";
}

TEST_F(Form1Test, AMarkedCellBeyondTheMeshIsKeptButNeverDrawn) {
  // The picture reaches 40 pixels beyond the 3 × 2 mesh of 20-pixel cells.
  MakeState("SampleData", "初期状態",
            [](sim_fixture::StateFolderBuilder& b) { b.Background = sim_fixture::StateFolderBuilder::Place::None; });
  WriteFile(temp_ / "Data" / "SampleData" / "初期状態" / "背景.bmp", sim_fixture::WhiteBmp(100, 40));
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  const std::string text =
      "\"単位時間(分)\",\"終了時間(時間)\"\r\n\"1\",\"1.0\"\r\n\r\n\"出火点数\"\r\n0\r\n\r\n"
      "\"熱量影響距離計算地点数\"\r\n2\r\n\"番号I(→方向)\",\"番号J(↓方向)\"\r\n5,1\r\n2,1\r\n\r\n"
      "\"時間(分)\",\"風向\",\"風速(メートル毎秒)\"\r\n0,\"西\",3\r\n";
  const fs::path file = temp_ / "conditions.txt";
  WriteFile(file, platform::Utf8ToCp932(text));
  dialogs_.ExpectOpenFile(file);
  prompter_.Expect("条件を変更する時刻", platform::MsgResult::OK);
  form->Menu_Edit_FConfigRead->trigger();
  ASSERT_EQ(model.HeatPointCount, 2);

  prompter_.Expect("輻射熱量の影響する距離を計算する", platform::MsgResult::OK);
  form->Command13_Click();
  EXPECT_EQ(Pixel(30, 10), (Rgb{0, 0, 255})) << "the cell in the mesh is marked";
  EXPECT_EQ(Pixel(90, 10), (Rgb{255, 255, 255})) << "the one beyond it is not drawn";
  // Leaving the marking saves the conditions: both rows as they were read.
  prompter_.Expect("保存しました", platform::MsgResult::OK);
  form->Command13_Click();
  std::ifstream in(model.StateFolder / "シミュレーション条件.txt", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(platform::Cp932ToUtf8(saved), text);
}

TEST_F(Form1Test, ARouteInANetworkWithoutExitsSaysWhereItCanEnd) {
  // Intersections (0,20) - (30,20) - (60,20), none of them leading out of the area.
  MakeState("SampleData", "初期状態", [](sim_fixture::StateFolderBuilder& b) {
    b.WriteNetwork = true;
    for (auto& n : b.Network.Intersections) n.OutsideConnection = 0;
  });
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  ClickMap(10, 10);
  ASSERT_EQ(model.FireStartCount, 1);
  prompter_.Expect("避難シミュレーション設定を行います", platform::MsgResult::OK);
  form->Menu_CC4[1]->trigger();
  prompter_.Expect("避難者を設定する建物をクリック", platform::MsgResult::OK);
  form->Command1->click();
  prompter_.Expect("次に向かう交差点", platform::MsgResult::OK);
  ClickMap(10, 10);
  ASSERT_EQ(model.SimState, 2);

  // The end of the road at the border: the route cannot end there.
  ASSERT_EQ(Pixel(1, 17), (Rgb{0, 180, 100}));
  prompter_.Expect(
      "この道路網には領域外に接続する交差点がありません！\r\n経路は到着する建物をクリックして終了して下さい。",
      platform::MsgResult::OK);
  ClickMap(1, 17);
  EXPECT_EQ(prompter_.Asked().back().title, "注意！");
  EXPECT_EQ(model.SimState, 2);
  EXPECT_FALSE(form->Command1->isEnabled());
  // On to the middle intersection, then a click on it again (its mark, red now): the same word.
  ClickMap(30, 24);
  ASSERT_EQ(model.Evacuees[1].Route.back().Node, 2);
  ASSERT_EQ(Pixel(30, 24), (Rgb{255, 0, 0}));
  prompter_.Expect("この道路網には領域外に接続する交差点がありません", platform::MsgResult::OK);
  ClickMap(30, 24);
  EXPECT_EQ(model.Evacuees[1].Route.back().Node, 2);

  // A destination building ends it.
  prompter_.Expect("到着点の位置を修正して", platform::MsgResult::OK);
  ClickMap(30, 10);
  EXPECT_EQ(model.SimState, 4);
  prompter_.Expect("保存が完了", platform::MsgResult::OK);
  form->Frame8->Command10->click();
  EXPECT_TRUE(form->Command1->isEnabled());
}

TEST_F(Form1Test, SnapshotIsAJpegOfTheMapInOutput) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  EXPECT_EQ(form->SaveSnapshot(5), 0);
  const fs::path file = model.StateFolder / "Output" / "pic_005分後.jpg";
  ASSERT_TRUE(fs::exists(file));
  QImageReader reader(QString::fromStdString(file.string()));
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(60, 40));
  EXPECT_EQ(form->SaveEndSnapshot(), 0);
  EXPECT_TRUE(fs::exists(model.StateFolder / "Output" / "pic_終了時.jpg"));
  EXPECT_EQ(form->SavePictureJpeg(nullptr, file, 150), 13);
  // A quality above 100 is taken as 100.
  EXPECT_EQ(form->SavePictureJpeg(form->Map->Picture1, model.StateFolder / "q.jpg", 150), 0);
  EXPECT_TRUE(QImage(QString::fromStdString((model.StateFolder / "q.jpg").string())).size() == QSize(60, 40));
}

TEST_F(Form1Test, BackgroundSwitchAndDistanceMenus) {
  const fs::path status = MakeState("SampleData", "初期状態");
  QImage aerial(60, 40, QImage::Format_RGB32);
  aerial.fill(QColor(10, 20, 30));
  ASSERT_TRUE(aerial.save(QString::fromStdString((status.parent_path() / "航空写真.bmp").string()), "BMP"));
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  EXPECT_TRUE(form->Frame3->Option2[1]->isEnabled());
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
  form->Menu_Show_CL_Click(1);
  form->Menu_Show_CL_Click(0);
  EXPECT_TRUE(form->Menu_Show_CL_Time->isChecked());
  EXPECT_FALSE(form->Menu_Show_CL_Total->isChecked());
}

TEST_F(Form1Test, OpenCommandCancelledHidesTheData) {
  MakeState("SampleData", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open();
  prompter_.Expect("選択して下さい。", platform::MsgResult::OK)
      .Expect("実行データが選択されませんでした", platform::MsgResult::OK);
  dialogs_.ExpectOpenFile(std::nullopt);
  form->Menu_File_Open_Click();
  EXPECT_FALSE(form->Label7->isHidden());
  EXPECT_TRUE(form->Map->Picture2->isHidden());
  EXPECT_FALSE(form->Menu_Edit->isEnabled());
  EXPECT_EQ(model.DataName, "SampleData");  // still in memory
}

}  // namespace
