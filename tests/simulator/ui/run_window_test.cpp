// Runs of the simulator's main window, driven offscreen through its own timers
// and buttons: a whole run whose result table equals the headless engine's,
// pause and resume with a changed wind, the unit time and the speed menu,
// repeated runs with their countdown, condition files through the menus, and
// the green-area material window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/files.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/fire/results.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/run_control.h"
#include "simulator/ui/green_material_window.h"
#include "simulator/ui/main_window.h"
#include "simulator/ui/prompts.h"
#include "simulator/view/map_hit_tests.h"
#include "simulator/view/map_render.h"
#include "simulator/view/snapshots.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_test.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;
using simulator::RunPhase;

// Reads the file in binary, so the byte comparison sees no newline translation. A file that cannot
// be opened gives an empty string, which the callers assert against.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class RunWindowTest : public test_support::WindowTest {
 protected:
  // The sample district without a road network: fire-only runs.
  void OpenSample(bool roadNetwork = false) {
    // Makes a 480 × 360 sample district with 120 buildings under the temporary Data folder, then
    // opens it in a new window.
    tools::SampleOptions o;
    o.roadNetwork = roadNetwork;
    o.width = 480;
    o.height = 360;
    o.buildings = 120;
    tools::MakeSampleDistrict(temp_.Path() / "Data", o);
    Open();
  }
  void Open() {
    // Loading the data shows the fire-start instruction once, so it is queued before the window is
    // built.
    prompter_.Expect("出火点を指定", MsgResult::OK);
    form = std::make_unique<varmo::Form1>(model, services_);
    form->Startup("");
    ASSERT_TRUE(form->DataShown());
  }
  // A fire start on the first "A" building near the middle, by a click on the map.
  void ClickFireStart() {
    // Buildings are tried from 1. Non-"A" buildings are skipped, and so are those whose centre has
    // x < 150 or y < 100. A building whose centre hit-tests to another building is skipped too;
    // otherwise its centre is clicked and the search stops once a fire start exists.
    for (std::int32_t b = 1; b <= model.BuildingCount; ++b) {
      double x = 0, y = 0;
      simulator::BuildingCentre(model, b, x, y);
      if (model.BuildingClass[static_cast<std::size_t>(b)] != "A" || x < 150 || y < 100) continue;
      if (simulator::BuildingAt(model, x, y) != b) continue;
      test_support::ClickAt(*form->Map->Picture1, x, y);
      QApplication::processEvents();
      if (model.FireStartCount() == 1) return;
    }
    FAIL() << "no building took a fire start";
  }
  // Lets the event loop run the timers until the run has ended; the limit
  // only guards against a hang.
  void RunThroughEventLoop() {
    // processEvents waits up to 50 ms at a time for events, which lets Timer1 fire. The 60000 ms
    // guard ends the loop if the run never stops.
    QElapsedTimer guard;
    guard.start();
    while (form->Timer1->isActive() && guard.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  void ChooseDirection(const char* direction) {
    QComboBox* c = form->Frame5->Combo1;
    c->setCurrentIndex(c->findText(QString::fromUtf8(direction)));
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to reach the window's handler.
    emit c->activated(c->currentIndex());
  }
  fs::path SpreadAreaFile() const {
    return simulator::ResultFiles::OutputFolder(model) / std::string(simulator::kSpreadAreaFileName);
  }

  simulator::Model model;
  std::unique_ptr<varmo::Form1> form;
};

TEST_F(RunWindowTest, AWholeRunThroughTheTimersWritesWhatTheHeadlessEngineWrites) {
  OpenSample();
  ClickFireStart();
  simulator::ChooseEndTime(model, "1.0");
  simulator::ChooseWindDirection(model, simulator::kWest);
  simulator::ChooseWindSpeed(model, 8);
  // Speed item 0 is the fast speed, which gives the 5 ms interval checked after the first display.
  form->Menu_SimSpeed[0]->trigger();
  form->Present();

  form->Command1->click();
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 10) << "10 ms until the first display";
  // Running: no second start, no other state, no condition file.
  EXPECT_FALSE(form->Command1->isEnabled());
  EXPECT_EQ(form->Command3->text().toStdString(), "一時停止");
  EXPECT_FALSE(form->Frame2->Combo11->isEnabled());
  EXPECT_FALSE(form->Menu_Edit_FConfigRead->isEnabled());
  EXPECT_FALSE(form->Menu_Edit_FConfigSave->isEnabled());
  EXPECT_FALSE(form->Frame5->Combo1->isEnabled());
  EXPECT_FALSE(form->Frame5->Combo4->isEnabled());
  // The first tick is called directly so that the interval change after minute 0 can be checked
  // before the event loop takes over.
  form->Timer1_Timer();
  EXPECT_EQ(form->Timer1->interval(), 5) << "the fast speed after the display of minute 0";

  RunThroughEventLoop();
  EXPECT_EQ(model.Phase, RunPhase::Ended);
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_FALSE(form->Command1->isEnabled());
  EXPECT_FALSE(form->Command3->isEnabled());
  // The minute label ends on 60, the last displayed minute of a one-hour run.
  EXPECT_EQ(form->Frame6->Label5->text().toStdString(), "60");
  const std::string windowBytes = ReadBytes(SpreadAreaFile());
  ASSERT_FALSE(windowBytes.empty());
  EXPECT_GT(model.DisplayedTally.BuildingCount, 1) << "the fire spread";

  // The same conditions run headless on a fresh load of the same folder.
  simulator::Model headless;
  platform::ScriptedPrompter quiet;
  quiet.Expect("出火点を指定", MsgResult::OK);
  // A second model is loaded from the same status file and given the window's fire starts and the
  // same end time, wind direction and speed.
  ASSERT_TRUE(varmo::LoadDataFolder(headless, model.StatusFilePath, quiet).Succeeded());
  headless.FireStarts = model.FireStarts;
  simulator::ChooseEndTime(headless, "1.0");
  simulator::ChooseWindDirection(headless, simulator::kWest);
  simulator::ChooseWindSpeed(headless, 8);
  // The window's table has already been read into memory. Removing the file means the comparison
  // below reads only what the headless run writes.
  fs::remove(SpreadAreaFile());
  simulator::FireEngine engine;
  simulator::FireMinuteHooks hooks;
  // The fire engine is connected to the minute hooks, so the headless run computes and writes the
  // same outputs as the window.
  simulator::InstallFireHooks(hooks, engine);
  simulator::PromptedRun run(headless, quiet, hooks);
  run.PressStart();
  test_support::RunToEnd([&] { return simulator::RunTimerOn(headless); }, [&] { run.Tick(); });
  EXPECT_EQ(ReadBytes(SpreadAreaFile()), windowBytes);
}

