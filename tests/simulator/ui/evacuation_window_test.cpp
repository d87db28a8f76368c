// The evacuee placement stage of the main window on the sample district with
// its road network, driven offscreen by clicks on the map: an evacuee placed in
// a building, its route drawn from intersection to intersection to an exit on
// the border, saved, then walked through a run; its token is where the walk
// ends and its result message is the safe one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <cmath>

#include "simulator/evacuee_movement.h"
#include "simulator/fire_engine.h"
#include "simulator/run_control.h"
#include "simulator/snapshots.h"
#include "simulator/ui/main_window.h"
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
  }
  void Click(double x, double y) {
    test_support::ClickAt(*form->Map->Picture1, x, y);
    QApplication::processEvents();
  }
  common::Rgb Pixel(double x, double y) {
    form->Map->Picture1->repaint();
    return form->Map->Picture1->Surface().Point(x, y).value_or(common::Rgb{1, 2, 3});
  }

  simulator::Model model;
  std::unique_ptr<varmo::Form1> form;
};

TEST_F(EvacuationWindowTest, AnEvacueePlacedByClicksWalksItsRouteToAnExit) {
  Open();
  ASSERT_TRUE(model.NetworkAvailable);
  // The road network lies in the fire-settings map.
  const auto& n1 = model.Intersections[Z(model.Roads[1].StartNode)];
  EXPECT_EQ(Pixel(n1.X, n1.Y), (common::Rgb{0, 180, 100}));

  // A fire start in the east (the wind blows from the west), then "次へ" opens the placement.
  std::int32_t fire = 1;
  for (std::int32_t b = 1; b <= model.BlockCount; ++b)
    if (model.BlockX[Z(b)][1] > model.BlockX[Z(fire)][1]) fire = b;
  model.FireStartCount = 1;
  model.FireStarts = {simulator::FireStart{}, simulator::FireStart{fire, model.BlockClass[Z(fire)], model.MeshColumns,
                                                                   1, model.MeshClass(model.MeshColumns, 1), 0}};
  model.EndTimeBox = "1.0";
  simulator::FireEngine engine;
  simulator::FireMinuteHooks hooks;
  simulator::InstallFireHooks(hooks, engine);
  simulator::InstallEvacuationHooks(hooks);
  hooks.EvacueeResults.Add(simulator::MinuteListeners::kDisplaySlot, "results",
                           [this](simulator::Model&) { form->ShowEvacueeResults(); });
  simulator::RunControl run(model, prompter_, hooks);
  prompter_.Expect("避難者を設定する建物をクリック", MsgResult::OK);
  run.PressStart();
  ASSERT_EQ(model.SimState, 1);
  form->Present();
  form->DrawPicture();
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
  ASSERT_EQ(model.SimState, 2);
  ASSERT_EQ(model.EvacueeCount, 1);
  EXPECT_FALSE(form->Frame8->isHidden());
  EXPECT_EQ(form->Frame8->Label19->text().toStdString(), std::to_string(home));
  EXPECT_EQ(Pixel(hx + 7, hy), (common::Rgb{0, 0, 255}));  // its token (the number in white at its centre)

  // Westwards from the western end of the start's road, clicking the candidate circles.
  const simulator::Evacuee& e = model.Evacuees[1];
  const common::RoadRow start = model.Roads[Z(e.Route[1].Road)];
  std::int32_t at = model.Intersections[Z(start.StartNode)].X <= model.Intersections[Z(start.EndNode)].X
                        ? start.StartNode
                        : start.EndNode;
  for (int guard = 0; guard < 40 && model.SimState == 2; ++guard) {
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
  ASSERT_EQ(model.SimState, 6);
  EXPECT_EQ(form->Frame8->Combo10->count(), e.RouteLast);
  EXPECT_FALSE(form->Frame8->Command10->isHidden());

  form->Frame8->Combo8->setCurrentIndex(form->Frame8->Combo8->findText("4"));
  emit form->Frame8->Combo8->activated(form->Frame8->Combo8->currentIndex());
  prompter_.Expect("保存が完了", MsgResult::OK);
  form->Frame8->Command10->click();
  EXPECT_EQ(model.SimState, 1);
  EXPECT_EQ(model.Evacuees[1].SpeedKmh, 4);
  EXPECT_EQ(form->Frame8->Combo7->count(), 2);
  EXPECT_EQ(model.Evacuees[1].StartMinute, 5);  // the start minute as the frame showed it after the load

  // The run ("開始"): the evacuee walks west while the fire burns in the east.
  const auto minutes = static_cast<long>(std::nearbyint(model.Evacuees[1].RouteLengthM / (4 / 3.6) / 60));
  prompter_.Expect("避難者番号 1\r\n：避難開始時刻 5 分後\r\n：避難にかかった時間 " + std::to_string(minutes) + " 分",
                   MsgResult::OK);
  run.PressStart();
  test_support::RunToEnd([&] { return simulator::RunTimerOn(model); }, [&] { run.Tick(); });
  EXPECT_EQ(prompter_.Asked().back().title, "結果");
  const simulator::Evacuee& walked = model.Evacuees[1];
  EXPECT_EQ(walked.Safe, -1);
  EXPECT_EQ(walked.RouteIndex, walked.RouteLast);
  EXPECT_EQ(walked.X, 0);
  EXPECT_EQ(model.SimState, -1);
  form->Present();
  form->DrawPicture();
  EXPECT_EQ(Pixel(walked.X + 2, walked.Y), (common::Rgb{0, 0, 255}));  // the token at the exit
}

}  // namespace
