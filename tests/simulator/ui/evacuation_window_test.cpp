// The evacuee placement stage of the main window on the sample district with
// its road network, driven offscreen by clicks on the map: an evacuee placed in
// a building, its route drawn from intersection to intersection to an exit on
// the border, saved, then walked through "火災＋避難" runs started with the
// window's own button and ticked by its own timer: its token is where the walk
// ends and its result message is the safe one; a repeated run takes the
// evacuee back from "Tmp.tmp".
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>

#include "simulator/evacuation/evacuee_movement.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/evacuee_records.h"
#include "simulator/scenario/run_control.h"
#include "simulator/ui/main_window.h"
#include "simulator/view/map_hit_tests.h"
#include "tests/support/window_test.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

std::size_t Z(std::int32_t k) { return static_cast<std::size_t>(k); }

class EvacuationWindowTest : public test_support::WindowTest {
 protected:
  void Open() {
    tools::SampleOptions o;
    o.width = 480;
    o.height = 360;
    o.buildings = 120;
    o.roadNetwork = true;
    tools::MakeSampleDistrict(temp_.Path() / "Data", o);
    prompter_.Expect("出火点を指定", MsgResult::OK);
    form = std::make_unique<varmo::Form1>(model, services_);
    form->Startup("");
    ASSERT_TRUE(form->DataShown());
    ASSERT_TRUE(model.NetworkAvailable);
  }
  void Click(double x, double y) {
    test_support::ClickAt(*form->Map->Picture1, x, y);
    QApplication::processEvents();
  }
  common::Rgb Pixel(double x, double y) {
    form->Map->Picture1->repaint();
    return form->Map->Picture1->Surface().Point(x, y).value_or(common::Rgb{1, 2, 3});
  }
  // A fire start on the easternmost "A" building (the wind blows from the west),
  // "火災＋避難" from the menu, then "次へ" into the placement stage.
  void FireInTheEastThenPlacement() {
    std::int32_t fire = 0;
    double fx = -1, fy = 0;
    for (std::int32_t b = 1; b <= model.BuildingCount; ++b) {
      double x = 0, y = 0;
      simulator::BuildingCentre(model, b, x, y);
      if (x > fx && model.BuildingClass[Z(b)] == "A" && simulator::BuildingAt(model, x, y) == b)
        fire = b, fx = x, fy = y;
    }
    ASSERT_GT(fire, 0);
    Click(fx, fy);
    ASSERT_EQ(model.FireStartCount(), 1);
    simulator::ChooseEndTime(model, "1.0");
    form->Menu_SimSpeed[0]->trigger();  // the fastest: a tick every 5 ms
    prompter_.Expect("避難シミュレーション設定を行います", MsgResult::OK);
    form->Menu_CC4[1]->trigger();
    prompter_.Expect("避難者を設定する建物をクリック", MsgResult::OK);
    form->Command1->click();
    ASSERT_EQ(model.SimState, simulator::SimStage::PickBuilding);
  }
  // An evacuee placed by a click on a building in the middle, its route
  // clicked westwards from intersection to intersection to the border, 4 km/h, saved.
  void PlaceEvacuee() {
    std::int32_t home = 0;
    for (std::int32_t b = 1; b <= model.BuildingCount && home == 0; ++b) {
      double x = 0, y = 0;
      simulator::BuildingCentre(model, b, x, y);
      if (x > 150 && x < 330 && y > 120 && y < 240 && simulator::BuildingAt(model, x, y) == b) home = b;
    }
    ASSERT_GT(home, 0);
    double hx = 0, hy = 0;
    simulator::BuildingCentre(model, home, hx, hy);
    prompter_.Expect("次に向かう交差点", MsgResult::OK);
    Click(hx, hy);
    ASSERT_EQ(model.SimState, simulator::SimStage::RouteOpen);
    ASSERT_EQ(model.EvacueeCount(), 1);
    EXPECT_FALSE(form->Frame8->isHidden());
    EXPECT_EQ(form->Frame8->Label19->text().toStdString(), std::to_string(home));
    EXPECT_EQ(Pixel(hx + 7, hy), (common::Rgb{0, 0, 255}));  // its token (the number in white at its centre)

    // Westwards from the western end of the start's road, clicking the candidate circles.
    const simulator::Evacuee& e = model.Evacuees[1];
    const common::RoadRow start = model.Roads[Z(e.Route[1].Road)];
    std::int32_t at = model.Intersections[Z(start.StartNode)].X <= model.Intersections[Z(start.EndNode)].X
                          ? start.StartNode
                          : start.EndNode;
    for (int guard = 0; guard < 40 && model.SimState == simulator::SimStage::RouteOpen; ++guard) {
      const auto& n = model.Intersections[Z(at)];
      ASSERT_EQ(Pixel(n.X, n.Y), (common::Rgb{0, 180, 100})) << "intersection " << at << " is drawn as a candidate";
      if (simulator::LeavesArea(model, at))
        prompter_.Expect("経路選択を終了しますか？", MsgResult::Yes).Expect("設定を保存して下さい", MsgResult::OK);
      Click(n.X, n.Y);
      std::int32_t next = at;
      for (std::int32_t r : n.RoadList) {
        const std::int32_t other =
            model.Roads[Z(r)].StartNode == at ? model.Roads[Z(r)].EndNode : model.Roads[Z(r)].StartNode;
        const auto& o = model.Intersections[Z(other)];
        const auto& best = model.Intersections[Z(next)];
        if (o.X < best.X || (o.X == best.X && next == at && o.Y < best.Y)) next = other;
      }
      at = next;
    }
    ASSERT_EQ(model.SimState, simulator::SimStage::RouteToOutside);
    EXPECT_EQ(form->Frame8->Combo10->count(), e.RouteLast);
    EXPECT_FALSE(form->Frame8->Command10->isHidden());

    form->Frame8->Combo8->setCurrentIndex(form->Frame8->Combo8->findText("4"));
    emit form->Frame8->Combo8->activated(form->Frame8->Combo8->currentIndex());
    prompter_.Expect("保存が完了", MsgResult::OK);
    form->Frame8->Command10->click();
    EXPECT_EQ(model.SimState, simulator::SimStage::PickBuilding);
    EXPECT_EQ(model.Evacuees[1].SpeedKmh, 4);
    EXPECT_EQ(form->Frame8->Combo7->count(), 2);
    EXPECT_EQ(model.Evacuees[1].StartMinute, 5);  // the start minute as the frame showed it after the load
    // Between evacuees the building number reads "未設定"; the start and the speed are hidden.
    EXPECT_FALSE(form->Frame8->Label19->isHidden());
    EXPECT_EQ(form->Frame8->Label19->text().toStdString(), "未設定");
    EXPECT_TRUE(form->Frame8->Combo9->isHidden());
    EXPECT_TRUE(form->Frame8->Combo8->isHidden());
  }
  // The window's own timer ticks the run on the event loop until it ends; the
  // limit only guards against a hang.
  void RunThroughEventLoop() {
    QElapsedTimer guard;
    guard.start();
    while (form->Timer1->isActive() && guard.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(form->Timer1->isActive());
  }
  // The message at the end of the run for the evacuee walking its whole route at 4 km/h.
  void ExpectSafeResult() {
    const auto minutes = static_cast<long>(std::nearbyint(model.Evacuees[1].RouteLengthM / (4 / 3.6) / 60));
    prompter_.Expect("避難者番号 1\r\n：避難開始時刻 5 分後\r\n：避難にかかった時間 " + std::to_string(minutes) + " 分",
                     MsgResult::OK);
  }
  // Where the run leaves the evacuee: safe at the end of its route on the
  // western border, its token drawn there.
  void ExpectTokenAtTheExit() {
    EXPECT_EQ(prompter_.Asked().back().title, "結果");
    const simulator::Evacuee& walked = model.Evacuees[1];
    EXPECT_EQ(walked.Safe, -1);
    EXPECT_EQ(walked.RouteIndex, walked.RouteLast);
    EXPECT_EQ(walked.X, 0);
    EXPECT_EQ(model.SimState, simulator::SimStage::Running);
    EXPECT_EQ(Pixel(walked.X + 2, walked.Y), (common::Rgb{0, 0, 255}));
  }

  simulator::Model model;
  std::unique_ptr<varmo::Form1> form;
};

TEST_F(EvacuationWindowTest, AnEvacueePlacedByClicksWalksItsRouteToAnExit) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The road network lies in the fire-settings map.
  const auto& n1 = model.Intersections[Z(model.Roads[1].StartNode)];
  EXPECT_EQ(Pixel(n1.X, n1.Y), (common::Rgb{0, 180, 100}));
  ASSERT_NO_FATAL_FAILURE(FireInTheEastThenPlacement());
  ASSERT_NO_FATAL_FAILURE(PlaceEvacuee());

