/*
 * Both functions ignore their arguments: ChooseDataFile returns DialogOutcome::NotShown and
 * ChooseSaveFolder returns false, without showing anything.
 */
#include "store/file_dialogs.h"

namespace store {

DialogOutcome ChooseDataFile(DataStore&, platform::FileDialogs&, int, const std::filesystem::path&) {
  return DialogOutcome::NotShown;
}
bool ChooseSaveFolder(DataStore&, platform::FileDialogs&) { return false; }

}  // namespace store
