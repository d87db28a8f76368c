// The net's files as a set in their folder: the hold of the folder while
// they are read (its interrupted saves finished first), and the reading of
// the two files.
#include <chrono>
#include <filesystem>
#include <string>

#include "petri/net_files.h"
#include "platform/file_set.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "step_frame/step_opening.h"
#include "store/data_files.h"
#include "store/opening.h"
#include "store/set_rules.h"

namespace petri {

namespace fs = std::filesystem;

namespace {

const char* const kSavingElsewhere =
    "他のプログラムが保存しているため、読み込めません。保存が終わってから、もう一度開いて下さい。";

// The folder of a net's files.
fs::path NetFolder(const fs::path& stem) { return stem.parent_path().empty() ? fs::path(".") : stem.parent_path(); }

// Reads the two files of the stem, its folder held.
void ReadHeldNetFiles(store::PetriNet& net, const fs::path& stem) {
  const fs::path sdataPath = ResolveSuffix(stem, ".Sdata");
  const fs::path ndataPath = ResolveSuffix(stem, ".Ndata");
  std::string sdata, ndata;
  try {
    sdata = platform::ReadWholeFile(sdataPath);
  } catch (const platform::FileError&) {
    throw store::DataFileError(sdataPath, "ファイルを読み込めません。");
  }
  try {
    ndata = platform::ReadWholeFile(ndataPath);
  } catch (const platform::FileError&) {
    throw store::DataFileError(ndataPath, "ファイルを読み込めません。");
  }
  ParseNet(net, sdata, sdataPath, ndata, ndataPath);
}

// Both files of a saved net lie there.
bool NetSaved(const fs::path& stem) {
  std::error_code ec;
  return fs::is_regular_file(WithSuffix(stem, ".Sdata"), ec) && fs::is_regular_file(WithSuffix(stem, ".Ndata"), ec);
}

}  // namespace

NetFolderHold::NetFolderHold(const fs::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + platform::FolderLock::Wait();
  // As an opening of a state (store::Opening): said to wait until held, and
  // recovered again when a save left a set between the recovery and the hold.
  const platform::WaitingReader waiting(folder);
  while (true) {
    const platform::FileSet::Recovery recovery = platform::FileSet::Recover(folder, store::StateFolderRule(), deadline);
    if (!recovery.whole) {
      busy_ = recovery.busy && !recovery.key ? kSavingElsewhere : store::RefusalText(folder, recovery);
      return;
    }
    // The two files are read as one set: never half-saved by another program.
    lock_ = platform::FolderLock(folder, platform::FolderAccess::Shared, deadline);
    if (!lock_.Held()) {
      busy_ = kSavingElsewhere;
      return;
    }
    if (!platform::FileSet::AppearedSince(folder, recovery)) return;
    lock_.Release();
    if (std::chrono::steady_clock::now() >= deadline) {
      busy_ = kSavingElsewhere;
      return;
    }
  }
}

void ReadNetFiles(store::PetriNet& net, const fs::path& stem) {
  const step_frame::OpeningNotes notes =
      step_frame::OpenStepFiles<NetFolderHold>(NetFolder(stem), [&] { ReadHeldNetFiles(net, stem); });
  // The refusal is the folder's, not a file's (a save left in it, the key).
  if (notes.busy) throw store::DataFileError(NetFolder(stem), *notes.busy);
}

bool ReadSavedNetFiles(store::PetriNet& net, const fs::path& stem) {
  // The recovery comes first: it may put the files of an interrupted save in
  // place, also of the very first save of a net, which left none yet.
  bool saved = false;
  const step_frame::OpeningNotes notes = step_frame::OpenStepFiles<NetFolderHold>(NetFolder(stem), [&] {
    saved = NetSaved(stem);
    if (saved) ReadHeldNetFiles(net, stem);
  });
  if (!notes.busy) return saved;
  if (!NetSaved(stem)) return false;
  throw store::DataFileError(NetFolder(stem), *notes.busy);
}

}  // namespace petri
