// The net's files as a set in their folder: the reading of the two files
// within the folder's opening (its interrupted saves finished first).
#include <filesystem>
#include <string>
#include <utility>

#include "petri/net_files.h"
#include "platform/files/files.h"
#include "store/data_files.h"
#include "store/opening.h"

namespace petri {

namespace fs = std::filesystem;

namespace {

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

platform::OpeningNotes ReadNetFiles(store::PetriNet& net, const fs::path& stem) {
  // The two files are read as one set: never half-saved by another program.
  store::OpenedRead opened = store::OpenAndRead(
      NetFolder(stem), [&] { ReadHeldNetFiles(net, stem); }, store::OpeningScope::FolderAlone);
  // The refusal is the folder's, not a file's (a save under way or left in
  // it, the key), and its text names the folder.
  if (opened.busy) throw store::DataFileError::Worded(NetFolder(stem), *opened.busy);
  return std::move(opened.notes);
}

SavedNetFiles ReadSavedNetFiles(store::PetriNet& net, const fs::path& stem) {
  // The recovery comes first: it may put the files of an interrupted save in
  // place, also of the very first save of a net, which left none yet.
  SavedNetFiles saved;
  store::OpenedRead opened = store::OpenAndRead(
      NetFolder(stem),
      [&] {
        saved.read = NetSaved(stem);
        if (saved.read) ReadHeldNetFiles(net, stem);
      },
      store::OpeningScope::FolderAlone);
  saved.notes = std::move(opened.notes);
  if (opened.busy && NetSaved(stem)) throw store::DataFileError::Worded(NetFolder(stem), *opened.busy);
  return saved;
}

}  // namespace petri
