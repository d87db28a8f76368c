// The map of a run drawn minute by minute through the window's timer, where a
// display may draw only what changed over the stored image: at several
// minutes the stored image must equal, pixel for pixel, a full redraw.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <filesystem>
#include <set>

#include "common/hit_tests.h"
#include "simulator/scenario/conditions.h"
#include "simulator/ui/main_window.h"
#include "simulator/view/map_hit_tests.h"
#include "simulator/view/map_render.h"
#include "store/table_files.h"
#include "tests/support/window_test.h"
#include "tools/sample_district.h"

namespace {

class RedrawTest : public test_support::WindowTest {
 protected:
  void Open(int width = 800, int height = 600, int buildings = 400, bool roads = false) {
    tools::SampleOptions o;
    o.width = width;
    o.height = height;
    o.buildings = buildings;
    o.roadNetwork = roads;
    tools::MakeSampleDistrict(temp_.Path() / "Data", o);
    prompter_.Expect("出火点を指定", platform::MsgResult::OK);
    form = std::make_unique<varmo::Form1>(model, services_);
    form->Startup("");
    ASSERT_TRUE(form->DataShown());
    PlaceFireStarts();
  }

  // Three fire starts apart from each other, by clicks on the map.
  void PlaceFireStarts() {
    for (std::int32_t k = 1; k <= 3; ++k) {
      const std::int32_t b = model.BuildingCount * k / 4;
      double x = 0, y = 0;
      simulator::BuildingCentre(model, b, x, y);
      if (simulator::BuildingAt(model, x, y) != b) continue;
      test_support::ClickAt(*form->Map->Picture1, x, y);
      QApplication::processEvents();
    }
    ASSERT_GT(model.FireStartCount(), 0);
  }

  // Runs one hour at unit time 1 through the timer handler and compares the
  // stored image with a full redraw at the given minutes; returns how many
  // minutes were compared.
  int RunComparing(const std::set<std::int32_t>& minutes) {
    simulator::ChooseEndTime(model, "1.0");
    simulator::ChooseUnitTime(model, "1");
    form->Menu_SimSpeed[0]->trigger();
    form->Present();
    form->Command1->click();
    EXPECT_EQ(DifferingFromAFullRedraw(), 0) << "pixels that differ from a full redraw at the start";
    std::set<std::int32_t> compared;
    for (int tick = 0; tick < 1000 && form->Timer1->isActive(); ++tick) {
      const std::int64_t partialBefore = form->PartialRedraws();
      form->Timer1_Timer();
      const std::int32_t minute = model.DisplayedMinute;
      if (form->PartialRedraws() > partialBefore) partialMinutes.insert(minute);
      if (!minutes.count(minute) || compared.count(minute)) continue;
      compared.insert(minute);
      EXPECT_EQ(DifferingFromAFullRedraw(), 0) << "pixels that differ from a full redraw at minute " << minute;
    }
    EXPECT_EQ(model.Phase, simulator::RunPhase::Ended);
    return static_cast<int>(compared.size());
  }

  // The pixels of the stored image that a full redraw draws differently.
  int DifferingFromAFullRedraw() {
    const QImage shown = form->Map->Picture1->Surface().Image().copy();
    form->DrawPicture();
    const QImage& full = form->Map->Picture1->Surface().Image();
    EXPECT_EQ(shown.size(), full.size());
    int differing = 0;
    for (int y = 0; y < std::min(shown.height(), full.height()); ++y)
      for (int x = 0; x < std::min(shown.width(), full.width()); ++x)
        differing += shown.pixel(x, y) != full.pixel(x, y);
    return differing;
  }

