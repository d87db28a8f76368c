/*
 * Maps a dialog kind number to a filter and a pointer to the DataStore field that receives the
 * path, shows the open-file dialog, and writes the result through that member pointer; the folder
 * picker stores its choice in StateFolder.
 */
#include "step_frame/ui/file_dialogs.h"

#include <stdexcept>

namespace varmodata::step_ui {

namespace {

struct Kind {
  std::string_view filter;
  // ChooseDataFile assigns through this member pointer, so one path serves every kind.
  std::filesystem::path store::DataStore::*target;
};

bool KindOf(int kind, Kind& out) {
  switch (kind) {
    case -1:
    case 1:
      out = {kStatusFilter, &store::DataStore::StatusFilePath};
      return true;
    case 2:
    case 4:
      out = {kStatusFilter, &store::DataStore::ChosenFilePath};
      return true;
    case 3:
      out = {kPictureFilter, &store::DataStore::BackgroundPath};
      return true;
    case 5:
      out = {kOutlineFilter, &store::DataStore::ChosenFilePath};
      return true;
    case 6:
      out = {kPetriNetFilter, &store::DataStore::ExistingNetPath};
      return true;
    default:
      return false;
  }
}

}  // namespace

DialogOutcome ChooseDataFile(store::DataStore& store, platform::FileDialogs& dialogs, int kind,
                             const std::filesystem::path& programFolder) {
  Kind k;
  // An unknown kind returns before any dialog opens and before AutoCreationFlag is touched.
  if (!KindOf(kind, k)) return DialogOutcome::NotShown;
  platform::OpenFileRequest request;
  request.filter = std::string(k.filter);
  request.initialFolder = programFolder;
  request.fileMustExist = true;
  std::optional<std::filesystem::path> chosen;
  try {
    chosen = dialogs.OpenFile(request);
  } catch (const std::runtime_error&) {
    chosen.reset();  // a dialog that fails counts as cancelled
  }
  // An empty path counts as a cancel as well, so the target field is never set to an empty path
  // here.
  if (!chosen || chosen->empty()) {
    store.AutoCreationFlag = store::kFalse;
    return DialogOutcome::Cancelled;
  }
  store.*k.target = *chosen;
  return DialogOutcome::Chosen;
}

bool ChooseSaveFolder(store::DataStore& store, platform::FileDialogs& dialogs) {
  std::optional<std::filesystem::path> folder = dialogs.PickFolder(std::string(kSaveFolderTitle), {});
  if (!folder || folder->empty()) return false;
  store.StateFolder = *folder;
  return true;
}

}  // namespace varmodata::step_ui