// A prompter that lets the simulation timer fire while its box is up, as the
// event loop of a real message box would.
class TickingPrompter : public platform::ScriptedPrompter {
 public:
  std::function<void()> whileAsked;
  MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                   const std::string& title) override {
    // whileAsked runs before the scripted answer, the way a timer fires in the nested event loop
    // of a real message box.
    if (whileAsked) whileAsked();
    return platform::ScriptedPrompter::MsgBox(text, buttons, icon, title);
  }
};

TEST_F(RunWindowTest, ATickWaitsWhileABoxOfTheTickBeforeIsUp) {
  tools::SampleOptions o;
  o.width = 480;
  o.height = 360;
  o.buildings = 120;
  tools::MakeSampleDistrict(temp_.Path() / "Data", o);
  TickingPrompter prompter;
  // The services are built with this prompter instead of the fixture's, so its whileAsked callback
  // sees every box the window shows.
  const platform::Services services{prompter, dialogs_, processes_, programFolder_, navigator_, {}};
  prompter.Expect("出火点を指定", MsgResult::OK);
  form = std::make_unique<varmo::Form1>(model, services);
  form->Startup("");
  ASSERT_TRUE(form->DataShown());
  ClickFireStart();
  simulator::ChooseEndTime(model, "1.0");
  form->Present();
  // "Output" is a file: the result table cannot be written.
  std::ofstream(model.StateFolder / "Output") << "x";
  std::vector<std::int32_t> minutesWhileAsked;
  prompter.whileAsked = [&] {
    form->Timer1_Timer();
    minutesWhileAsked.push_back(model.ElapsedMinutes);
  };
  // The folder and the table are reported, each once.
  prompter.Expect("計算結果を保存できません", MsgResult::OK).Expect("計算結果を保存できません", MsgResult::OK);
  form->Command1->click();
  form->Timer1_Timer();
  // Each nested tick ran while a box of minute 0 was up and left ElapsedMinutes at 0. The outer
  // tick then finished minute 0.
  EXPECT_EQ(minutesWhileAsked, (std::vector<std::int32_t>{0, 0})) << "the nested ticks did not run";
  EXPECT_EQ(model.ElapsedMinutes, 1);
  prompter.ExpectNoMore();
  // Each box names the place in brackets and ends with its reason as a sentence.
  const auto& asked = prompter.Asked();
  ASSERT_GE(asked.size(), 2u);
  // Only the last two boxes are checked. Each must contain the Output path after an opening
  // bracket and end with a Japanese full stop.
  for (std::size_t i = asked.size() - 2; i < asked.size(); ++i) {
    EXPECT_NE(asked[i].text.find("「" + platform::PathText(model.StateFolder / "Output")), std::string::npos)
        << asked[i].text;
    EXPECT_TRUE(asked[i].text.ends_with("。")) << asked[i].text;
  }
}