  // "開始": the evacuee walks west while the fire burns in the east.
  ExpectSafeResult();
  form->Command1->click();
  EXPECT_TRUE(form->Timer1->isActive());
  ASSERT_NO_FATAL_FAILURE(RunThroughEventLoop());
  EXPECT_EQ(model.Phase, simulator::RunPhase::Ended);
  ExpectTokenAtTheExit();
}

TEST_F(EvacuationWindowTest, TheSimulationTypeStaysTheRunsOwnUntilTheEnd) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(FireInTheEastThenPlacement());
  ASSERT_NO_FATAL_FAILURE(PlaceEvacuee());
  form->Command1->click();
  test_support::RunToEnd([&] { return model.ElapsedMinutes < 7; }, [&] { form->Timer1_Timer(); });
  for (QAction* item : form->Menu_CC4) EXPECT_FALSE(item->isEnabled());
  EXPECT_TRUE(form->Menu_SimSpeed[1]->isEnabled()) << "the run speed can still be changed";
  // "火災シミュレーションのみ" chosen in the middle of the run changes nothing.
  form->Menu_CC4[0]->trigger();
  EXPECT_TRUE(form->Menu_CC4[1]->isChecked());
  EXPECT_EQ(model.EvacueeCount(), 1);
  EXPECT_EQ(model.SimState, simulator::SimStage::Running);

  // The run ends at its end time with the evacuee's result, which comes over
  // the ended run: the pause button disabled.
  scenes_.Watch(form->Command3);
  ExpectSafeResult();
  test_support::RunToEnd(*form->Timer1, 61 * 12);
  EXPECT_EQ(model.Phase, simulator::RunPhase::Ended);
  ASSERT_FALSE(scenes_.Scenes().empty());
  EXPECT_EQ(scenes_.Scenes().back().text.rfind("避難者番号 1", 0), 0u);
  EXPECT_EQ(scenes_.Scenes().back().watched, (std::vector<test_support::BoxScene::Watched>{{"Command3", true, false}}));
  EXPECT_EQ(form->Frame6->Label5->text().toStdString(), "60");
  ExpectTokenAtTheExit();
  for (QAction* item : form->Menu_CC4) EXPECT_FALSE(item->isEnabled()) << "until the next load";
}

