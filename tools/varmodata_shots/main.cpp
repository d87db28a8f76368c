// Saves the windows of the data program's start, background step, help and
// outline step as PNG files: varmodata_shots <output folder>. Works on a copy
// of the sample data set beside the program ("Data/SampleData/初期状態") in a
// temporary folder removed at the end; every question is answered with OK or
// Yes and nothing outside that folder and the output folder is written.
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "cores/block_links.h"
#include "cores/ui/core_step.h"
#include "mesh_division/ui/division_step.h"
#include "mesh_properties/ui/mesh_step.h"
#include "outlines/ui/outline_step.h"
#include "platform/services/dialogs.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "platform/services/services.h"
#include "platform/widgets/application_setup.h"
#include "platform/widgets/qt_dialogs.h"
#include "platform/widgets/qt_prompter.h"
#include "road_network/ui/network_step.h"
#include "step_frame/host.h"
#include "step_frame/ui/file_dialogs.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/table_files.h"
#include "trees/ui/tree_step.h"
#include "wizard/data_sets.h"
#include "wizard/ui/background_step.h"
#include "wizard/ui/help_window.h"
#include "wizard/ui/start_screen.h"
#include "wizard/ui/widgets.h"

namespace fs = std::filesystem;
#include "tools/command_line.h"
#include "tools/line_break_check.h"
#include "tools/unattended_wizard.h"

namespace {

using tools::AgreeingPrompter;
using tools::QuietHost;

// Agrees to every box as AgreeingPrompter does, and first calls `onMessage`
// with its text, so a window can be saved while the box is over it.
class WatchingPrompter : public AgreeingPrompter {
 public:
  platform::MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) override {
    if (onMessage) onMessage(text);
    return AgreeingPrompter::MsgBox(text, buttons, icon, title);
  }
  std::function<void(const std::string&)> onMessage;
};

// A host whose replay of a step does nothing and succeeds: on a state that
// holds every step's files the start screen runs the automatic creation's
// replay through to its end.
class ReplayingHost : public QuietHost {
 public:
  bool ReplayStep(int, const platform::Services&) override { return true; }
};

// Answers every file dialog with one file.
class FixedDialogs : public platform::FileDialogs {
 public:
  explicit FixedDialogs(fs::path file) : file_(std::move(file)) {}
  std::optional<fs::path> OpenFile(const platform::OpenFileRequest&) override { return file_; }
  std::optional<fs::path> PickFolder(const std::string&, const fs::path&) override { return std::nullopt; }

 private:
  fs::path file_;
};

// Copies the sample state into `folder` as "SampleData/初期状態" and returns
// the copy; nothing, after a message, when it cannot be copied.
std::optional<fs::path> CopySample(const fs::path& sample, const QTemporaryDir& folder) {
  const fs::path state = fs::path(folder.path().toStdString()) / "SampleData" / "初期状態";
  std::error_code ec;
  fs::create_directories(state);
  fs::copy(sample, state, fs::copy_options::recursive, ec);
  if (!ec) return state;
  std::cerr << "cannot copy " << sample << ": " << ec.message() << "\n";
  return std::nullopt;
}

// Reads the state folder `state` into `district` as the wizard opens it.
void ReadState(store::DataStore& district, const fs::path& state) {
  district.StatusFilePath = state / std::string(common::kStatusFileName);
  store::ReadDataFile(district, common::DataFileCode::File_Status);
}

// Whether the wrapped texts of `window` (a message box's text, or every label
// shown in a window) break only between words and fit their labels; prints
// each fault.
bool LinesBreakBetweenWords(const QWidget& window, const std::string& name) {
  const auto* box = qobject_cast<const QMessageBox*>(&window);
  const std::vector<std::string> faults = box != nullptr ? tools::BoxFaults(*box) : tools::WindowFaults(window);
  for (const std::string& fault : faults) std::cerr << name << ": line break: " << fault << "\n";
  return faults.empty();
}