TEST_F(RunWindowTest, AFireOnlyRunKeepsItsTypeAndItsBurningMap) {
  OpenSample();
  ClickFireStart();
  simulator::ChooseEndTime(model, "1.0");
  form->Present();
  form->Command1->click();
  test_support::RunToEnd([&] { return model.ElapsedMinutes < 10; }, [&] { form->Timer1_Timer(); });
  EXPECT_FALSE(form->Menu_CC4[0]->isEnabled());
  form->Menu_CC4[0]->trigger();
  EXPECT_EQ(model.SimState, simulator::SimStage::Running) << "the run's drawing state";
  // A building the fire reached is drawn burning, also when the whole map is drawn again.
  const std::int32_t start = model.BlockBuildingNo[static_cast<std::size_t>(model.FireStarts[1].BlockNo)];
  std::int32_t reached = 0;
  test_support::RunToEnd([&] { return reached == 0 && model.Phase == RunPhase::Running; },
                         [&] {
                           form->Timer1_Timer();
                           for (std::int32_t b = 1; b <= model.BuildingCount && reached == 0; ++b) {
                             double x = 0, y = 0;
                             simulator::BuildingCentre(model, b, x, y);
                             if (b != start && model.BuildingClass[static_cast<std::size_t>(b)] == "C" &&
                                 simulator::BuildingAt(model, x, y) == b)
                               reached = b;
                           }
                         });
  ASSERT_GT(reached, 0);
  // DrawPicture draws the whole map again, so the pixel below is read from a full redraw and not
  // from the minute update.
  form->DrawPicture();
  double x = 0, y = 0;
  simulator::BuildingCentre(model, reached, x, y);
  EXPECT_EQ(form->Map->Picture1->Surface().Point(x, y), (common::Rgb{255, 0, 0}));
}

TEST_F(RunWindowTest, StartWithoutFireStartsOnlyWarns) {
  OpenSample();
  prompter_.Expect("出火点が設定されていません", MsgResult::OK);
  form->Command1->click();
  EXPECT_EQ(model.Phase, RunPhase::FireSettings);
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_TRUE(form->Command1->isEnabled());
}