TEST_F(EvacuationWindowTest, ARepeatedRunTakesTheEvacueesBackFromTheirFile) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(FireInTheEastThenPlacement());
  ASSERT_NO_FATAL_FAILURE(PlaceEvacuee());
  const simulator::Evacuee placed = model.Evacuees[1];

  form->Menu_Sim_Repeat->trigger();
  form->Command1->click();
  const fs::path file = simulator::EvacueeFilePath(model);
  EXPECT_TRUE(fs::exists(file));
  ASSERT_NO_FATAL_FAILURE(RunThroughEventLoop());
  EXPECT_EQ(model.Phase, simulator::RunPhase::RepeatCountdown) << "no results while repeating";
  EXPECT_EQ(model.Evacuees[1].X, 0);

  model.Evacuees[1].StartMinute = 30;  // what the program holds now does not count: the file does
  for (int left = 9; left >= 0; --left) form->Timer2_Timer();
  ASSERT_EQ(model.Phase, simulator::RunPhase::Running);
  ASSERT_EQ(model.EvacueeCount(), 1);
  const simulator::Evacuee& again = model.Evacuees[1];
  EXPECT_EQ(again.BuildingNo, placed.BuildingNo);
  EXPECT_EQ(again.Route, placed.Route);
  EXPECT_EQ(again.RouteLast, placed.RouteLast);
  EXPECT_EQ(again.SpeedKmh, 4);
  EXPECT_EQ(again.StartMinute, 5);
  EXPECT_EQ(again.X, placed.X);
  EXPECT_EQ(again.Y, placed.Y);
  EXPECT_EQ(again.RouteIndex, 0);

  // No more repeats: this run ends with the results.
  form->Menu_Sim_Repeat->trigger();
  ExpectSafeResult();
  ASSERT_NO_FATAL_FAILURE(RunThroughEventLoop());
  EXPECT_EQ(model.Phase, simulator::RunPhase::Ended);
  ExpectTokenAtTheExit();
}

}  // namespace
