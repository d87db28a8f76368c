// varmo_shots: opens each window of the simulator on a copy of the sample
// district beside the program, offscreen, and saves a PNG of each into the
// folder given on the command line, so the windows can be looked at without a
// display. The runs write their results into the copy, which lies in a
// temporary folder removed at the end: the sample itself is left as it is.
//   varmo_shots <output folder>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "common/codes.h"
#include "data_change/ui/data_change_window.h"
#include "data_change/ui/new_state_dialog.h"
#include "platform/files/file_set.h"
#include "platform/files/user_key.h"
#include "platform/services/dialogs.h"
#include "platform/services/key_replacement.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "platform/services/services.h"
#include "platform/widgets/application_setup.h"
#include "platform/widgets/qt_prompter.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/evacuation/evacuee_movement.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/run_control.h"
#include "simulator/ui/green_material_window.h"
#include "simulator/ui/main_window.h"
#include "simulator/ui/overview_window.h"
#include "simulator/view/map_hit_tests.h"
#include "simulator/view/map_render.h"
#include "store/opening.h"
#include "store/staged_files.h"
#include "tools/command_line.h"
#include "tools/line_break_check.h"

namespace {

namespace fs = std::filesystem;

// Answers every box with its first button and prints what it was asked.
class AnsweringPrompter : public platform::Prompter {
 public:
  platform::MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon,
                             const std::string& title) override {
    std::cout << "[" << title << "] " << text << "\n";
    if (onMessage) onMessage(text);
    switch (buttons) {
      case platform::MsgButtons::YesNo:
      case platform::MsgButtons::YesNoCancel:
        return platform::MsgResult::Yes;
      default:
        return platform::MsgResult::OK;
    }
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  // Called with the text of every message box before it is answered, so a
  // window can be saved while it waits on the message.
  std::function<void(const std::string&)> onMessage;
};

class NoDialogs : public platform::FileDialogs {
 public:
  std::optional<fs::path> OpenFile(const platform::OpenFileRequest&) override { return std::nullopt; }
  std::optional<fs::path> PickFolder(const std::string&, const fs::path&) override { return std::nullopt; }
};

// Saves `w` as it stands, and checks that its wrapped texts (a message box's
// text, or every label shown in a window) break only between words and fit
// their labels; prints each fault.
bool Save(QWidget* w, const fs::path& folder, const std::string& name) {
  QApplication::processEvents();
  const fs::path file = folder / (name + ".png");
  const bool ok = w->grab().save(QString::fromStdString(file.string()), "PNG");
  std::cout << (ok ? "saved " : "could not save ") << file.string() << "\n";
  const auto* box = qobject_cast<const QMessageBox*>(w);
  const std::vector<std::string> faults = box != nullptr ? tools::BoxFaults(*box) : tools::WindowFaults(*w);
  for (const std::string& fault : faults) std::cerr << name << ": line break: " << fault << "\n";
  return ok && faults.empty();
}

// A point inside building b (the mean of its vertices, good for the convex sample outlines).
QPointF Inside(const simulator::Model& m, std::int32_t b) {
  double x = 0, y = 0;
  const int n = m.BuildingVertexCount[static_cast<std::size_t>(b)];
  for (int v = 1; v <= n; ++v) {
    x += m.BuildingX[static_cast<std::size_t>(b)][static_cast<std::size_t>(v)];
    y += m.BuildingY[static_cast<std::size_t>(b)][static_cast<std::size_t>(v)];
  }
  return {x / n, y / n};
}

void Click(varmo::Form1& form, QPointF p) {
  platform::MouseArgs a;
  a.button = platform::MouseButton::Left;
  a.x = static_cast<float>(p.x());
  a.y = static_cast<float>(p.y());
  form.Picture1_MouseDown(a);
}

// The evacuee placement stage on a freshly opened sample: an evacuee in a
// building near the middle, its route drawn westwards to an exit, then a run
// of nine minutes with the evacuee on its way, ticked by the window's timer slot.
int EvacuationShots(const platform::Services& services, const fs::path& out) {
  simulator::Model model;
  varmo::Form1 form(model, services);
  form.Startup("");
  if (!form.DataShown() || !model.NetworkAvailable) {
    std::fprintf(stderr, "the sample district has no road network\n");
    return 1;
  }
  int failures = 0;
  // A fire start in the east, "火災＋避難" from the menu, then the start
  // button's "次へ" opens the placement.
  Click(form, Inside(model, model.BuildingCount));
  form.Menu_CC4[1]->trigger();
  form.Command1_Click();
  std::int32_t home = 0;
  for (std::int32_t b = 1; b <= model.BuildingCount && home == 0; ++b) {
    const QPointF c = Inside(model, b);
    if (c.x() > form.Map->Picture1->PictureWidth() * 0.4 && c.y() > form.Map->Picture1->PictureHeight() * 0.4 &&
        simulator::BuildingAt(model, c.x(), c.y()) == b)
      home = b;
  }
  if (home == 0) return 1;
  Click(form, Inside(model, home));
  const auto at = [&](std::int32_t j) {
    return QPointF(model.Intersections[static_cast<std::size_t>(j)].X,
                   model.Intersections[static_cast<std::size_t>(j)].Y);
  };
  const common::RoadRow road = model.Roads[static_cast<std::size_t>(model.Evacuees[1].Route[1].Road)];
  std::int32_t node = at(road.StartNode).x() <= at(road.EndNode).x() ? road.StartNode : road.EndNode;
  Click(form, at(node));
  failures += !Save(&form, out, "form1_evacuee_route_started");
  for (int guard = 0; guard < 40 && model.SimState == simulator::SimStage::RouteOpen; ++guard) {
    std::int32_t next = node;
    for (std::int32_t r : model.Intersections[static_cast<std::size_t>(node)].RoadList) {
      const common::RoadRow& rr = model.Roads[static_cast<std::size_t>(r)];
      const std::int32_t other = rr.StartNode == node ? rr.EndNode : rr.StartNode;
      if (at(other).x() < at(next).x() ||
          (at(other).x() == at(next).x() && next == node && at(other).y() < at(next).y()))
        next = other;
    }
    if (next == node) break;
    node = next;
    Click(form, at(node));
  }
  failures += !Save(&form, out, "form1_evacuee_route_to_exit");
  form.Frame8->Command10->click();
  failures += !Save(&form, out, "form1_evacuee_saved");

  // "開始", then the window's timer slot through nine minutes and a few
  // sub-steps: the tokens as the sub-step's repaint left them.
  form.Command1_Click();
  for (int tick = 0; tick < 1 + 9 * 12 + 5 && simulator::RunTimerOn(model); ++tick) form.Timer1_Timer();
  const QSignalBlocker holdTimer(form.Timer1);  // no tick of the real timer between the shots
  failures += !Save(&form, out, "form1_run_with_evacuees");
  // Without the time display the class legend shows, widened for the evacuee swatches.
  form.Menu_Show_FTime_Click();
  failures += !Save(&form, out, "form1_run_with_evacuees_class_legend");
  form.Menu_Show_FTime_Click();
  form.Menu_Show_AllArea->setChecked(false);
  form.Command5_Click();
  failures += !Save(&form, out, "form1_run_with_evacuees_overview");
  form.Command5_Click();
  // The run to its end: the window under the first evacuee's result box.
  auto* answering = dynamic_cast<AnsweringPrompter*>(&services.prompter);
  bool endShot = false;
  if (answering)
    answering->onMessage = [&](const std::string& text) {
      if (endShot || text.find("避難者番号") == std::string::npos) return;
      endShot = true;
      failures += !Save(&form, out, "form1_run_with_evacuees_end_box");
    };
  for (int tick = 0; tick < 200000 && simulator::RunTimerOn(model); ++tick) form.Timer1_Timer();
  if (answering) answering->onMessage = nullptr;
  return failures;
}

// A fire-only run driven through the window's own buttons and timer slots:
// midway, paused, at its end, the repeat countdown, and the green-area
// material window.
int RunShots(const platform::Services& services, const fs::path& out) {
  simulator::Model model;
  varmo::Form1 form(model, services);
  form.Startup("");
  if (!form.DataShown()) return 1;
  int failures = 0;
  // Two fire starts in the part of the district the view shows.
  for (std::int32_t b = 1, placed = 0; b <= model.BuildingCount && placed < 2; ++b) {
    const QPointF c = Inside(model, b);
    if (c.x() < 150 || c.y() < 120 || c.x() > 480 || c.y() > 460 || simulator::BuildingAt(model, c.x(), c.y()) != b ||
        model.BuildingClass[static_cast<std::size_t>(b)] != "A")
      continue;
    Click(form, c);
    placed = model.FireStartCount();
    b += 40;
  }
  form.Menu_CC4[0]->trigger();  // fire only
  model.EndTimeBox = 60;        // "1.0"
  form.Menu_Sim_Repeat->trigger();
  form.Present();
  form.Command1->click();
  for (int tick = 0; tick < 31 && form.Timer1->isActive(); ++tick) form.Timer1_Timer();
  {
    // The window's own timer keeps running; held off while the shot is taken,
    // it cannot add a minute depending on how long the ticks above took.
    const QSignalBlocker holdTimer(form.Timer1);
    failures += !Save(&form, out, "form1_run_midway");
  }
  form.Command3->click();
  failures += !Save(&form, out, "form1_run_paused");
  form.Command3->click();
  for (int tick = 0; tick < 1000 && form.Timer1->isActive(); ++tick) form.Timer1_Timer();
  failures += !Save(&form, out, "form1_run_ended");
  for (int second = 0; second < 3; ++second) form.Timer2_Timer();
  failures += !Save(&form, out, "form1_repeat_countdown");
  form.Map->Command12->click();

  // The green-area material window over the main window.
  form.Option3_Click(1);
  if (varmo::Form4* f = form.GreenMaterialWindow()) {
    failures += !Save(f, out, "form4_green_material");
    failures += !Save(&form, out, "form1_trees_chosen");
    // "はじめから" reloads the state, which chooses no trees: the tree picture goes.
    f->Command1->click();
    form.Command4->click();
    failures += !Save(&form, out, "form1_trees_after_reload");
  }
  // The repeat copy and evacuee file go with the window, as at the program's end.
  form.Command2_Click();
  return failures;
}

// The data-change window: a building's class changed, a new building under
// entry, a green area's cells, a tree belt's cells, and the new-state-name
// dialog. Nothing is applied, so the sample stays as it is.
int DataChangeShots(const platform::Services& services, const fs::path& out) {
  simulator::Model model;
  varmo::Form1 form(model, services);
  form.Startup("");
  if (!form.DataShown()) return 1;
  int failures = 0;
  std::unique_ptr<QWidget> window = form.MakeDataChangeWindow();
  auto& f5 = static_cast<varmo::Form5&>(*window);
  f5.show();
  auto& editor = f5.Editor();
  failures += !Save(&f5, out, "form5_opened");

  // A building near the middle changed to "B", still to be confirmed.
  std::int32_t chosen = 0;
  for (std::int32_t b = 1; b <= model.BuildingCount && chosen == 0; ++b) {
    const QPointF c = Inside(model, b);
    if (c.x() > 150 && c.y() > 120 && model.BuildingClass[static_cast<std::size_t>(b)] != "B" &&
        editor.PickObjectAtCursor(static_cast<float>(c.x()), static_cast<float>(c.y())) == -b)
      chosen = b;
  }
  if (chosen != 0) {
    editor.SelectBuilding(chosen);
    f5.Option1_Click(1);
    failures += !Save(&f5, out, "form5_building_class_changing");
    f5.Command5_Click();
  }
  // A new building: three vertices entered.
  for (auto [x, y] : {std::pair{20.f, 20.f}, {60.f, 20.f}, {60.f, 50.f}}) editor.MapDoubleClick(x, y);
  f5.Present();
  failures += !Save(&f5, out, "form5_new_building_entry");
  editor.MapDoubleClick(20, 50);
  f5.Command5_Click();
  failures += !Save(&f5, out, "form5_buildings_changed");

  // A green area and its cells. The target button is clicked as the user does;
  // the window is saved while it counts the cells.
  auto* answering = dynamic_cast<AnsweringPrompter*>(&services.prompter);
  if (answering)
    answering->onMessage = [&](const std::string& text) {
      if (text.find("必要なデータを設定します") != std::string::npos) failures += !Save(&f5, out, "form5_counting");
    };
  f5.Option2[1]->click();
  if (answering) answering->onMessage = nullptr;
  failures += !Save(&f5, out, "form5_trees");

  for (auto [x, y] : {std::pair{90.f, 20.f}, {130.f, 20.f}, {130.f, 50.f}}) editor.MapDoubleClick(x, y);
  f5.Option3_Click(1);
  f5.Command8_Click();
  const float side = static_cast<float>(model.MeshWidth * model.PixelsPerMetre);
  for (int k = 0; k < 3; ++k) editor.ToggleCellAt(side * (4.5f + static_cast<float>(k)), side * 1.5f);
  f5.Present();
  failures += !Save(&f5, out, "form5_green_area_cells");
  f5.Command12_Click();
  // The green area selected again: its outline under entry, "削除する" and "決定".
  editor.SelectTree(editor.Tables().EditTreeCount - 1);
  f5.Present();
  failures += !Save(&f5, out, "form5_tree_selected");
  editor.SelectTree(editor.Tables().EditTreeCount);
  // A tree belt and the cells it protects.
  for (auto [x, y] : {std::pair{200.f, 20.f}, {240.f, 20.f}, {240.f, 30.f}, {200.f, 30.f}}) editor.MapDoubleClick(x, y);
  f5.Command8_Click();
  for (int k = 0; k < 2; ++k) editor.ToggleCellAt(side * (10.5f + static_cast<float>(k)), side * 2.5f);
  f5.Present();
  failures += !Save(&f5, out, "form5_tree_belt_cells");
  f5.Command10_Click();
  failures += !Save(&f5, out, "form5_trees_changed");

  varmo::Form6 f6(f5, model, services);
  f6.show();
  failures += !Save(&f6, out, "form6_new_state_name");
  return failures;
}

// A building cleared in the data-change window and the edit applied as
// "変更1": the main window on the new state, where the cleared building, left
// out of the new state's building file, is the only one marked.
int ClearedBuildingShots(const platform::Services& services, const fs::path& out) {
  simulator::Model model;
  varmo::Form1 form(model, services);
  form.Startup("");
  if (!form.DataShown()) return 1;
  std::unique_ptr<QWidget> window = form.MakeDataChangeWindow();
  auto& f5 = static_cast<varmo::Form5&>(*window);
  f5.show();
  auto& editor = f5.Editor();
  // A building from the middle of the table, in the part of the map the window shows.
  std::int32_t chosen = 0;
  for (std::int32_t b = model.BuildingCount / 2; b >= 1 && chosen == 0; --b) {
    const QPointF c = Inside(model, b);
    if (c.x() > 150 && c.y() > 120 && c.x() < 480 && c.y() < 460 &&
        editor.PickObjectAtCursor(static_cast<float>(c.x()), static_cast<float>(c.y())) == -b)
      chosen = b;
  }
  if (chosen == 0) return 1;
  editor.SelectBuilding(chosen);
  f5.Option1_Click(4);  // "N：空地化"
  f5.Command5_Click();
  varmo::Form6 f6(f5, model, services);
  f6.show();
  f6.Text1->setText("変更1");
  f6.Command1_Click();
  if (model.StateName != "変更1") return 1;
  std::cout << "building " << chosen << " cleared\n";
  int failures = !Save(&form, out, "form1_cleared_building_state");

  // The data change opened on "変更1" and reset to the initial state: the
  // cleared building is one the loaded state lacks (outlined as changed,
  // "削除する"), and the building after it is unchanged.
  std::unique_ptr<QWidget> again = form.MakeDataChangeWindow();
  auto& g5 = static_cast<varmo::Form5&>(*again);
  g5.show();
  g5.Command1->click();  // "「初期状態」に戻す"
  for (const auto& [building, name] :
       {std::pair{chosen, "form5_reset_cleared_building"}, {chosen + 1, "form5_reset_building_after_it"}}) {
    g5.Combo1->setCurrentIndex(building - 1);
    g5.Combo1_Click();
    failures += !Save(&g5, out, name);
  }
  return failures;
}

// The program's real message boxes, as the user sees them: the wind-change
// question with its three answers explained and a notice naming a file deep in a planner's folders, where
// the path wraps at its separators.
int BoxShots(const fs::path& out) {
  int failures = 0;
  platform::QtPrompter prompter;
  std::string name;
  prompter.beforeMessageBox = [&](QMessageBox* box) {
    QTimer::singleShot(0, box, [&, box] {
      failures += !Save(box, out, name);
      box->reject();
    });
  };
  name = "msgbox_question";
  platform::Ask(prompter, simulator::WindChangeQuestion());
  name = "msgbox_path_notice";
  const fs::path state =
      "/home/planner/防災計画/中央区三丁目地区/Data/延焼シミュレーション用データ/初期状態からの変更その二";
  simulator::Model model;
  prompter.MsgBox(simulator::LoadFailureMessage(simulator::kLoadBadFile, model, state / "データ作成状況.csv",
                                                "3 行目の建物番号が範囲外です", state / "建物＿形態.csv"),
                  platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "");
  // The notice of an unfinished save's working folder that an opening leaves
  // alone: the long path of a hidden folder below a folder whose name holds a
  // blank, broken only after its separators, its wrapped lines keeping the margin.
  name = "msgbox_leftover_notice";
  const fs::path blankState =
      "/home/planner/My Documents/防災計画/中央区三丁目地区/Data/延焼シミュレーション用データ/初期状態";
  prompter.MsgBox(platform::LeftoverSaveText({blankState / ".varmo-set-48213-7-9f3c2a"}), platform::MsgButtons::OK,
                  platform::MsgIcon::Exclamation, "注意！");
  // What an opening and a save tell of interrupted saves and of a key that
  // cannot be used, and the question that replaces such a key.
  const fs::path staging = state / ".varmo-set-48213-7-2946150172";
  const platform::KeyProblem key{platform::KeyFault::TooOpen, "/home/planner/.local/state/varmo/file-set.key"};
  const std::pair<const char*, std::string> notices[] = {
      {"msgbox_leftover", platform::LeftoverSaveText({staging})},
      {"msgbox_leftover_missing_key", platform::LeftoverSaveText({staging}, key.key)},
      {"msgbox_unfinished_save", store::BusyText(state, false, {staging})},
      {"msgbox_key_unchecked", store::UncheckedSaveText(state, key)},
      {"msgbox_key_save_failed",
       std::string("道路ネットワークを保存できません！\r\n") + store::KeyFileError(platform::KeyError(key)).what()},
  };
  for (const auto& [shot, text] : notices) {
    name = shot;
    prompter.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
  }
  // The question needs a key of that fault: one made for the shot, in a
  // state folder of its own.
  const QTemporaryDir home;
  const QByteArray oldHome = qgetenv("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", home.path().toLocal8Bit());
  try {
    (void)platform::UserKey();
    fs::permissions(platform::UserStateFolder() / "file-set.key", fs::perms::others_read, fs::perm_options::add);
    if (const std::optional<common::Outcome> offer = platform::OfferNewKey()) {
      name = "msgbox_key_question";
      platform::Ask(prompter, *offer);
    } else {
      ++failures;
    }
  } catch (const std::exception& e) {
    std::cerr << "varmo_shots: " << e.what() << "\n";
    ++failures;
  }
  if (oldHome.isNull())
    qunsetenv("XDG_STATE_HOME");
  else
    qputenv("XDG_STATE_HOME", oldHome);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage =
      "usage: varmo_shots <output folder>\n"
      "Saves a PNG of every window of the simulator, opened on a copy of the sample district\n"
      "beside the program, into the output folder.";
  int exitCode = 0;
  const auto args = tools::PlainArguments(argc, argv, 1, "varmo_shots", usage, exitCode);
  if (!args) return exitCode;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Varmo");
  platform::SetUpApplication();
  const fs::path out = args->front();
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    std::cerr << "varmo_shots: cannot create " << out.string() << ": " << ec.message() << "\n";
    return 1;
  }
  // The windows work on a copy of the sample in a program folder of their own.
  const fs::path sample = platform::ProgramFolder().Path() / "Data" / "SampleData";
  const QTemporaryDir temp;
  if (!temp.isValid()) {
    std::cerr << "varmo_shots: cannot make a temporary folder\n";
    return 1;
  }
  const fs::path copyRoot = temp.path().toStdString();
  fs::create_directories(copyRoot / "Data", ec);
  if (!ec) fs::copy(sample, copyRoot / "Data" / "SampleData", fs::copy_options::recursive, ec);
  if (ec) {
    std::cerr << "varmo_shots: cannot copy the sample district " << sample.string() << ": " << ec.message() << "\n";
    return 1;
  }
  const platform::ProgramFolder programFolder(copyRoot);
  AnsweringPrompter prompter;
  NoDialogs dialogs;
  platform::ScriptedProcesses processes;
  platform::ScriptedNavigator navigator;
  const platform::Services services{prompter, dialogs, processes, programFolder, navigator, {}};
  int failures = BoxShots(out);