TEST_F(RunWindowTest, PlacementStageComesFirstWithEvacueesAndLeadsBackOrOn) {
  OpenSample(true);
  ASSERT_TRUE(model.NetworkAvailable);
  ClickFireStart();
  prompter_.Expect("避難シミュレーション設定を行います", MsgResult::OK);
  // Choosing the evacuation type shows its notice and turns Command1 into a "next" button.
  form->Menu_CC4[1]->trigger();
  EXPECT_EQ(form->Command1->text().toStdString(), "次へ");
  prompter_.Expect("避難者を設定する建物をクリック", MsgResult::OK);
  form->Command1->click();
  EXPECT_EQ(model.SimState, simulator::SimStage::PickBuilding);
  EXPECT_EQ(form->Command1->text().toStdString(), "開始");
  EXPECT_EQ(form->Command3->text().toStdString(), "火災設定へ戻る");
  EXPECT_TRUE(form->Command3->isEnabled());
  EXPECT_FALSE(form->Frame8->isHidden());
  EXPECT_FALSE(form->Menu_Edit_FConfigRead->isEnabled());
  EXPECT_FALSE(form->Timer1->isActive());

  form->Command3->click();
  EXPECT_EQ(model.SimState, simulator::SimStage::FireSettings);
  EXPECT_EQ(form->Command1->text().toStdString(), "次へ");
  EXPECT_TRUE(form->Frame8->isHidden());
  EXPECT_TRUE(form->Menu_Edit_FConfigRead->isEnabled());

  // Starting without evacuees asks first; Cancel stays in the placement.
  prompter_.Expect("避難者を設定する建物をクリック", MsgResult::OK);
  form->Command1->click();
  // Cancel to the no-evacuee question shows the placement instruction again and stays in
  // PickBuilding.
  prompter_.Expect("避難設定がされていません", MsgResult::Cancel)
      .Expect("避難者を設定する建物をクリック", MsgResult::OK);
  form->Command1->click();
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(model.SimState, simulator::SimStage::PickBuilding);
  prompter_.Expect("避難設定がされていません", MsgResult::OK);
  form->Command1->click();
  EXPECT_TRUE(form->Timer1->isActive());
  // OK starts the run, and the type menu now marks a fire-only run.
  EXPECT_TRUE(form->Menu_CC4[0]->isChecked()) << "a fire-only run";
}

// Pause at minute 10, wind changed to 東, a change point of 南 at minute 30.
TEST_F(RunWindowTest, ResumeWithAChangedWindFollowsTheAnswer) {
  struct Case {
    MsgResult answer;
    const char* at10;
    const char* at30;
    const char* box;
  };
  const Case cases[] = {
      {MsgResult::Yes, "東", "東", "東"},
      {MsgResult::No, "東", "南", "東"},
      {MsgResult::Cancel, "西", "南", "西"},
  };
  OpenSample();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    prompter_.Expect("出火点を指定", MsgResult::OK);
    // The reset reloads the data and asks for the fire start again. It also ends the run left over
    // from the previous case.
    form->Menu_Edit_Reset->trigger();
    EXPECT_FALSE(form->Timer1->isActive()) << "a reload ends the run under way";
    EXPECT_EQ(model.Phase, RunPhase::FireSettings);
    ClickFireStart();
    simulator::ChooseEndTime(model, "1.0");
    simulator::ChooseWindDirection(model, simulator::kWest);
    model.TimeVaryingMode = true;
    // The change point at minute 30 is south, and minute 45 lies after it, so minute 45 shows what
    // becomes of that change point.
    simulator::SetWindUntilNextChange(model.WindTable, 30, simulator::kSouth, 5);
    form->Present();
    form->Command1->click();
    test_support::RunToEnd([&] { return model.ElapsedMinutes < 10; }, [&] { form->Timer1_Timer(); });
    form->Command3->click();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->Command3->text().toStdString(), "再開");
    EXPECT_TRUE(form->Frame5->Combo1->isEnabled());
    // While paused the wind direction box is enabled again, but Combo3 stays disabled.
    EXPECT_FALSE(form->Frame5->Combo3->isEnabled());
    ChooseDirection("東");
    prompter_.Expect("気象条件が変更されています！", c.answer);
    form->Command3->click();
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Command3->text().toStdString(), "一時停止");
    EXPECT_FALSE(form->Frame5->Combo1->isEnabled());
    EXPECT_EQ(simulator::WindDirectionName(model.WindTable[10].Direction), c.at10);
    EXPECT_EQ(simulator::WindDirectionName(model.WindTable[45].Direction), c.at30);
    EXPECT_EQ(form->Frame5->Combo1->currentText().toStdString(), c.box);
    form->Timer1_Timer();
    EXPECT_EQ(simulator::WindDirectionName(model.WindDirectionBox), c.at10) << "the next step takes the table's wind";
    // CheckScripts confirms that each case used every answer it queued before the next reset.
    CheckScripts();
  }
}

