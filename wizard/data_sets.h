// Data sets of the data program on disk: the scan of the "Data" folder, opening
// a data set by its status file, and making new state folders (an initial
// state, or a "耐火化"/"空地化" variant beside an existing initial state), and
// the questions the start screen asks before it opens or makes one.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/district.h"
#include "common/notice.h"
#include "platform/files/opening_notes.h"
#include "store/data_store.h"

namespace wizard {

// The seven files derived from the building outlines, in the order they are
// deleted when a variant state is overwritten.
inline constexpr std::array<std::string_view, 7> kDerivedFiles = {
    "ブロック＿形態.csv", "メッシュ＿ブロック.csv", "メッシュ＿構成.csv", "メッシュ＿性質.csv",
    "建物＿ブロック.csv", "植樹＿形態.csv",         "植樹＿位置.csv"};

// Forgets which data set is open: the status file, the state folder, the base
// folder and the data and state names.
void ClearProjectFields(store::DataStore& store);

// Appends to `list` the state folders of every data set in `folder`, data name
// by data name in the order the file system gives them: "<name>/初期状態" when
// it holds a status file, then (only then) "<name>/空地化" and "<name>/耐火化"
// when they hold one. A missing or unreadable folder adds nothing.
void ScanDataFolders(const std::filesystem::path& folder, std::vector<std::string>& list);

// Caption of an other-data menu entry: the entry relative to the program's
// "Data" folder ("<data name>/<state name>").
std::string OtherDataCaption(const std::string& entry, const std::filesystem::path& programFolder);

// Opens the data set of `statusFile`: empties every shared table, reads the
// status file and takes the state folder as the folder the file lies in, the
// base folder as the folder above its data-name folder. The stored data name
// and state name must be those two folders' names. Returns the message for
// the user when the file cannot be read or names other folders; the store's
// project fields are then cleared (StatusFilePath empty). Interrupted saves of
// the state folder and rebuilds in the data-name folder are finished first
// (store::Opening).
struct DataSetOpening {
  std::optional<std::string> problem;  // the message for the user; nothing opened
  platform::OpeningNotes notes;        // leftover saves left as they are, told before anything else
};
DataSetOpening OpenDataSet(store::DataStore& store, const std::filesystem::path& statusFile);

// "Sample" followed by the first n = 1, 2, ... for which no folder of that
// name exists in `baseFolder`.
std::string NextSampleName(const std::filesystem::path& baseFolder);

// A typed data name without leading and trailing half-width blanks.
std::string TrimBlanks(std::string_view text);

enum class NameProblem {
  None,
  ForbiddenCharacter,  // one of \ / : * ? < > |
  NotAFolderName,      // ".", "..", only dots or blanks, a control character, a double
                       // quote, ending in a dot or a blank, or not storable in Shift_JIS
};
// Checks a trimmed, non-empty typed data name.
NameProblem CheckTypedDataName(std::string_view name);

// Where an initial state goes for a picked folder and a trimmed typed name.
// With a name: <picked>/<name>/初期状態; without: the picked folder itself is
// the data-name folder. Empty optional when the result would not be a safe
// data name below the picked folder (a root folder, an unusable folder name).
struct InitialStatePlace {
  std::filesystem::path BaseFolder;
  std::string DataName;
  std::filesystem::path StateFolder;
};
std::optional<InitialStatePlace> PlaceInitialState(const std::filesystem::path& pickedFolder,
                                                   const std::string& typedName);

// Sets the store to a new state at `statusFile`'s folder with step 2 to do:
// CurrentStep and FurthestStep 2 (a new state has reached no further step,
// whatever data set was open before), no picture, scale 0. Nothing is left on
// disk: the folders that are missing are made, so that a place where none
// can be made is refused here, and removed again; a state without picture
// and scale is nothing either program could open. Step 2 makes them and
// writes the first status file when it saves the picture (a state folder
// already there keeps its files, its status file among them, until then).
// Throws std::filesystem::filesystem_error.
void CreateInitialState(store::DataStore& store, const std::filesystem::path& baseFolder, const std::string& dataName,
                        std::string_view stateName);

// Whether the store's status is that of a state whose picture and scale are
// not saved yet (no image type, or 0 pixels to the metre): written as the
// state's status file, it would make a state that no program can open.
bool StatusUnsaved(const store::DataStore& store);

// The initial state a variant is made from, as found on disk.
struct VariantSource {
  std::filesystem::path DataNameFolder;                 // D: the folder that holds "初期状態"
  common::DataStatus Status;                            // the initial state's status, DataName set to D's name
  std::filesystem::path Outlines;                       // D/初期状態/建物＿形態.csv
  std::optional<std::filesystem::path> OwnBackground;   // D/初期状態/背景<ImageType>, when present
  std::optional<std::filesystem::path> OwnAerialPhoto;  // D/初期状態/航空写真<ImageType>, when present
  std::filesystem::path SharedBackground;               // D/背景<ImageType>
};
// Examines a chosen status file for the variant route: it must be
// "データ作成状況.csv" in a folder "初期状態", readable, and the outline file and
// a background (own or shared) must exist. On failure `error` holds the message.
struct VariantCheck {
  std::optional<VariantSource> source;
  std::string error;
};
VariantCheck ExamineVariantSource(const std::filesystem::path& chosenStatusFile);

// Folder of the variant `stateName` ("耐火化" or "空地化") beside the source.
std::filesystem::path VariantFolder(const VariantSource& source, std::string_view stateName);

// Makes the variant state: when the folder exists the seven derived files are
// deleted (other files stay), else it is created; the aerial photo and the
// background of the initial state are copied when it holds them (else the
// shared background is used from the data-name folder), the outlines are
// copied, and the status file is written with 3 as both step numbers. Sets
// the project fields of the store. Copies go through a temporary file.
// Throws std::filesystem::filesystem_error, platform::FileError or store::DataFileError.
void MakeVariantState(store::DataStore& store, const VariantSource& source, std::string_view stateName);

// Copies `from` to `to` through a temporary file in `to`'s folder renamed
// over it, so a failed copy leaves `to` whole. Nothing is done when both name
// the same file (decided by the file system). Throws platform::FileError.
void CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// True when both paths name one existing file (links and other spellings included).
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// ------------------------------------------------- the start screen's questions ----
// The start screen asks each of these and goes on only on OK; what it does on
// Cancel (a message, controls hidden) is its own.

// An other data set of the file menu, by its entry's caption: whether its
// status file is read (OK/Cancel, "確認"); its answer goes to AnswerOpenOtherDataSet.
common::Outcome AskOpenOtherDataSet(const std::string& caption);
// OK takes the status file of DataFolderList[entry] as the one to resume
// (StatusFilePath) and returns true: the start screen starts again with it.
// Any other answer, or an entry beyond the list, changes nothing.
bool AnswerOpenOtherDataSet(store::DataStore& store, std::size_t entry, common::Reply reply);

// The kind of data set chosen for a new one (0 "初期状態", 1 "耐火化", 2
// "空地化"): what is made and where it goes (OK/Cancel, "次へ").
common::Outcome AskNewDataKind(int kind);

// "決定" of the name frame, for the place found for the typed name (`named`:
// a name was typed, else the picked folder is the data-name folder): whether
// the data set is made there (OK/Cancel, "確認").
common::Outcome AskCreateInitialState(const InitialStatePlace& place, bool named);

// A new data set in the program's "Data" folder under the next sample name
// (OK/Cancel, "確認").
common::Outcome AskCreateInDataFolder();

// Before a state folder is made or overwritten at `folder`: whether to
// overwrite it when it exists (OK/Cancel, "確認"), else nothing to ask.
inline constexpr const char* kOverwriteFolderQuestion = "　指定先に同じ名前のフォルダが存在します。上書きしますか？　";
common::Outcome AskOverwriteFolder(const std::filesystem::path& folder);

}  // namespace wizard
