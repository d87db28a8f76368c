// The start screen's automatic creation and the other programs: a data set
// made with the building extraction program or from the outlines of an
// existing data set, the replay of its steps, the simulator started on the
// result, and the evacuation-only start.
#include "wizard/ui/start_screen.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <system_error>

#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/services/key_replacement.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "step_frame/ui/file_dialogs.h"
#include "step_frame/ui/step_ui.h"
#include "wizard/data_sets.h"

namespace varmodata {

namespace fs = std::filesystem;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// What the steps say of the background picture at `picture` when they cannot
// read it (read here as they read it); nothing when it is read.
std::optional<std::string> PictureRefusal(const fs::path& picture) {
  try {
    platform::DrawingSurface probe;
    probe.LoadPicture(picture);
  } catch (const platform::FileError& e) {
    return step_ui::PictureRefusal(platform::ExceptionText(e));
  }
  return std::nullopt;
}

}  // namespace

void Form1::Menu_File_AutoRun1_Click() { Command8_Click(); }
void Form1::Menu_File_AutoRun2_Click() { Command7_Click(); }

void Form1::Command8_Click() {
  store_.StatusFilePath.clear();
  store_.StateFolder.clear();
  services_.prompter.MsgBox(
      "　建物座標抽出プログラムを使用して必要なデータを作成します。\r\n\r\n"
      "　保存するデータの名前を指定してから、\r\n"
      "　データを保存するフォルダを選択して下さい。\r\n\r\n"
      "　建物座標抽出プログラムについては、\r\n"
      " 「建物座標抽出プログラム取説.txt」を参照して下さい。",
      MsgButtons::OK, MsgIcon::Information, "次へ");
  AutoCreationMode = wizard::AutoCreationMode::ExtractionTool;
  view_.frame3 = true;
  Present();
  Frame3->raise();
}

bool Form1::ChooseAndOpenDataSet() {
  store_.StatusFilePath.clear();
  store_.StateFolder.clear();
  services_.prompter.MsgBox(
      "　使用するデータフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n　選択して下さい。　", MsgButtons::OK,
      MsgIcon::Information, "次へ");
  if (varmodata::step_ui::ChooseDataFile(store_, services_.dialogs, -1, services_.programFolder.Path()) !=
          varmodata::step_ui::DialogOutcome::Chosen ||
      store_.StatusFilePath.empty()) {
    return false;
  }
  const wizard::DataSetOpening opened = wizard::OpenDataSet(store_, store_.StatusFilePath);
  platform::Tell(services_.prompter, opened.notes);
  if (opened.problem) {
    Warn(*opened.problem);
    return false;
  }
  return true;
}

void Form1::Command7_Click() {
  if (!ChooseAndOpenDataSet()) return;
  source_ =
      wizard::AutoCreationSource{store_.StatusFilePath, store_.StateFolder, store_.ImageType, store_.PixelsPerMetre};
  services_.prompter.MsgBox("　保存するデータの名前を指定してから、\r\n　データを保存するフォルダを選択して下さい。",
                            MsgButtons::OK, MsgIcon::Information, "次へ");
  AutoCreationMode = wizard::AutoCreationMode::ExistingOutlines;
  view_.frame3 = true;
  Present();
  Frame3->raise();
}

void Form1::Command10_Click() {
  view_.frame3 = false;
  AutoCreationMode = wizard::AutoCreationMode::None;
  Present();
}

bool Form1::CheckFailed(wizard::AutoCheck check) {
  if (check == wizard::AutoCheck::Ok) return false;
  Warn(std::string(wizard::kAutoCheckMessage), wizard::AutoCheckTitle(check));
  store_.StatusFilePath.clear();
  store_.StateFolder.clear();
  return true;
}