  simulator::Model model;
  std::unique_ptr<varmo::Form1> form;
  std::set<std::int32_t> partialMinutes;  // minutes displayed by drawing only their changes
};

// Minute 1 drops the outlines of the fire starts' buildings that minute 0 showed.
const std::set<std::int32_t> kMinutes{1, 2, 7, 15, 30, 45, 60};

// In the building view most minutes draw only the buildings whose fire state
// changed; with either colouring the picture stays that of a full redraw.
TEST_F(RedrawTest, BuildingViewWithIgnitionTimeColours) {
  Open();
  if (!form->Menu_Show_FTime->isChecked()) form->Menu_Show_FTime->trigger();
  ASSERT_TRUE(model.ShowIgnitionTime);
  EXPECT_EQ(RunComparing(kMinutes), static_cast<int>(kMinutes.size()));
  EXPECT_GT(form->PartialRedraws(), 30) << "most minutes drew only their changes";
  EXPECT_TRUE(partialMinutes.count(1)) << "minute 1 drew only its changes";
  EXPECT_GT(model.DisplayedTally.BuildingCount, 3) << "the fire spread";
}

// The start draws over the fire settings' map; the minute that follows
// draws only its changes over that, as over a full redraw.
TEST_F(RedrawTest, TheMinuteAfterTheStartDrawsOnlyItsChanges) {
  Open();
  if (form->Menu_Show_FTime->isChecked()) form->Menu_Show_FTime->trigger();
  simulator::ChooseEndTime(model, "1.0");
  simulator::ChooseUnitTime(model, "1");
  form->Menu_SimSpeed[0]->trigger();
  form->Present();
  form->Command1->click();
  const std::int64_t partialBefore = form->PartialRedraws();
  form->Timer1_Timer();
  EXPECT_GT(form->PartialRedraws(), partialBefore);
  EXPECT_EQ(DifferingFromAFullRedraw(), 0);
}

TEST_F(RedrawTest, BuildingViewWithFireStateColours) {
  Open();
  if (form->Menu_Show_FTime->isChecked()) form->Menu_Show_FTime->trigger();
  ASSERT_FALSE(model.ShowIgnitionTime);
  EXPECT_EQ(RunComparing(kMinutes), static_cast<int>(kMinutes.size()));
  EXPECT_GT(form->PartialRedraws(), 30) << "most minutes drew only their changes";
  EXPECT_TRUE(partialMinutes.count(1)) << "minute 1 drew only its changes";
}

// The start of a run in the fire-state colours takes the buildings from the
// fire settings' map, which showed the network and the evacuees over them.
TEST_F(RedrawTest, TheStartOverTheNetworkAndEvacueesOfTheFireSettings) {
  Open(800, 600, 400, true);
  ASSERT_GT(model.RoadCount(), 0);
  form->Menu_CC4[0]->trigger();  // the fire alone: the press starts the run
  if (form->Menu_Show_FTime->isChecked()) form->Menu_Show_FTime->trigger();
  for (const double x : {100.0, 400.5, 790.0}) {
    simulator::Evacuee e;
    e.X = x;
    e.Y = 300;
    e.Safe = simulator::kTrue;
    model.Evacuees.resize(std::max<std::size_t>(model.Evacuees.size(), 1));
    model.Evacuees.push_back(e);
  }
  form->DrawPicture();
  EXPECT_EQ(form->Map->Picture1->Surface().Image().pixelColor(408, 300), QColor(0, 0, 255)) << "an evacuee is drawn";
  EXPECT_EQ(RunComparing({1, 30}), 2);
}

// A state beside the initial one whose every third building was redrawn a
// little to the right: each is outlined as changed, and its initial outline,
// which no building of the state has any more, is drawn as that of a cleared
// building, crossing the moved one. Minutes that draw only their changes
// keep both as a full redraw does.
TEST_F(RedrawTest, ClearedInitialOutlinesStayThoseOfAFullRedraw) {
  Open();
  namespace fs = std::filesystem;
  const fs::path data = temp_.Path() / "Data" / "SampleData";
  fs::copy(data / "初期状態", data / "変更1", fs::copy_options::recursive);
  common::DataStatus status = store::ReadStatusFile(data / "変更1" / "データ作成状況.csv");
  status.StateName = "変更1";
  store::WriteStatusFile(data / "変更1" / "データ作成状況.csv", status);
  const auto options = store::FormatOptions::Simulator();
  common::DistrictTables moved;
  store::LoadTableFile(data / "変更1", common::DataFileCode::File_Buildings, moved, options);
  for (std::int32_t b = 3; b <= moved.BuildingCount; b += 3)
    for (std::size_t v = 1; v <= static_cast<std::size_t>(moved.BuildingVertexCount[b]); ++v)
      moved.BuildingX[b][v] += 1.5;
  store::WriteTableFile(data / "変更1", common::DataFileCode::File_Buildings, moved, options);
  // Opened from the initial state, which the state list then names it beside.
  prompter_.Expect("出火点を指定", platform::MsgResult::OK);
  form->Menu_Edit_Reset_Click();
  prompter_.Expect("出火点を指定", platform::MsgResult::OK);
  form->Frame2->Combo11->setCurrentIndex(form->Frame2->Combo11->findText("変更1"));
  form->Combo11_Click();
  ASSERT_EQ(model.StateName, "変更1");
  ASSERT_EQ(model.InitialPairing.UnpairedInitial.size(), static_cast<std::size_t>(model.BuildingCount / 3));
  PlaceFireStarts();
  if (form->Menu_Show_FTime->isChecked()) form->Menu_Show_FTime->trigger();
  EXPECT_EQ(RunComparing(kMinutes), static_cast<int>(kMinutes.size()));
  EXPECT_GT(form->PartialRedraws(), 30) << "most minutes drew only their changes";
}

TEST_F(RedrawTest, MeshViewMatchesAFullRedraw) {
  Open();
  form->Command6_Click();
  ASSERT_EQ(model.MeshView, simulator::kTrue);
  EXPECT_EQ(RunComparing(kMinutes), static_cast<int>(kMinutes.size()));
}

// The building under a point, found past the boxes of the outlines, is the
// first building whose outline holds the point, all over the district.
TEST_F(RedrawTest, BuildingAtFindsTheFirstOutlineHoldingThePoint) {
  Open();
  // The boxes a full redraw of a run records, which the cursor's building is looked for by.
  simulator::StoredBuildingView view;
  const simulator::SimStage state = model.SimState;
  model.SimState = simulator::SimStage::Running;
  simulator::RememberBuildingView(model, 800, 600, view);
  model.SimState = state;
  ASSERT_EQ(view.Boxes.size(), static_cast<std::size_t>(model.BuildingCount) + 1);
  int inside = 0;
  for (double y = 0.5; y < 600; y += 3.25) {
    for (double x = 0.25; x < 800; x += 3.5) {
      std::int32_t first = 0;
      for (std::int32_t b = 1; b <= model.BuildingCount && first == 0; ++b)
        if (common::PointInBuilding(model, b, x, y)) first = b;
      ASSERT_EQ(simulator::BuildingAt(model, x, y), first) << x << ", " << y;
      ASSERT_EQ(simulator::BuildingAt(model, x, y, view.Boxes), first) << x << ", " << y;
      inside += first != 0;
    }
  }
  EXPECT_GT(inside, 100);
}

// The tokens on a map larger than its viewport: each shows on the screen as
// soon as the map is scrolled to it or the viewport grows over it, and the
// map's colour under it is the token's.
TEST_F(RedrawTest, TokensOutOfViewShowWhenTheMapIsScrolledToThem) {
  Open(2400, 1800, 100, true);
  prompter_.Expect("避難シミュレーション設定を行います", platform::MsgResult::OK);
  form->Menu_CC4[1]->trigger();
  prompter_.Expect("避難者を設定する建物をクリック", platform::MsgResult::OK);
  form->Command1->click();
  ASSERT_EQ(model.SimState, simulator::SimStage::PickBuilding);
  // Safe tokens in two opposite corners of the map.
  const QPointF at[] = {{60, 60}, {2300, 1700}};
  model.Evacuees.resize(1);
  for (const QPointF& p : at) {
    simulator::Evacuee e;
    e.X = p.x();
    e.Y = p.y();
    e.Safe = simulator::kTrue;
    model.Evacuees.push_back(e);
  }
  form->show();
  form->Map->Picture1->Refresh();
  QApplication::processEvents();
  varmo::MapView& map = *form->Map;
  ASSERT_LT(map.Picture2->width() + 300, 2300) << "the far token lies out of view";
  ASSERT_LT(map.Picture2->height() + 300, 1700);
  const common::Rgb safe{0, 0, 255};
  // The colour on the screen at a point of the map, on its token's circle right of the number.
  auto onScreen = [&](const QPointF& p) {
    const QImage shot = map.Picture2->grab().toImage();
    const QColor c =
        shot.pixelColor(static_cast<int>(p.x()) + 8 + map.Picture1->x(), static_cast<int>(p.y()) + map.Picture1->y());
    return common::Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                       static_cast<std::uint8_t>(c.blue())};
  };
  auto onMap = [&](const QPointF& p) {
    return map.Picture1->Surface().Point(p.x() + 8, p.y()).value_or(common::Rgb{});
  };
  EXPECT_EQ(onScreen(at[0]), safe);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    map.HScroll1->setValue(map.HScroll1->maximum());
    map.VScroll1->setValue(map.VScroll1->maximum());
    EXPECT_EQ(onScreen(at[1]), safe);
    EXPECT_EQ(onMap(at[1]), safe);
    map.HScroll1->setValue(0);
    map.VScroll1->setValue(0);
    EXPECT_EQ(onScreen(at[0]), safe);
    EXPECT_EQ(onMap(at[0]), safe);
  }
  // From the bottom left, a click at the bottom right of the inline overview
  // takes the map across (redrawing held back while it moves).
  map.VScroll1->setValue(map.VScroll1->maximum());
  map.Picture3_MouseDown({platform::MouseButton::Left, 0, static_cast<float>(map.Picture3->PictureWidth() - 1),
                          static_cast<float>(map.Picture3->PictureHeight() - 1)});
  EXPECT_EQ(map.HScroll1->value(), map.HScroll1->maximum());
  EXPECT_EQ(onScreen(at[1]), safe);
  map.HScroll1->setValue(0);
  map.VScroll1->setValue(0);
  // The viewport grown over the whole map.
  map.Picture2->resize(2400, 1800);
  EXPECT_EQ(onScreen(at[1]), safe);
  EXPECT_EQ(onScreen(at[0]), safe);
}

}  // namespace
