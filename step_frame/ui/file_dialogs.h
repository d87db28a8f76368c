// The data program's two shared dialogs: the open-file dialog set up for one of
// seven kinds of file, and the folder picker of the automatic creation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/services/dialogs.h"
#include "store/data_store.h"

namespace varmodata::step_ui {

// Filter texts of the open-file dialog ("description|pattern|...").
inline constexpr std::string_view kStatusFilter =
    "データ作成状況ファイル(.csv)|データ作成状況.csv|全てのファイル(*.*)|*.*";
inline constexpr std::string_view kPictureFilter =
    "画像ファイル(.bmp;.jpg;.jpeg;.gif;.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png|すべてのファイル(*.*)|*.*";
inline constexpr std::string_view kOutlineFilter = "建物＿形態ファイル(.csv)|建物＿形態.csv|全てのファイル(*.*)|*.*";
inline constexpr std::string_view kPetriNetFilter = "ぺトリSDataファイル(.csv)|*.SData|全てのファイル(*.*)|*.*";

inline constexpr std::string_view kSaveFolderTitle = "データを保存するフォルダを選択してください";

enum class DialogOutcome {
  NotShown,   // a kind without a dialog: nothing changed
  Chosen,     // the path was stored in the kind's field
  Cancelled,  // cancelled (or the dialog failed): field unchanged, AutoCreationFlag cleared
};

// Shows the open-file dialog of `kind` (only existing files, initial folder
// `programFolder`, no title) and stores the chosen path:
//   -1, 1: StatusFilePath (status filter)    2: ChosenFilePath (status filter)
//   3: BackgroundPath (picture filter)       4: ChosenFilePath (status filter)
//   5: ChosenFilePath (outline filter)       6: ExistingNetPath (Petri-net filter)
// Any other kind shows nothing and changes nothing. On cancel the field keeps
// its value and AutoCreationFlag becomes 0. For kind 1 the caller (the start
// window) closes and shows itself again when the outcome is Chosen.
DialogOutcome ChooseDataFile(store::DataStore& store, platform::FileDialogs& dialogs, int kind,
                             const std::filesystem::path& programFolder);

// Shows the folder picker (title kSaveFolderTitle, whole file system) and stores
// the chosen folder in StateFolder. Cancel leaves StateFolder unchanged.
// Returns true when a folder was chosen.
bool ChooseSaveFolder(store::DataStore& store, platform::FileDialogs& dialogs);

}  // namespace varmodata::step_ui
