/*
 * Locates, opens and creates data sets on disk. Each data set is a data-name folder under a base
 * folder, holding state folders that each carry a status file. ScanDataFolders lists the states of
 * existing data sets, and OpenDataSet accepts a status file only when the names it holds match its
 * folders. PlaceInitialState and CreateInitialState decide where a new initial state goes and
 * point the store at it, while ExamineVariantSource and MakeVariantState derive another state from
 * an initial state. The store's folder and name fields are set together or cleared together by
 * ClearProjectFields, and the start screen's questions follow the same Ask/Answer pairing.
 */
#include "wizard/data_sets.h"

#include <optional>
#include <system_error>
#include <utility>

#include "common/codes.h"
#include "platform/files/files.h"
#include "store/data_files.h"
#include "store/opening.h"
#include "store/table_files.h"

namespace wizard {

namespace fs = std::filesystem;

namespace {

using platform::Child;
using platform::Exists;
using platform::IsFile;

// Absolute and without "." and ".." parts, so folder names can be compared.
fs::path Normal(const fs::path& path) {
  // When absolute fails, the path is kept as given; lexically_normal works on text alone, so links
  // are not followed. "C:/a/b/" becomes "C:/a/b", while a root "C:/" keeps its separator.
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) abs = path;
  fs::path normal = abs.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();  // drop a trailing separator
  }
  return normal;
}

bool IsBlank(std::string_view text, std::size_t& length) {
  // Half-width blank, or the full-width blank U+3000 (E3 80 80).
  if (!text.empty() && text[0] == ' ') {
    // On a match, `length` gives the bytes to skip; on no match it is left alone, and
    // CheckTypedDataName has set it to 1 beforehand.
    length = 1;
    return true;
  }
  if (text.substr(0, 3) == "\xE3\x80\x80") {
    length = 3;
    return true;
  }
  return false;
}

bool EndsWithBlank(std::string_view text) {
  // Both kinds of blank are tested because TrimBlanks removes only half-width ones, so a trailing
  // full-width blank reaches this test.
  return (!text.empty() && text.back() == ' ') || (text.size() >= 3 && text.substr(text.size() - 3) == "\xE3\x80\x80");
}

}  // namespace

// Only the status path, folders and names are cleared; tables, picture, scale and step numbers are
// left.
void ClearProjectFields(store::DataStore& store) {
  store.StatusFilePath.clear();
  store.StateFolder.clear();
  store.BaseFolder.clear();
  store.DataName.clear();
  store.StateName.clear();
}

void ScanDataFolders(const fs::path& folder, std::vector<std::string>& list) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // Errors are swallowed: an unreadable folder adds nothing, and an error while stepping ends the
  // scan with what was found so far. The list is appended to, never cleared.
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code typeEc;
    if (!it->is_directory(typeEc)) continue;
    const fs::path& dataName = it->path();
    auto stateWithStatus = [&](std::string_view state) {
      fs::path stateFolder = Child(dataName, state);
      return IsFile(Child(stateFolder, common::kStatusFileName)) ? std::optional<fs::path>(stateFolder) : std::nullopt;
    };
    auto initial = stateWithStatus(common::StateKind::Initial);
    // A data set enters only through its initial state; its cleared and fire-proofed states follow
    // in that order, so a folder holding only a cleared state adds nothing.
    if (!initial) continue;
    list.push_back(initial->string());
    if (auto cleared = stateWithStatus(common::StateKind::Cleared)) list.push_back(cleared->string());
    if (auto fireProofed = stateWithStatus(common::StateKind::FireProofed)) list.push_back(fireProofed->string());
  }
}

std::string OtherDataCaption(const std::string& entry, const fs::path& programFolder) {
  // Entries inside <programFolder>/Data are shown relative to it, such as Town1/<state>; an entry
  // outside it, or one that cannot be made relative, is shown in full.
  fs::path relative = fs::path(entry).lexically_relative(programFolder / "Data");
  if (relative.empty() || relative.begin()->string() == "..") return entry;
  return relative.string();
}