  {  // Without data: a program folder with no sample beside it.
    const fs::path empty = copyRoot / "Empty";
    fs::create_directories(empty, ec);
    simulator::Model model;
    const platform::ProgramFolder emptyFolder(empty);
    varmo::Form1 form(model, platform::Services{prompter, dialogs, processes, emptyFolder, navigator, {}});
    form.Startup("");
    failures += !Save(&form, out, "form1_no_data");
  }

  simulator::Model model;
  varmo::Form1 form(model, services);
  form.Startup("");
  if (!form.DataShown()) {
    std::fprintf(stderr, "the sample district did not open from %s\n", sample.string().c_str());
    return 1;
  }
  failures += !Save(&form, out, "form1_building_view");

  // Fire starts on three buildings spread over the district.
  for (std::int32_t b : {model.BuildingCount / 5, model.BuildingCount / 2, model.BuildingCount - 3})
    if (b >= 1) Click(form, Inside(model, b));
  failures += !Save(&form, out, "form1_fire_starts");

  form.Command6_Click();
  failures += !Save(&form, out, "form1_mesh_view");
  Click(form, Inside(model, model.BuildingCount / 3));
  failures += !Save(&form, out, "form1_mesh_cell_data");
  form.Command6_Click();

  form.Command13_Click();
  const std::int32_t s = simulator::CellSidePixels(model);
  for (int k = 2; k <= 6; k += 2) Click(form, QPointF(s * k + s / 2.0, s * k + s / 2.0));
  failures += !Save(&form, out, "form1_heat_distance_cells");
  model.HeatDistanceMode = simulator::kFalse;  // leave the mode without saving a condition file
  form.Present();
  form.DrawPicture();