TEST_F(RunWindowTest, UnitTimeFiveDisplaysEveryFifthMinuteAndSavesItsSnapshots) {
  OpenSample();
  ClickFireStart();
  simulator::ChooseEndTime(model, "1.0");
  simulator::ChooseUnitTime(model, "5");
  model.SaveImages = true;
  // Speed item 1 is the normal speed of 1000 ms, and checking it unchecks item 0.
  form->Menu_SimSpeed[1]->trigger();
  EXPECT_TRUE(form->Menu_SimSpeed[1]->isChecked());
  EXPECT_FALSE(form->Menu_SimSpeed[0]->isChecked());
  form->Present();
  form->Command1->click();
  std::vector<std::string> shown;
  int ticks = 0;
  // A label is recorded only when it differs from the one before, so shown holds each displayed
  // minute once. The 1000-tick cap only stops a hang.
  while (form->Timer1->isActive() && ticks < 1000) {
    form->Timer1_Timer();
    ++ticks;
    const std::string label = form->Frame6->Label5->text().toStdString();
    if (shown.empty() || shown.back() != label) shown.push_back(label);
    if (ticks == 1) {
      EXPECT_EQ(form->Timer1->interval(), 1000) << "the normal speed after the first display";
    }
  }
  EXPECT_EQ(ticks, 61);
  std::vector<std::string> expected;
  for (int m = 0; m <= 60; m += 5) expected.push_back(std::to_string(m));
  EXPECT_EQ(shown, expected);
  // Of the 4 + 13 + 1 lines, 13 equals the number of displayed minutes 0, 5, …, 60.
  EXPECT_EQ(platform::CountLinesAtEnd(SpreadAreaFile()), 4 + 13 + 1);
  for (int m = 0; m <= 60; m += 5)
    EXPECT_TRUE(fs::exists(simulator::SnapshotPath(model, simulator::SnapshotFileName(m)))) << m;
  // Minute 1 is not displayed, so it gets no snapshot.
  EXPECT_FALSE(fs::exists(simulator::SnapshotPath(model, simulator::SnapshotFileName(1))));
}

TEST_F(RunWindowTest, SnapshotsThatCannotBeSavedAreToldOnceAndTheRunGoesOn) {
  OpenSample();
  ClickFireStart();
  simulator::ChooseEndTime(model, "1.0");
  simulator::ChooseUnitTime(model, "30");
  model.SaveResults = false;
  model.SaveImages = true;
  form->Present();
  // A folder stands where each snapshot of minutes 0, 30 and 60 would go.
  for (int m : {0, 30, 60}) fs::create_directories(simulator::SnapshotPath(model, simulator::SnapshotFileName(m)));
  prompter_.Expect("画像を保存できません", MsgResult::OK);
  form->Command1->click();
  test_support::RunToEnd(*form->Timer1, 100);
  EXPECT_EQ(model.Phase, RunPhase::Ended);
  EXPECT_EQ(form->Frame6->Label5->text().toStdString(), "60");
  EXPECT_EQ(prompter_.Asked().back().title, "注意！");
  prompter_.ExpectNoMore();
}

TEST_F(RunWindowTest, RepeatRunCountsDownRestartsAndStops) {
  OpenSample();
  ClickFireStart();
  simulator::ChooseEndTime(model, "1.0");
  form->Menu_Sim_Repeat->trigger();
  EXPECT_TRUE(form->Menu_Sim_Repeat->isChecked());
  form->Command1->click();
  const fs::path simSet = model.StateFolder / "SimSet.txt";
  EXPECT_TRUE(fs::exists(simSet));
  // When the run ends, the countdown timer starts with a 1000 ms interval.
  test_support::RunToEnd(*form->Timer1);
  EXPECT_TRUE(form->Timer2->isActive());
  EXPECT_EQ(form->Timer2->interval(), 1000);
  for (int left = 9; left >= 1; --left) {
    form->Timer2_Timer();
    EXPECT_FALSE(form->Map->Frame10->isHidden());
    EXPECT_NE(form->Map->Label24->text().toStdString().find(" " + std::to_string(left) + "秒後に"), std::string::npos)
        << left;
  }
  // The tenth countdown tick hides the countdown frame and starts the next run.
  form->Timer2_Timer();
  EXPECT_EQ(model.Phase, RunPhase::Running);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_FALSE(form->Timer2->isActive());
  EXPECT_TRUE(form->Map->Frame10->isHidden());
  EXPECT_EQ(model.FireStartCount(), 1) << "the fire start came back from the condition copy";

  test_support::RunToEnd(*form->Timer1);
  // One countdown tick into the second countdown, Command12 stops repeating, clears the repeat
  // menu and leaves the run ended.
  form->Timer2_Timer();
  form->Map->Command12->click();
  EXPECT_FALSE(form->Timer2->isActive());
  EXPECT_TRUE(form->Map->Frame10->isHidden());
  EXPECT_FALSE(form->Menu_Sim_Repeat->isChecked());
  EXPECT_EQ(model.Phase, RunPhase::Ended);

  // The program's own repeat files go with the window.
  form->Command2->click();
  EXPECT_FALSE(fs::exists(simSet));
}