// Saves `window` at the size it opens with.
bool Save(QWidget& window, const fs::path& folder, const std::string& name) {
  window.show();
  QApplication::processEvents();
  QPixmap shot = window.grab();
  fs::path file = folder / (name + ".png");
  if (!shot.save(QString::fromStdString(file.string()), "PNG")) {
    std::cerr << "cannot save " << file << "\n";
    return false;
  }
  std::cout << file.string() << "\n";
  const bool wrapped = LinesBreakBetweenWords(window, name);
  window.hide();
  return wrapped;
}

// Saves `window` as it stands, without showing or hiding it (a box is over it).
bool SaveAsItStands(QWidget& window, const fs::path& folder, const std::string& name) {
  QApplication::processEvents();
  const fs::path file = folder / (name + ".png");
  const bool saved = window.grab().save(QString::fromStdString(file.string()), "PNG");
  std::cout << (saved ? "" : "cannot save ") << file.string() << "\n";
  return LinesBreakBetweenWords(window, name) && saved;
}

// Saves `window` as `name` when a box whose text holds `text` comes, the first
// time only; `ok` is cleared when the shot cannot be saved.
std::function<void(const std::string&)> ShotAtBox(QWidget& window, const fs::path& folder, std::string text,
                                                  std::string name, bool& ok) {
  return [&window, &folder, text = std::move(text), name = std::move(name), &ok,
          done = false](const std::string& shown) mutable {
    if (done || shown.find(text) == std::string::npos) return;
    done = true;
    ok &= SaveAsItStands(window, folder, name);
  };
}

// The program's real message boxes of step 6, as the user sees them.
bool BoxShots(const fs::path& out) {
  bool ok = true;
  platform::QtPrompter prompter;
  std::string name;
  prompter.beforeMessageBox = [&](QMessageBox* box) {
    QTimer::singleShot(0, box, [&, box] {
      ok &= SaveAsItStands(*box, out, name);
      box->reject();
    });
  };
  name = "msgbox_step6_question";
  platform::Ask(prompter, cores::AskBeforeLinks({}));
  name = "msgbox_step6_unresolved";
  prompter.MsgBox(cores::UnresolvedNotice(12), platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "次へ");
  return ok;
}

// Leaves the working folder of a save from elsewhere in `state` (of a process
// that has ended, its journal not this program's), then runs `open` with
// services whose prompter shows real boxes: the first box is saved as
// "msgbox_leftover_told" and closed.
bool LeftoverShot(const fs::path& state, const fs::path& out,
                  const std::function<void(const platform::Services&)>& open) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const fs::path staging = state / (".varmo-set-" + std::to_string(ended) + "-0-2946150172");
  std::error_code ec;
  fs::create_directories(staging, ec);
  std::ofstream(staging / ".journal") << "copied with the folder\n";
  bool ok = true;
  bool shot = false;
  platform::QtPrompter prompter;
  prompter.beforeMessageBox = [&](QMessageBox* box) {
    QTimer::singleShot(0, box, [&, box] {
      if (!shot) ok &= SaveAsItStands(*box, out, "msgbox_leftover_told");
      shot = true;
      box->accept();
    });
  };
  platform::ScriptedFileDialogs dialogs;
  platform::ScriptedProcesses processes;
  platform::ScriptedNavigator navigator;
  const platform::ProgramFolder programFolder(state.parent_path().parent_path());
  const platform::Services services{prompter, dialogs, processes, programFolder, navigator, [] {}};
  open(services);
  if (!shot) std::cerr << "no box told the leftover in " << state << "\n";
  return ok && shot;
}

// Runs `shots` on a fresh copy of the sample district, read as the wizard
// opens it, with the copy's state folder; clears `ok` when the sample cannot
// be copied.
template <class Shots>
void OnSampleCopy(const fs::path& sample, bool& ok, Shots&& shots) {
  QTemporaryDir folder;
  const std::optional<fs::path> state = CopySample(sample, folder);
  if (!state) {
    ok = false;
    return;
  }
  store::DataStore district;
  ReadState(district, *state);
  shots(district, *state);
}