void Form1::Command9_Click() {
  if (Text2->text().isEmpty() || AutoCreationMode == wizard::AutoCreationMode::None) return;
  std::string name = wizard::TrimBlanks(Text2->text().toStdString());
  if (name.empty()) return;
  switch (wizard::CheckTypedDataName(name)) {
    case wizard::NameProblem::ForbiddenCharacter:
      Warn("　 \\ / : * ? < > |   は使えません！名前を入力し直して下さい。　");
      return;
    case wizard::NameProblem::NotAFolderName:
      Warn(
          "このデータ名はフォルダ名に使えません！名前を入力し直して下さい。\r\n"
          "「.」だけの名前、空白や「.」で終わる名前、\" や制御文字を含む名前は使えません。");
      return;
    case wizard::NameProblem::None:
      break;
  }
  const wizard::AutoCreationMode mode = AutoCreationMode;
  const wizard::AutoCreationSource source = source_;
  const std::int32_t meshWidth = Combo1->currentText().toInt();

  store_.StatusFilePath.clear();
  store_.StateFolder.clear();
  if (!varmodata::step_ui::ChooseSaveFolder(store_, services_.dialogs) || store_.StateFolder.empty()) return;
  const fs::path picked = store_.StateFolder;
  name = wizard::FreeDataName(picked, name);
  const fs::path dataNameFolder = picked / fs::path(name);
  // A picture the steps refuse would stop the replay at its first step: like
  // step 2, the creation makes nothing then. The source's picture is read
  // before anything is copied, the extraction program's before the status
  // file is written for the replay.
  if (mode == wizard::AutoCreationMode::ExistingOutlines && RefusesPicture(wizard::SourceBackground(source))) return;
  try {
    fs::create_directories(dataNameFolder);
  } catch (const std::exception& e) {
    store_.StateFolder.clear();
    Warn(std::string("データフォルダを作成できません！\r\n") + platform::ExceptionText(e));
    return;
  }
  store_.BaseFolder = picked;
  store_.DataName = name;
  store_.StateName = std::string(common::StateKind::Initial);
  store_.StateFolder = dataNameFolder;

  if (mode == wizard::AutoCreationMode::ExtractionTool) {
    services_.prompter.MsgBox(
        "データ作成範囲が確定したら、\r\n「データフォルダとして建物データ保存(2px/m)」を押して下さい。\r\n"
        "　作成が完了したら建物座標抽出プログラムを終了して下さい。　",
        MsgButtons::OK, MsgIcon::Information, "次へ");
    // While the program runs the window is kept painted but takes no command,
    // so no second creation can start inside the wait.
    view_.waiting = true;
    Present();
    struct Resume {
      Form1& form;
      ~Resume() {
        form.view_.waiting = false;
        form.Present();
      }
    } resume{*this};
    try {
      // The folder is handed over as one argument, never through a command line.
      const std::int64_t id = services_.processes.Start(ExtractionToolPath, {platform::PathText(dataNameFolder)});
      services_.processes.Wait(id);
    } catch (const platform::ProcessError& e) {
      store_.StatusFilePath.clear();
      store_.StateFolder.clear();
      Warn(std::string("建物座標抽出プログラムを実行できません！\r\n") + platform::ExceptionText(e));
      return;
    }
  } else {
    wizard::AutoCheck copied = wizard::AutoCheck::SourceMissing;
    try {
      copied = wizard::CopySourceInitialState(source, dataNameFolder);
    } catch (const std::exception& e) {
      store_.StatusFilePath.clear();
      store_.StateFolder.clear();
      Warn(std::string("データをコピーできません！\r\n") + platform::ExceptionText(e));
      return;
    }
    if (CheckFailed(copied)) return;
  }
  view_.frame3 = false;
  Present();
  if (CheckFailed(wizard::CheckNewInitialState(store_, dataNameFolder, mode, &source))) return;
  if (RefusesPicture(store_.BackgroundPath)) return;
  try {
    wizard::PrepareReplay(store_, meshWidth);
  } catch (const std::exception& e) {
    store_.StatusFilePath.clear();
    store_.StateFolder.clear();
    Warn(std::string("データ作成状況.csv を書き込めません！\r\n") + platform::ExceptionText(e));
    return;
  }
  store_.AutoCreationFlag = store::kTrue;
  host_.RestartStartScreen();
}

bool Form1::RefusesPicture(const fs::path& picture) {
  std::error_code ec;
  if (picture.empty() || !fs::is_regular_file(picture, ec)) return false;  // the checks tell of a missing one
  const std::optional<std::string> refusal = PictureRefusal(picture);
  if (!refusal) return false;
  store_.StatusFilePath.clear();
  store_.StateFolder.clear();
  Warn(*refusal);
  return true;
}

// The replay's progress text goes before the box that says how it ended.
void Form1::HideProgress() {
  view_.label10 = false;
  Present();
}

bool Form1::RunReplay() {
  // No table of an earlier data set may reach the new one.
  store::ClearDataTables(store_);
  platform::SilentPrompter silent;
  const platform::Services quiet{
      silent, services_.dialogs, services_.processes, services_.programFolder, services_.navigator, services_.yield};
  for (const wizard::ReplayStep& step : wizard::ReplaySteps()) {
    view_.status = std::string(step.label);
    Present();
    services_.Yield();
    std::string failure;
    try {
      if (!host_.ReplayStep(step.step, quiet)) {
        failure = wizard::StepNotReplayable(step);
      } else if (auto missing = wizard::MissingStepFile(store_.StateFolder, step)) {
        failure = wizard::MissingFileMessage(step, *missing);
      }
    } catch (const platform::UnattendedPrompt& e) {
      failure = wizard::StepMessageStopped(step, e.Text());
    } catch (const std::exception& e) {
      failure = wizard::StepFailureStopped(step, platform::ExceptionText(e));
    }
    if (!failure.empty()) {
      HideProgress();
      Warn(failure);
      platform::OfferNewKeyAfterFailedSave(services_.prompter);
      return false;
    }
  }
  std::error_code ec;
  const bool simulator = fs::is_regular_file(SimulatorPath, ec);
  HideProgress();
  services_.prompter.MsgBox(wizard::ReplayDoneMessage(simulator), MsgButtons::OK, MsgIcon::Information, "次へ");
  view_.label12 = simulator;
  return true;
}

void Form1::Command11_Click() {
  std::error_code ec;
  if (!fs::is_regular_file(SimulatorPath, ec)) return;
  try {
    // The status file's path is the simulator's one argument, blanks and all.
    services_.processes.StartDetached(SimulatorPath, {platform::PathText(store_.StatusFilePath)});
  } catch (const platform::ProcessError& e) {
    Warn(std::string("火災シミュレーションプログラムを起動できません！\r\n") + platform::ExceptionText(e));
    return;
  }
  services_.processes.RaiseWindowWithPrefix(std::string(wizard::kSimulatorCaptionPrefix));
}

void Form1::Command12_Click() {
  if (!ChooseAndOpenDataSet()) return;
  try {
    store::RecordSteps(store_, 8, 8);
  } catch (const std::exception& e) {
    Warn(std::string("データ作成状況.csv を書き込めません！\r\n") + platform::ExceptionText(e));
    return;
  }
  host_.RestartStartScreen();
}

}  // namespace varmodata