TEST_F(RunWindowTest, SavedConditionFileIsReadBackAndItsFireStartBurns) {
  OpenSample();
  ClickFireStart();
  const simulator::FireStart start = model.FireStarts[1];
  ChooseDirection("北");
  prompter_.Expect("条件を変更する時刻", MsgResult::OK);
  // Ticking Check3 shows the question about the time for changing conditions.
  form->Frame5->Check3->click();
  prompter_.Expect("保存しました", MsgResult::OK);
  form->Menu_Edit_FConfigSave->trigger();
  ASSERT_TRUE(fs::exists(model.StateFolder / "シミュレーション条件.txt"));
  // Kept elsewhere, so that the reload below does not read it by itself.
  const fs::path saved = temp_.Path() / "saved.txt";
  fs::rename(model.StateFolder / "シミュレーション条件.txt", saved);
  const QString endTime = form->Frame5->Combo4->currentText();

  // A bad file chosen in the dialog is refused and changes nothing.
  const fs::path bad = temp_.Path() / "bad.txt";
  // A file that does not hold conditions is offered by the open dialog. It is refused with a box
  // and the fire start stays as it was.
  std::ofstream(bad, std::ios::binary) << "not a condition file\r\n";
  dialogs_.ExpectOpenFile(bad);
  prompter_.Expect("", MsgResult::OK);
  form->Menu_Edit_FConfigRead->trigger();
  EXPECT_EQ(model.FireStartCount(), 1);
  EXPECT_EQ(prompter_.Asked().back().title, "注意！");

  // A fresh load forgets the conditions; reading the saved file brings them back.
  prompter_.Expect("出火点を指定", MsgResult::OK);
  form->Menu_Edit_Reset->trigger();
  EXPECT_EQ(model.FireStartCount(), 0);
  dialogs_.ExpectOpenFile(saved);
  prompter_.Expect("条件を変更する時刻", MsgResult::OK);
  // Reading the saved file brings back the fire start, the direction, the Combo3 value, the end
  // time and Check3.
  form->Menu_Edit_FConfigRead->trigger();
  ASSERT_EQ(model.FireStartCount(), 1);
  EXPECT_EQ(model.FireStarts[1].BlockNo, start.BlockNo);
  EXPECT_EQ(model.FireStarts[1].MeshI, start.MeshI);
  EXPECT_EQ(form->Frame5->Combo1->currentText().toStdString(), "北");
  EXPECT_EQ(form->Frame5->Combo3->currentText().toStdString(), "1");
  EXPECT_EQ(form->Frame5->Combo4->currentText(), endTime);
  EXPECT_TRUE(form->Frame5->Check3->isChecked());

  simulator::ChooseEndTime(model, "1.0");
  form->Command1->click();
  form->Timer1_Timer();
  // One tick after the start, the test checks the last decimal digit of the start cell's fire
  // state.
  EXPECT_EQ(model.MeshFireStates(start.MeshI, start.MeshJ) % 10, 8) << "the fire start burns";
}