// The real file and folder dialogs as the user meets them, opened through the
// program's own functions on a scratch data set, shown for a moment, grabbed
// and cancelled: the status-file dialog of the start window (starting in the
// program folder, then in a state folder, where files show their size, type
// and date), the picture dialog in a state folder and the save-folder picker
// of the automatic creation.
bool DialogShots(const fs::path& programFolder, const fs::path& state, const fs::path& out) {
  bool ok = true;
  platform::QtFileDialogs dialogs;
  std::string name;
  dialogs.beforeExec = [&](QFileDialog* dialog) {
    dialog->resize(640, 400);
    // Shown once the file list has been read.
    QTimer::singleShot(300, dialog, [&, dialog] {
      const fs::path file = out / (name + ".png");
      const bool saved = dialog->grab().save(QString::fromStdString(file.string()), "PNG");
      std::cout << (saved ? "" : "cannot save ") << file.string() << "\n";
      ok &= saved;
      dialog->reject();
    });
  };
  store::DataStore scratch;
  name = "file_dialog_status_file";
  varmodata::step_ui::ChooseDataFile(scratch, dialogs, 1, programFolder);
  name = "file_dialog_state_folder";
  varmodata::step_ui::ChooseDataFile(scratch, dialogs, 1, state);
  name = "file_dialog_pictures";
  varmodata::step_ui::ChooseDataFile(scratch, dialogs, 3, state);
  name = "folder_dialog";
  varmodata::step_ui::ChooseSaveFolder(scratch, dialogs);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage =
      "usage: varmodata_shots <output folder>\n"
      "Saves a PNG of the data program's windows, opened on a copy of the sample data set\n"
      "beside the program, into the output folder.";
  int exitCode = 0;
  const auto args = tools::PlainArguments(argc, argv, 1, "varmodata_shots", usage, exitCode);
  if (!args) return exitCode;
  QApplication app(argc, argv);
  QApplication::setApplicationName("VarmoData");
  platform::SetUpApplication();
  QApplication::setFont(varmodata::WizardFont());
  fs::path out = args->front();
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) {
    std::cerr << "cannot create " << out << ": " << ec.message() << "\n";
    return 1;
  }
  QTemporaryDir temp;
  if (!temp.isValid()) {
    std::cerr << "cannot make a temporary folder\n";
    return 1;
  }
  // Every window works on copies of one copy of the sample, made here.
  const fs::path original = platform::ProgramFolder::OfRunningExecutable() / "Data" / "SampleData" / "初期状態";
  const fs::path sample = fs::path(temp.path().toStdString()) / "Sample" / "SampleData" / "初期状態";
  fs::create_directories(sample, ec);
  if (!ec) fs::copy(original, sample, fs::copy_options::recursive, ec);
  if (ec) {
    std::cerr << "cannot copy " << original << ": " << ec.message() << "\n";
    return 1;
  }
  auto picture = store::FindPicture(sample.parent_path().parent_path(), "SampleData", sample, store::kBackgroundStem,
                                    ".png", store::PictureOrder::StateFolderFirst);
  if (!picture) {
    std::cerr << "no sample picture in " << original << "\n";
    return 1;
  }

  platform::ProgramFolder programFolder(fs::path(temp.path().toStdString()) / "Program");
  fs::create_directories(programFolder.Path() / "Data");
  WatchingPrompter prompter;
  FixedDialogs dialogs(*picture);
  QuietHost host;
  platform::ScriptedProcesses processes;  // nothing is started
  platform::ScriptedNavigator navigator;  // nothing else is opened
  // Long loops yield now and then: `onYield` may save a window while it works.
  std::function<void()> onYield;
  platform::Services services{prompter, dialogs, processes, programFolder, navigator, [&] {
                                if (onYield) onYield();
                              }};
  bool ok = DialogShots(programFolder.Path(), sample, out);
  ok &= BoxShots(out);

  // A data set of the sample's picture, fresh at step 2.
  store::DataStore store;
  wizard::CreateInitialState(store, programFolder.Path() / "Data", "SampleData", "初期状態");

  {
    store::DataStore plain;
    varmodata::Form1 start(plain, services, host);
    start.Form_Load();
    ok &= Save(start, out, "start_screen");
    start.Command1_Click();
    start.Option2_Click(0);
    ok &= Save(start, out, "start_screen_new_data");
    start.Option1_Click(1);
    ok &= Save(start, out, "start_screen_pick_folder");
  }
  {
    // The progress of the automatic creation at its longest text.
    store::DataStore plain;
    varmodata::Form1 start(plain, services, host);
    start.Form_Load();
    start.Label10->setText(varmodata::CaptionLines(QString::fromUtf8(wizard::ReplaySteps().back().label)));
    start.Label10->show();
    ok &= Save(start, out, "start_screen_auto_progress");
  }
  // The end of the automatic creation's replay on a copy of the sample (which
  // holds every step's files): the start screen under the completion box,
  // then as it stays.
  OnSampleCopy(sample, ok, [&](store::DataStore& district, const fs::path&) {
    ReplayingHost replaying;
    district.AutoCreationFlag = store::kTrue;
    varmodata::Form1 start(district, services, replaying);
    prompter.onMessage = ShotAtBox(start, out, "データ自動作成が完了しました", "start_screen_auto_done_box", ok);
    start.Form_Load();
    prompter.onMessage = nullptr;
    ok &= Save(start, out, "start_screen_auto_done");
  });
  {
    // The name frame of the automatic creation, with the extraction program present.
    { std::ofstream(programFolder.Path() / "Tessaro") << "x"; }
    store::DataStore plain;
    varmodata::Form1 start(plain, services, host);
    start.Form_Load();
    start.Command8_Click();
    start.Text2->setText("湖陽市緑台");
    ok &= Save(start, out, "start_screen_auto_name");
    fs::remove(programFolder.Path() / "Tessaro", ec);
  }
  for (int page = 0; page <= 9; ++page) {
    store.CurrentStep = static_cast<std::int16_t>(page);
    varmodata::Form9 help(store, services, host, nullptr);
    help.Form_Load();
    ok &= Save(help, out, "help_page_" + std::to_string(page));
  }
  {
    // The final page of a fire data set (the sample has its blocks).
    store::DataStore fire;
    fire.StateFolder = sample;
    fire.CurrentStep = 9;
    varmodata::Form9 help(fire, services, host, nullptr);
    help.Form_Load();
    ok &= Save(help, out, "help_page_9_fire");
  }
  store.CurrentStep = 2;
  store.BackgroundPath = *picture;
  {
    varmodata::Form2 step2(store, services, host, nullptr);
    step2.Form_Load();
    ok &= Save(step2, out, "step2");
    step2.Option1_Click(3);
    store.CursorX = 120;
    store.CursorY = 420;
    step2.Picture2_DblClick();
    store.CursorX = 520;
    step2.Picture2_DblClick();
    ok &= Save(step2, out, "step2_manual");
  }
  // Step 3 on a copy of the sample district: its outlines drawn, then one
  // picked by a click inside it.
  OnSampleCopy(sample, ok, [&](store::DataStore& district, const fs::path&) {
    district.CurrentStep = 3;
    varmodata::Form3 step3(district, services, host, nullptr);
    step3.Form_Load();
    ok &= Save(step3, out, "step3");
    // The first building whose centre lies well inside the view.
    for (int i = 1; i <= district.BuildingCount; ++i) {
      double cx = 0, cy = 0;
      const int n = district.BuildingVertexCount[i];
      for (int k = 1; k <= n; ++k) {
        cx += district.BuildingX[i][k] / n;
        cy += district.BuildingY[i][k] / n;
      }
      if (n < 3 || cx < 100 || cy < 100 || cx > 350 || cy > 350) continue;
      district.CursorX = static_cast<int>(cx);
      district.CursorY = static_cast<int>(cy);
      step3.Picture2_Click();
      if (step3.Editor().Panel().DeleteOneShown) break;
    }
    ok &= Save(step3, out, "step3_picked");
    // The last building committed again (its class changed): the editor moves
    // to the new-building entry, where there is nothing to delete.
    step3.Combo1->setEditText(QString::number(district.BuildingCount));
    step3.Combo1_Click();
    step3.Option1[3]->click();
    step3.Command2_Click();
    ok &= Save(step3, out, "step3_last_committed");
  });
  {
    // Step 4 on a copy of the sample district: correction mode with its cell
    // editor, the two width modes, and a state without mesh files.
    const fs::path base = programFolder.Path() / "Step4";
    const fs::path state = base / "SampleData" / "初期状態";
    fs::create_directories(state);
    fs::copy(sample, state, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    store::DataStore mesh;
    mesh.StatusFilePath = state / "データ作成状況.csv";
    store::ReadDataFile(mesh, common::DataFileCode::File_Status);
    mesh.CurrentStep = 4;
    {
      varmodata::Form4 step4(mesh, services, host, nullptr);
      step4.Form_Load();
      ok &= Save(step4, out, "step4");
      step4.Combo1->setEditText("12");
      step4.Combo2->setEditText("9");
      step4.Combo1_Click();
      step4.Option1[5]->click();
      step4.Text1->setText("0.8");
      step4.Text_Change(1);
      ok &= Save(step4, out, "step4_cell_editor");
      step4.Option2_Click(0);
      ok &= Save(step4, out, "step4_ten_metres");
      step4.Option2_Click(2);
      step4.Combo3->setCurrentIndex(step4.Combo3->findText("20"));
      step4.Combo3_Click();
      step4.Command4_Click();
      ok &= Save(step4, out, "step4_any_width_zoom2");
    }
    fs::remove(state / "メッシュ＿構成.csv");
    fs::remove(state / "メッシュ＿性質.csv");
    store::ClearDataTables(mesh);
    mesh.MeshColumns = mesh.MeshRows = mesh.MeshWidth = 0;
    {
      varmodata::Form4 step4(mesh, services, host, nullptr);
      step4.Form_Load();
      ok &= Save(step4, out, "step4_no_mesh");
      // The run state that the automatic creation leaves the window in.
      mesh.AutoCreationFlag = store::kTrue;
      step4.Command6_Click();
      mesh.AutoCreationFlag = store::kFalse;
      ok &= Save(step4, out, "step4_created_automatically");
    }
  }
  {
    // Step 5 on copies of the sample district: divided (blocks and building
    // outlines), a derived state before its division (buildings, the
    // changed-buildings division chosen), and that state divided at zoom 2.
    QTemporaryDir sampleCopy;
    const fs::path data = fs::path(sampleCopy.path().toStdString()) / "SampleData";
    const fs::path initial = data / "初期状態";
    const fs::path derived = data / "耐火化";
    fs::create_directories(initial);
    fs::copy(sample, initial, fs::copy_options::recursive, ec);
    if (!ec) {
      fs::create_directories(derived);
      for (const char* f :
           {"データ作成状況.csv", "メッシュ＿構成.csv", "メッシュ＿性質.csv", "建物＿形態.csv", "背景.png"})
        fs::copy_file(initial / f, derived / f, ec);
    }
    if (ec) {
      std::cerr << "cannot copy " << sample << ": " << ec.message() << "\n";
      ok = false;
    } else {
      store::DataStore district;
      ReadState(district, initial);
      varmodata::Form5 step5(district, services, host, nullptr);
      step5.Form_Load();
      ok &= Save(step5, out, "step5");

      common::DataStatus status = store::ReadStatusFile(derived / std::string(common::kStatusFileName));
      status.StateName = "耐火化";
      store::WriteStatusFile(derived / std::string(common::kStatusFileName), status);
      store::DataStore changed;
      ReadState(changed, derived);
      varmodata::Form5 derivedStep(changed, services, host, nullptr);
      derivedStep.Form_Load();
      ok &= Save(derivedStep, out, "step5_changed_undivided");
      derivedStep.show();
      onYield = [&, done = false]() mutable {
        if (done) return;
        done = true;
        ok &= SaveAsItStands(derivedStep, out, "step5_busy");
      };
      prompter.onMessage = ShotAtBox(derivedStep, out, "データの作成が完了しました", "step5_done_box", ok);
      derivedStep.Command7_Click();
      prompter.onMessage = nullptr;
      onYield = nullptr;
      derivedStep.hide();
      derivedStep.Command4_Click();
      ok &= Save(derivedStep, out, "step5_changed_divided_zoom2");
    }
  }
  // Step 6 on a copy of the sample district: as opened (the manual mode on
  // building 1 with its cores), after the creation with cores, and in the
  // manual mode on a building whose cores are being changed.
  OnSampleCopy(sample, ok, [&](store::DataStore& district, const fs::path& state) {
    varmodata::Form6 step6(district, services, host, nullptr);
    step6.Form_Load();
    ok &= Save(step6, out, "step6");
    step6.Option1_Click(2);
    ok &= Save(step6, out, "step6_with_cores_mode");
    // the first building of three or more blocks, its first core removed
    for (int b = 1; b <= district.BuildingCount; ++b) {
      step6.Combo1->setCurrentIndex(b - 1);
      step6.Option1_Click(1);
      step6.Combo1_Click();
      if (step6.Choice().blocks.size() >= 3) break;
    }
    if (!step6.Choice().blocks.empty()) step6.List1_Click(0);
    step6.Command4_Click();
    step6.Command8_Click();
    ok &= Save(step6, out, "step6_manual_zoom2");
    // The run without cores under its completion box, then the run with cores
    // while it works and under the box that ends it.
    step6.show();
    step6.Option1_Click(0);
    prompter.onMessage = ShotAtBox(step6, out, "データ作成が完了しました。", "step6_without_cores_done_box", ok);
    step6.Command6_Click();
    step6.Option1_Click(2);
    onYield = [&, done = false]() mutable {
      if (done) return;
      done = true;
      ok &= SaveAsItStands(step6, out, "step6_with_cores_busy");
    };
    prompter.onMessage = [&, done = false](const std::string& text) mutable {
      if (done || text.find("建物の構造データを自動作成します") != std::string::npos) return;
      done = true;
      ok &= SaveAsItStands(step6, out, "step6_with_cores_done_box");
    };
    step6.Command7_Click();
    prompter.onMessage = nullptr;
    onYield = nullptr;
    step6.hide();
    fs::remove(state / "建物＿ブロック.csv");
    varmodata::Form6 fresh(district, services, host, nullptr);
    fresh.Form_Load();
    ok &= Save(fresh, out, "step6_first_visit");
  });
  // Step 6 opened on a copy of the sample district that holds the working
  // folder of a save from elsewhere, which the opening leaves as it is: the
  // box the window tells it in, as the user sees it.
  OnSampleCopy(sample, ok, [&](store::DataStore& district, const fs::path& state) {
    ok &= LeftoverShot(state, out, [&](const platform::Services& told) {
      varmodata::Form6 step6(district, told, host, nullptr);
      step6.Form_Load();
    });
  });
  // Step 7 on a copy of the sample district: as opened, a tree belt closed
  // and its protected cell chosen, the fire sources of that cell (only the
  // qualifying cells drawn), the details, a green area's cells, and both
  // polygons stored.
  OnSampleCopy(sample, ok, [&](store::DataStore& district, const fs::path&) {
    varmodata::Form7 step7(district, services, host, nullptr);
    step7.Form_Load();
    ok &= Save(step7, out, "step7");
    const double c = static_cast<double>(district.MeshWidth) * district.PixelsPerMetre;
    auto at = [&](double x, double y) {
      platform::MouseArgs args;
      args.x = static_cast<float>(x);
      args.y = static_cast<float>(y);
      step7.Picture2_MouseMove(args);
    };
    auto cell = [&](int i, int j) {
      at((i - 0.5) * c, (j - 0.5) * c);
      step7.Picture2_Click();
    };
    for (const auto& [x, y] : {std::pair{3.2, 4.1}, std::pair{5.8, 4.1}, std::pair{5.8, 4.5}, std::pair{3.2, 4.5}}) {
      at(x * c, y * c);
      step7.Picture2_DblClick();
    }
    ok &= Save(step7, out, "step7_belt_entered");
    step7.Command6_Click();
    cell(4, 6);
    cell(5, 6);
    ok &= Save(step7, out, "step7_protected_cells");
    step7.Command12_Click();
    cell(4, 3);
    cell(5, 2);
    ok &= Save(step7, out, "step7_fire_sources");
    step7.Command13_Click();
    ok &= Save(step7, out, "step7_details");
    step7.Command11_Click();
    step7.Command14_Click();
    step7.Option1_Click(1);
    for (const auto& [x, y] : {std::pair{1.2, 1.2}, std::pair{2.8, 1.2}, std::pair{2.8, 2.8}}) {
      at(x * c, y * c);
      step7.Picture2_DblClick();
    }
    step7.Command6_Click();
    cell(2, 2);
    cell(3, 2);
    ok &= Save(step7, out, "step7_green_cells");
    step7.Command10_Click();
    ok &= Save(step7, out, "step7_stored");
  });
  // Step 8 on a copy of the sample district and its road network: as
  // opened, with an intersection selected, and with evacuee points on every
  // building and the Petri net generated and shown (also zoomed in).
  OnSampleCopy(sample, ok, [&](store::DataStore& district, const fs::path& state) {
    varmodata::Form8 step8(district, services, host, nullptr);
    step8.Form_Load();
    ok &= Save(step8, out, "step8_opened");
    std::int32_t inner = 0;  // an intersection away from the picture's border
    for (std::int32_t n = 1; n <= district.IntersectionCount && inner == 0; ++n)
      if (district.Intersections[n].X > 100 && district.Intersections[n].Y > 100) inner = n;
    if (inner != 0) {
      const auto& node = district.Intersections[inner];
      step8.Picture2_MouseDown(
          platform::MouseArgs{platform::MouseButton::Left, 0, static_cast<float>(node.X), static_cast<float>(node.Y)});
      step8.Picture2_MouseUp(
          platform::MouseArgs{platform::MouseButton::Left, 0, static_cast<float>(node.X), static_cast<float>(node.Y)});
      ok &= Save(step8, out, "step8_selected");
    }
    step8.Command12_Click();  // evacuee points on every building
    step8.Command11_Click();
    // The generation offers the Petri-net save, taken: the window under its completion box.
    step8.show();
    prompter.onMessage = ShotAtBox(step8, out, "保存が完了しました", "step8_save_done_box", ok);
    step8.Command3_Click();
    prompter.onMessage = nullptr;
    step8.hide();
    ok &= Save(step8, out, "step8_generated");  // the net layer waits for its tick
    step8.Menu_View_P->trigger();
    ok &= Save(step8, out, "step8");
    step8.Command4_Click();
    step8.Command4_Click();
    step8.Command13_Click();
    ok &= Save(step8, out, "step8_net_zoom3");
    // a first visit: no network yet, the buildings shown, intersections to place
    for (const char* name : {"交差点.csv", "道路.csv", "避難.csv"}) fs::remove(state / name, ec);
    varmodata::Form8 fresh(district, services, host, nullptr);
    fresh.Form_Load();
    ok &= Save(fresh, out, "step8_first_visit");
  });
  return ok ? 0 : 1;
}
