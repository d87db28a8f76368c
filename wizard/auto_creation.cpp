/*
 * Checks and prepares the automatic creation of a data set, then supplies the fixed plan and
 * messages for replaying wizard steps 3 to 6. In mode 4, CopySourceInitialState first copies the
 * source's status file, building outlines and background into the new data set's initial-state
 * folder. In either mode, CheckNewInitialState then verifies that folder and points the store at
 * it, and PrepareReplay records the step numbers. The caller walks ReplaySteps in order, calls
 * MissingStepFile after each step, and builds its stop or completion text from the message
 * functions; every stop message starts with one shared line.
 */
#include "wizard/auto_creation.h"

#include <system_error>

#include "common/codes.h"
#include "platform/files/files.h"
#include "store/data_files.h"
#include "wizard/data_sets.h"

namespace wizard {

namespace fs = std::filesystem;

namespace {

// Name of the initial-state folder; a mode-3 status file must carry it as its state name, and the
// store's StateName is set from it.
constexpr std::string_view kInitialState = "初期状態";

using platform::Child;
using platform::Exists;
using platform::IsFile;

// The stem is joined directly to the image type, which carries its own dot, with no check here;
// callers pass the type through IsSafeImageType first.
std::string Background(std::string_view imageType) {
  return std::string(store::kBackgroundStem) + std::string(imageType);
}

}  // namespace

// Ok leaves the switch and gets the empty title, and so does any value outside the enum.
std::string AutoCheckTitle(AutoCheck check) {
  switch (check) {
    case AutoCheck::SourceMissing:
      return "確認0";
    case AutoCheck::InitialStateMissing:
      return "確認1";
    case AutoCheck::BackgroundMissing:
      return "確認2";
    case AutoCheck::Ok:
      break;
  }
  return {};
}

// Names are probed by existence only, file or folder alike; the counter starts at 1, so with
// "Data" and "Data1" taken the result is "Data2".
std::string FreeDataName(const fs::path& folder, const std::string& name) {
  if (!Exists(Child(folder, name))) return name;
  for (int i = 1;; ++i) {
    std::string candidate = name + std::to_string(i);
    if (!Exists(Child(folder, candidate))) return candidate;
  }
}

// A type refused by IsSafeImageType gives an empty path, which CopySourceInitialState treats as a
// missing background.
fs::path SourceBackground(const AutoCreationSource& source) {
  if (!store::IsSafeImageType(source.ImageType)) return {};
  return Child(source.StateFolder, Background(source.ImageType));
}

AutoCheck CopySourceInitialState(const AutoCreationSource& source, const fs::path& dataNameFolder) {
  // All three source files are checked before the target folder is made, so a missing one leaves
  // the new data set untouched.
  const fs::path background = SourceBackground(source);
  const fs::path outlines = store::DataFilePath(source.StateFolder, common::DataFileCode::File_Buildings);
  if (background.empty() || !IsFile(source.StatusFile) || !IsFile(background) || !IsFile(outlines)) {
    return AutoCheck::SourceMissing;
  }
  const fs::path target = Child(dataNameFolder, kInitialState);
  // Folder creation and each copy may throw, so a failure partway leaves the files copied so far
  // in place.
  fs::create_directories(target);
  CopyFileReplacing(source.StatusFile, Child(target, common::kStatusFileName));
  CopyFileReplacing(outlines, store::DataFilePath(target, common::DataFileCode::File_Buildings));
  // The background keeps the same stem and type, which is the name CheckNewInitialState later
  // looks for in the new state.
  CopyFileReplacing(background, Child(target, Background(source.ImageType)));
  return AutoCheck::Ok;
}

AutoCheck CheckNewInitialState(store::DataStore& store, const fs::path& dataNameFolder, AutoCreationMode mode,
                               const AutoCreationSource* source) {
  // Only the outlines and the status file can be checked now; the background waits for the image
  // type, whose origin depends on the mode.
  const fs::path stateFolder = Child(dataNameFolder, kInitialState);
  const fs::path statusFile = Child(stateFolder, common::kStatusFileName);
  if (!IsFile(store::DataFilePath(stateFolder, common::DataFileCode::File_Buildings)) || !IsFile(statusFile))
    return AutoCheck::InitialStateMissing;

  const std::string dataName = dataNameFolder.filename().string();
  std::string imageType;
  std::int16_t pixelsPerMetre = 0;
  if (mode == AutoCreationMode::ExtractionTool) {
    // Read into a scratch store: the status file comes from another program,
    // and nothing of it is taken unless it names this very data set.
    store::DataStore scratch;
    scratch.StatusFilePath = statusFile;
    try {
      // Any exception from the read, not only a data-file error, is reported as a missing initial
      // state.
      store::ReadDataFile(scratch, common::DataFileCode::File_Status);
    } catch (const std::exception&) {
      return AutoCheck::InitialStateMissing;
    }
    // The data name must equal the folder's own name: a folder .../Town1 needs a status file
    // naming Town1.
    if (scratch.DataName != dataName || scratch.StateName != kInitialState) return AutoCheck::InitialStateMissing;
    imageType = scratch.ImageType;
    pixelsPerMetre = scratch.PixelsPerMetre;
  } else if (source != nullptr) {
    imageType = source->ImageType;
    pixelsPerMetre = source->PixelsPerMetre;
  }
  if (!store::IsSafeImageType(imageType) || !IsFile(Child(stateFolder, Background(imageType)))) {
    return AutoCheck::BackgroundMissing;
  }

  // The store is written only after every check has passed, so a failed check leaves it as it was.
  store.BaseFolder = dataNameFolder.parent_path();
  store.DataName = dataName;
  store.StateName = std::string(kInitialState);
  store.StateFolder = stateFolder;
  store.StatusFilePath = statusFile;
  store.ImageType = imageType;
  store.PixelsPerMetre = pixelsPerMetre;
  store.BackgroundPath = Child(stateFolder, Background(imageType));
  return AutoCheck::Ok;
}

// The mesh width is stored before store::RecordSteps receives the whole store.
void PrepareReplay(store::DataStore& store, std::int32_t meshWidth) {
  store.AutoCreationMeshWidth = meshWidth;
  store::RecordSteps(store, 3, 3);
}

// Built once on the first call and kept for the program's life, so callers may hold references
// into it.
const std::vector<ReplayStep>& ReplaySteps() {
  using enum common::DataFileCode;
  // Step 5 lists the mesh properties again, so that file must still exist after step 5 as well as
  // after step 4.
  static const std::vector<ReplayStep> steps = {
      {3,
       "データを作成しています！　しばらくお待ちください。　　　　　（Step 1 / 4 実行中)",
       {File_Status, File_Buildings}},
      {4,
       "データを作成しています！　しばらくお待ちください。　　　　　（Step 2 / 4 実行中)",
       {File_MeshLayout, File_MeshProperties}},
      {5,
       "データを作成しています！　しばらくお待ちください。　　　　　（Step 3 / 4 実行中)",
       {File_Blocks, File_MeshBlocks, File_MeshProperties}},
      {6, "データを作成しています！　しばらくお待ちください。　　　　　（Step 4 / 4 実行中)", {File_BlockLinks}},
  };
  return steps;
}

// Files are tried in list order and only the first absent one is named; step 4 with both files
// missing reports the mesh layout file.
std::optional<std::string> MissingStepFile(const fs::path& stateFolder, const ReplayStep& step) {
  for (const common::DataFileCode code : step.files) {
    if (!IsFile(store::DataFilePath(stateFolder, code))) return std::string(common::DataFileName(code));
  }
  return std::nullopt;
}

namespace {

// The first line of every message that stops the replay.
constexpr std::string_view kReplayStopped = "データの自動作成を中止しました。\r\n";

// Step 5 gives "Step5", with no blank between.
std::string StepText(const ReplayStep& step) { return "Step" + std::to_string(step.step); }

}  // namespace

std::string MissingFileMessage(const ReplayStep& step, const std::string& file) {
  return std::string(kReplayStopped) + StepText(step) + " で " + file + " が作成されませんでした。";
}

// Every stop message is the shared first line, the step text, then the reason; a box's text is
// appended unchanged after an empty line.
std::string StepMessageStopped(const ReplayStep& step, const std::string& boxText) {
  return std::string(kReplayStopped) + StepText(step) + " で次のメッセージが出されました。\r\n\r\n" + boxText;
}

std::string StepFailureStopped(const ReplayStep& step, const std::string& why) {
  return std::string(kReplayStopped) + StepText(step) + " を続けられませんでした。\r\n" + why;
}

std::string StepNotReplayable(const ReplayStep& step) {
  return std::string(kReplayStopped) + StepText(step) + " は、このプログラムではまだ自動作成できません。";
}

// The lines about the simulation button are added only when the simulator is present.
std::string ReplayDoneMessage(bool simulatorPresent) {
  std::string text = "データ自動作成が完了しました！";
  if (simulatorPresent) {
    text +=
        "\r\n\r\n作成したデータで火災シミュレーションを実行する場合には\r\n"
        "「作成したデータで火災シミュレーションを実行する」ボタン\r\nを押して下さい。";
  }
  return text;
}

// Both are bare names inside the program folder, with no extension appended.
fs::path ExtractionToolPath(const fs::path& programFolder) { return programFolder / "Tessaro"; }
fs::path SimulatorPath(const fs::path& programFolder) { return programFolder / "Varmo"; }

}  // namespace wizard