  // The inline overview, moved by a click near its bottom right.
  form.Menu_Show_AllArea->setChecked(false);
  form.Command5_Click();
  platform::MouseArgs a;
  a.x = static_cast<float>(form.Map->Picture3->PictureWidth() * 0.7);
  a.y = static_cast<float>(form.Map->Picture3->PictureHeight() * 0.7);
  form.Picture3_MouseDown(a);
  failures += !Save(&form, out, "form1_inline_overview");
  form.Command5_Click();

  // The overview window.
  form.Menu_Show_AllArea->setChecked(true);
  form.Command5_Click();
  if (form.OverviewWindow()) {
    form.DrawPicture();
    failures += !Save(form.OverviewWindow(), out, "form2_overview");
  }
  form.Command5_Click();

  // A run under way with the time display: ignition-time colours and their legend.
  model.SimState = simulator::SimStage::Running;
  model.Phase = simulator::RunPhase::Running;
  model.ElapsedMinutes = 300;
  model.DisplayedMinute = 300;
  for (std::int32_t b = 1; b <= model.BuildingCount; ++b) {
    if (b % 4 == 0) {
      model.BuildingClass[static_cast<std::size_t>(b)] = "D";
      model.BuildingIgnitionMinute[static_cast<std::size_t>(b)] = (b * 7) % 900 + 1;
    } else if (b % 9 == 0) {
      model.BuildingClass[static_cast<std::size_t>(b)] = "C";
    }
  }
  if (!model.ShowIgnitionTime) form.Menu_Show_FTime_Click();
  form.Present();
  form.DrawPicture();
  platform::MouseArgs move;
  const QPointF p = Inside(model, 4);
  move.x = static_cast<float>(p.x());
  move.y = static_cast<float>(p.y());
  form.Picture1_MouseMove(move);
  failures += !Save(&form, out, "form1_run_ignition_times");

  // The heat-influence distances of a marked cell under the cursor, in mesh
  // view: their frame lies over the frames of the right column.
  if (model.HeatPointCount() >= 1) {
    simulator::HeatDistancePoint& hp = model.HeatPoints[1];
    hp.DownwindM = 23, hp.SideM = 12, hp.UpwindM = 8;
    hp.MaxN = 30, hp.MaxE = 18.5f, hp.MaxS = 12, hp.MaxW = 9;
    form.Command6_Click();
    const std::int32_t side = simulator::CellSidePixels(model);
    platform::MouseArgs over;
    over.x = static_cast<float>(side * (hp.MeshI - 1) + side / 2);
    over.y = static_cast<float>(side * (hp.MeshJ - 1) + side / 2);
    form.Picture1_MouseMove(over);
    failures += !Save(&form, out, "form1_run_heat_distances");
    form.Command6_Click();
  }
  failures += DataChangeShots(services, out);
  failures += RunShots(services, out);
  failures += EvacuationShots(services, out);
  failures += ClearedBuildingShots(services, out);
  return failures == 0 ? 0 : 1;
}