DataSetOpening OpenDataSet(store::DataStore& store, const fs::path& statusFile) {
  // The tables are cleared before anything is read, so a failed open leaves an empty store with no
  // project fields either.
  store::ClearDataTables(store);
  fs::path path = Normal(statusFile);
  store.StatusFilePath = path;
  // Saves of the state folder and rebuilds in the data set's folder that were
  // interrupted are finished (or undone) first.
  DataSetOpening result;
  std::optional<std::string> unread;
  // The read runs inside store::OpenAndRead; only a DataFileError is caught and kept as `unread`,
  // and any other exception passes out.
  store::OpenedRead opened = store::OpenAndRead(path.parent_path(), [&] {
    try {
      store::ReadDataFile(store, common::DataFileCode::File_Status);
    } catch (const store::DataFileError& e) {
      unread = std::string("データ作成状況ファイルを読み込めません！\r\n") + platform::ExceptionText(e);
    }
  });
  result.notes = std::move(opened.notes);
  // A busy folder is reported ahead of an unreadable file, and the notes from opening are returned
  // in either case.
  if (opened.busy || unread) {
    ClearProjectFields(store);
    result.problem = opened.busy ? std::move(opened.busy) : std::move(unread);
    return result;
  }
  fs::path stateFolder = path.parent_path();
  fs::path dataNameFolder = stateFolder.parent_path();
  // Names are compared exactly as they stand. A status file in a root's immediate child folder is
  // refused, because its data-name folder would be the root itself.
  if (stateFolder.filename().string() != store.StateName || dataNameFolder.filename().string() != store.DataName ||
      dataNameFolder == dataNameFolder.root_path()) {
    // Copied or renamed folders: either name may be set right, the folders'
    // (by hand) or the file's (the simulator offers to rewrite it).
    std::string message = "データ作成状況ファイルのデータ名「" + store.DataName + "」・状態名「" + store.StateName +
                          "」が、ファイルのあるフォルダの名前と一致しないため、開けません！\r\n"
                          "フォルダの名前を「" +
                          store.DataName + "」と「" + store.StateName +
                          "」に戻してから、もう一度開いて下さい。"
                          "今のフォルダの名前のまま使うときは、このファイルを火災シミュレーションプログラムで開くと、"
                          "ファイルの名前をフォルダの名前に書き換えられます。\r\n"
                          "ファイルパス:\r\n" +
                          platform::PathText(path);
    ClearProjectFields(store);
    result.problem = std::move(message);
    return result;
  }
  // DataName and StateName already came from the file and match the folders, so only the folders
  // remain to be set.
  store.StateFolder = stateFolder;
  store.BaseFolder = dataNameFolder.parent_path();
  return result;
}

std::string NextSampleName(const fs::path& baseFolder) {
  // The first SampleN from 1 that names no existing file or folder.
  for (int n = 1;; ++n) {
    std::string name = "Sample" + std::to_string(n);
    if (!Exists(Child(baseFolder, name))) return name;
  }
}

// Only half-width blanks are trimmed: "  a b  " gives "a b", and a text of blanks alone gives an
// empty string.
std::string TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

NameProblem CheckTypedDataName(std::string_view name) {
  // The tests run in a fixed order, so a name with a forbidden character and any other fault
  // reports ForbiddenCharacter.
  if (name.find_first_of("\\/:*?<>|") != std::string_view::npos) return NameProblem::ForbiddenCharacter;
  if (name.empty()) return NameProblem::NotAFolderName;
  bool onlyDotsAndBlanks = true;
  // Walks by whole characters: a full-width blank advances three bytes and anything else one, so a
  // name such as ". ." made only of dots and blanks is refused.
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = 1;
    if (name[i] == '.') {
    } else if (IsBlank(name.substr(i), length)) {
    } else {
      onlyDotsAndBlanks = false;
    }
    i += length;
  }
  if (onlyDotsAndBlanks) return NameProblem::NotAFolderName;
  if (name.find('"') != std::string_view::npos) return NameProblem::NotAFolderName;
  // Only trailing dots and blanks are refused; a leading blank passes this test.
  if (name.back() == '.' || EndsWithBlank(name)) return NameProblem::NotAFolderName;
  if (!store::IsSafeFolderName(name)) return NameProblem::NotAFolderName;  // control characters, Shift_JIS
  return NameProblem::None;
}

std::optional<InitialStatePlace> PlaceInitialState(const fs::path& pickedFolder, const std::string& typedName) {
  fs::path picked = Normal(pickedFolder);
  InitialStatePlace place;
  // A typed name is checked and placed under the picked folder. With no typed name, the picked
  // folder is the data-name folder itself, so picking .../Base/Town1 gives BaseFolder .../Base and
  // DataName Town1.
  if (!typedName.empty()) {
    if (CheckTypedDataName(typedName) != NameProblem::None) return std::nullopt;
    place.BaseFolder = picked;
    place.DataName = typedName;
  } else {
    if (picked == picked.root_path() || !picked.has_filename()) return std::nullopt;
    place.DataName = picked.filename().string();
    place.BaseFolder = picked.parent_path();
    if (!store::IsSafeFolderName(place.DataName)) return std::nullopt;
  }
  place.StateFolder = Child(Child(place.BaseFolder, place.DataName), common::StateKind::Initial);
  // The state folder must lie inside (or be) the picked folder's data-name folder.
  fs::path relative = place.StateFolder.lexically_relative(picked);
  if (relative.empty() || relative.begin()->string() == "..") return std::nullopt;
  return place;
}