TEST_F(RunWindowTest, GreenMaterialWindowRefusesBadSharesAndPassesConfirmedOnes) {
  sim_fixture::StateFolderBuilder b(temp_.Path() / "Data", "SampleData", "初期状態");
  b.WriteNetwork = false;
  b.Tables.TreeClass[1] = "Z2";
  b.Tables.TreePosI[1] = 1;  // a green area protects the cell it lies in
  b.Tables.TreePosJ[1] = 2;
  b.Write();
  Open();
  ASSERT_TRUE(model.TreesAvailable);
  // Choosing trees opens the modal green-material window, with 0.5 in the first text box.
  form->Frame4->Option3[1]->click();
  varmo::Form4* f = form->GreenMaterialWindow();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->isModal());
  EXPECT_EQ(f->windowTitle().toStdString(), "緑地データ設定");
  EXPECT_EQ(f->Text1->text().toStdString(), "0.5");

  struct Case {
    const char *a, *b, *c, *warning;
  };
  // Refused are a share that is not a number, three shares whose sum the window does not accept as
  // 1, and a case where both of the first two shares are zero.
  const Case refused[] = {
      {"abc", "0.5", "0", "材質には数値を入力して下さい！"},
      {"0.33333", "0.33333", "0.33334", "材質の合計は 1 になるように設定して下さい！"},
      {"0", "0", "1", "裸木造率か防火木造率に0以外の数値を設定して下さい！"},
  };
  for (const Case& c : refused) {
    f->Text1->setText(c.a);
    f->Text2->setText(c.b);
    f->Text3->setText(c.c);
    prompter_.Expect(c.warning, MsgResult::OK);
    f->Command1->click();
    EXPECT_TRUE(f->isVisible()) << c.a;
    EXPECT_EQ(model.MeshClass(1, 2), "N") << "nothing written";
  }
  // The window refuses to close and stays visible until its shares are confirmed.
  f->close();
  EXPECT_TRUE(f->isVisible()) << "the close box is refused";

  // Shares 0.3, 0.3 and 0.4 are accepted: the window closes and the green cell gets class Z2 with
  // these rates.
  f->Text1->setText("0.3");
  f->Text2->setText("0.3");
  f->Text3->setText("0.4");
  f->Command1->click();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(model.MeshClass(1, 2), "Z2");
  EXPECT_DOUBLE_EQ(model.MeshRateA(1, 2), 0.3);
  EXPECT_DOUBLE_EQ(model.MeshRateC(1, 2), 0.4);

  // "樹木なし" and "樹木あり" again: the window comes back with the texts confirmed.
  form->Frame4->Option3[0]->click();
  EXPECT_FALSE(model.TreesChosen);
  form->Frame4->Option3[1]->click();
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->Text3->text().toStdString(), "0.4");
  f->Command1->click();

  // The start of a run takes the confirmed shares into the green cell's spread inputs.
  model.FireStarts = {simulator::FireStart{}, simulator::FireStart{1, "A", 1, 1, "A", 0}};
  simulator::ChooseEndTime(model, "1.0");
  form->Present();
  form->Command1->click();
  EXPECT_EQ(model.TreesEnabled, simulator::kTrue);
  // With A = B = 0.3 and C = 0.4 this is 0.6 × 0.6 / (0.3 + 0.5) = 0.36 / 0.8 = 0.45.
  EXPECT_NEAR(model.MeshWoodEquivalent(1, 2), (0.3 + 0.3) * (1 - 0.4) / (0.3 + 0.3 / 0.6), 1e-12);
}

// The tree picture beside the options shows the choice: drawn with "樹木あり",
// gone again after a reload, which chooses "樹木なし".
TEST_F(RunWindowTest, TheTreePictureFollowsTheChoiceThroughAReload) {
  sim_fixture::StateFolderBuilder b(temp_.Path() / "Data", "SampleData", "初期状態");
  b.WriteNetwork = false;
  b.Write();
  Open();
  ASSERT_TRUE(model.TreesAvailable);
  // Reads one pixel of the tree picture, at (30, 14).
  const auto crown = [&] { return form->Frame4->Picture4->Surface().Point(30, 14); };
  const std::optional<common::Rgb> bare = crown();
  form->Frame4->Option3[1]->click();
  // The green-material window, if it opened, is confirmed with its default shares.
  if (varmo::Form4* f = form->GreenMaterialWindow()) f->Command1->click();
  EXPECT_EQ(crown(), (common::Rgb{0, 128, 0}));

  prompter_.Expect("出火点を指定", MsgResult::OK);
  // Starting over reloads the data, so the fire-start instruction is queued before the click.
  form->Command4->click();  // "はじめから"
  EXPECT_FALSE(model.TreesChosen);
  EXPECT_TRUE(form->Frame4->Option3[0]->isChecked());
  EXPECT_EQ(crown(), bare);
}

}  // namespace