void CreateInitialState(store::DataStore& store, const fs::path& baseFolder, const std::string& dataName,
                        std::string_view stateName) {
  fs::path stateFolder = Child(Child(baseFolder, dataName), stateName);
  // The folders missing now, innermost first: made to try the place, then
  // taken away again.
  std::vector<fs::path> missing;
  std::error_code ec;
  // Walks up from the state folder, collecting each missing folder; the self-parent test stops at
  // a root. With only Base existing, the list is Base/Town1/<state> then Base/Town1, removed in
  // that order so each is empty when its turn comes.
  for (fs::path folder = stateFolder; !folder.empty() && !fs::exists(folder, ec); folder = folder.parent_path()) {
    missing.push_back(folder);
    if (folder == folder.parent_path()) break;
  }
  // The folders are made only to prove they can be; this throws on failure before any store field
  // is set, leaving the store unchanged.
  fs::create_directories(stateFolder);
  for (const fs::path& folder : missing) fs::remove(folder, ec);  // an empty folder only; one in use stays
  store.BaseFolder = baseFolder;
  store.DataName = dataName;
  store.StateName = std::string(stateName);
  store.StateFolder = stateFolder;
  store.StatusFilePath = Child(stateFolder, common::kStatusFileName);
  // Step 2 with no image type and a zero scale, so StatusUnsaved holds until the picture and scale
  // are saved.
  store.CurrentStep = 2;
  store.FurthestStep = 2;
  store.ImageType.clear();
  store.PixelsPerMetre = 0;
}

// True while no picture type or no positive scale has been recorded.
bool StatusUnsaved(const store::DataStore& store) { return store.ImageType.empty() || store.PixelsPerMetre <= 0; }

VariantCheck ExamineVariantSource(const fs::path& chosenStatusFile) {
  VariantCheck check;
  fs::path path = Normal(chosenStatusFile);
  fs::path initialFolder = path.parent_path();
  // The file must be the status file of an initial-state folder whose data-name folder is not a
  // root.
  if (path.filename().string() != common::kStatusFileName ||
      initialFolder.filename().string() != common::StateKind::Initial ||
      initialFolder.parent_path() == initialFolder.parent_path().root_path()) {
    check.error = "　『初期状態』フォルダ内の データ作成状況.csv ファイルを選択して下さい！　";
    return check;
  }
  VariantSource source;
  source.DataNameFolder = initialFolder.parent_path();
  try {
    source.Status = store::ReadStatusFile(path);
  } catch (const store::DataFileError& e) {
    check.error = std::string("データ作成状況ファイルを読み込めません！\r\n") + platform::ExceptionText(e);
    return check;
  }
  // The data name comes from the folder and overrides the file's, so a renamed data set still
  // gives states under its present folder name.
  source.Status.DataName = source.DataNameFolder.filename().string();
  if (!store::IsSafeFolderName(source.Status.DataName)) {
    check.error = "データ名「" + source.Status.DataName + "」はフォルダ名として使えません！";
    return check;
  }
  source.Outlines = Child(initialFolder, common::DataFileName(common::DataFileCode::File_Buildings));
  if (!IsFile(source.Outlines)) {
    check.error =
        "　『初期状態』に 建物＿形態.csv "
        "ファイルがありません！　\r\n　初期状態の建物座標データを先に作成して下さい。　";
    return check;
  }
  // The state's own background is preferred, and otherwise the shared one must exist; an empty
  // image type always fails, since neither is looked for. The aerial photo is optional and kept
  // only when present.
  const std::string& type = source.Status.ImageType;
  std::string background = std::string(store::kBackgroundStem) + type;
  std::string aerial = std::string(store::kAerialPhotoStem) + type;
  source.SharedBackground = Child(source.DataNameFolder, background);
  if (!type.empty() && IsFile(Child(initialFolder, background)))
    source.OwnBackground = Child(initialFolder, background);
  if (!type.empty() && IsFile(Child(initialFolder, aerial))) source.OwnAerialPhoto = Child(initialFolder, aerial);
  if (!source.OwnBackground && (type.empty() || !IsFile(source.SharedBackground))) {
    check.error = "『初期状態』の背景画像ファイルが見つかりません！";
    return check;
  }
  check.source = std::move(source);
  return check;
}

fs::path VariantFolder(const VariantSource& source, std::string_view stateName) {
  // A variant state is a sibling of the initial state in the same data-name folder.
  return Child(source.DataNameFolder, stateName);
}

void MakeVariantState(store::DataStore& store, const VariantSource& source, std::string_view stateName) {
  fs::path stateFolder = VariantFolder(source, stateName);
  // An existing state folder is reused after the files named in kDerivedFiles are removed; a new
  // one is made with create_directory, which needs the data-name folder to exist.
  if (Exists(stateFolder)) {
    for (std::string_view file : kDerivedFiles) fs::remove(Child(stateFolder, file));
  } else {
    fs::create_directory(stateFolder);
  }
  const std::string& type = source.Status.ImageType;
  if (source.OwnAerialPhoto) {
    CopyFileReplacing(*source.OwnAerialPhoto, Child(stateFolder, std::string(store::kAerialPhotoStem) + type));
  }
  // An own background is copied into the new state and used there; otherwise the store points at
  // the shared file without copying it.
  if (source.OwnBackground) {
    store.BackgroundPath = Child(stateFolder, std::string(store::kBackgroundStem) + type);
    CopyFileReplacing(*source.OwnBackground, store.BackgroundPath);
  } else {
    store.BackgroundPath = source.SharedBackground;
  }
  CopyFileReplacing(source.Outlines, Child(stateFolder, common::DataFileName(common::DataFileCode::File_Buildings)));
  store.DataName = source.Status.DataName;
  store.StateName = std::string(stateName);
  store.ImageType = type;
  store.PixelsPerMetre = source.Status.PixelsPerMetre;
  // The outlines are already in place, so the state starts at step 3; the status file is written
  // last, once every field it records has been set.
  store.CurrentStep = 3;
  store.FurthestStep = 3;
  store.BaseFolder = source.DataNameFolder.parent_path();
  store.StateFolder = stateFolder;
  store.StatusFilePath = Child(stateFolder, common::kStatusFileName);
  store::WriteDataFile(store, common::DataFileCode::File_Status);
}

bool IsSameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  bool same = fs::equivalent(a, b, ec);
  // Any error, including a missing file, counts as two different files.
  return !ec && same;
}

void CopyFileReplacing(const fs::path& from, const fs::path& to) {
  // Copying a file onto itself is skipped; otherwise the whole file is read into memory and
  // written through platform::AtomicWriteFile.
  if (IsSameFile(from, to)) return;
  std::string bytes = platform::ReadWholeFile(from);
  platform::AtomicWriteFile(to, bytes);
}

// ------------------------------------------------- the start screen's questions ----

common::Outcome AskOpenOtherDataSet(const std::string& caption) {
  return common::Asking(" " + caption + " の\r\n　データ作成状況を読み込みますか？　", "確認",
                        common::QuestionButtons::OkCancel, common::NoticeIcon::Question);
}

bool AnswerOpenOtherDataSet(store::DataStore& store, std::size_t entry, common::Reply reply) {
  // An index past the list is refused like a cancel, and only StatusFilePath is set.
  if (reply != common::Reply::Yes || entry >= store.DataFolderList.size()) return false;
  store.StatusFilePath = fs::path(store.DataFolderList[entry]) / fs::path(std::string(common::kStatusFileName));
  return true;
}

common::Outcome AskNewDataKind(int kind) {
  std::string text;
  // Kind 0 is the initial state; kind 1 names one variant and every other kind the other.
  if (kind == 0) {
    text = "　『初期状態』のデータを作成します。 \r\n　次に、保存場所を指定して下さい。 ";
  } else {
    text = std::string("　『") + (kind == 1 ? "耐火化" : "空地化") +
           "』のデータを作成します。 \r\n\r\n　保存場所は『初期状態』のデータフォルダと同じ場所に作成されます。 ";
  }
  return common::Asking(text, "次へ", common::QuestionButtons::OkCancel, common::NoticeIcon::Exclamation);
}

common::Outcome AskCreateInitialState(const InitialStatePlace& place, bool named) {
  // The texts differ in form only: with a typed name the data name is shown apart from the base
  // folder, otherwise the two are joined.
  std::string text = named
                         ? platform::PathText(place.BaseFolder) + " に『 " + place.DataName + " 』データを作成します。"
                         : platform::PathText(place.BaseFolder) + "/" + place.DataName + "にデータを作成します。";
  return common::Asking(text, "確認", common::QuestionButtons::OkCancel, common::NoticeIcon::None);
}

common::Outcome AskCreateInDataFolder() {
  return common::Asking("　Dataフォルダ内に、新規にデータを作成してもよいですか？　", "確認",
                        common::QuestionButtons::OkCancel, common::NoticeIcon::None);
}

common::Outcome AskOverwriteFolder(const fs::path& folder) {
  std::error_code ec;
  // Nothing is asked when the folder is absent or its existence cannot be determined.
  if (!fs::exists(folder, ec)) return {};
  return common::Asking(kOverwriteFolderQuestion, "確認", common::QuestionButtons::OkCancel, common::NoticeIcon::None);
}

}  // namespace wizard
