// The background picture and its scale (step 2): the picture's extension, the
// two places of its copy and the pixels per metre of a scale option; the
// step's questions and what each answer does, the saving of the picture among them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/notice.h"
#include "store/data_store.h"

namespace wizard {

// "." and the letters after the last dot of the file name, case kept; empty
// when the file name has no dot. Folder names never enter it.
std::string ImageTypeOf(const std::filesystem::path& picture);

// StateFolder/背景<ImageType> and BaseFolder/DataName/背景<ImageType>.
std::filesystem::path StateBackgroundPlace(const store::DataStore& store);
std::filesystem::path SharedBackgroundPlace(const store::DataStore& store);

// The saved background of a data set: the shared place first, then the state
// folder. Empty when neither holds a file (or ImageType is empty).
std::optional<std::filesystem::path> FindSavedBackground(const store::DataStore& store);

// Scale options of step 2: 0 "googleマップ 20m表記" (4 pixels per metre),
// 1 "50m表記" (2), 2 "100m表記" (1), 3 measured by hand.
inline constexpr int kManualScale = 3;

// Pixels per metre of a preset option 0..2.
std::int16_t PresetScale(int option);

// The option that shows a saved scale: 4 -> 0, 2 -> 1, 1 -> 2, else 3.
int OptionOfScale(std::int16_t pixelsPerMetre);

// The measured scale: (end X - start X) / distance, rounded to the nearest
// whole number (halves to even). The boxes hold digits only. Refused, with
// the message for the user, when a box is empty, the distance is 0 or has
// more digits than a number holds, the end lies left of the start, or the
// result falls outside 1..32767.
struct ScaleResult {
  std::optional<std::int16_t> value;
  std::string problem;
};
inline constexpr const char* kDistanceOutOfRange =
    "縮尺の距離が範囲外です！　大きすぎる値は使えません。距離を記入し直して下さい。";
inline constexpr const char* kScaleOutOfRange =
    "　1メートルピクセル数が 1 ～ 32767 の範囲になりません！　縮尺を指定し直して下さい。";
ScaleResult ManualScale(std::string_view startX, std::string_view endX, std::string_view distance);

// --------------------------------------------------------- step 2's questions ----

// The second point double-clicked for a measured scale: whether the two
// points stand (Yes/No, "確認"). The window goes on to the distance on Yes and
// has the points picked again on No.
common::Outcome AskMeasuredEnds();

// "縮尺決定" with a usable choice of option 0..3: whether the scale of that
// option is decided (OK/Cancel, "確認"); its answer goes to AnswerDecideScale.
common::Outcome AskDecideScale(int option);
// OK decides it and returns true: FurthestStep 2, so that going on saves the
// picture and the scale. Any other answer changes nothing.
bool AnswerDecideScale(store::DataStore& store, common::Reply reply);

// Saving the chosen picture (BackgroundPath) as the data set's background, in
// the order the window runs it:
//  1. SaveBackground takes ImageType from the picture and refuses one without
//     a usable extension with a message (ImageType emptied). Otherwise it asks
//     whether the picture is kept apart for this state (Yes/No, "確認"); the
//     answer goes to AnswerOwnBackground.
//  2. AnswerOwnBackground: Yes puts the picture in the state folder
//     (StateBackgroundPlace), No in the data-name folder (SharedBackgroundPlace).
//     When a file is there already it asks whether to overwrite it (OK/Cancel,
//     no title), whose answer goes to AnswerOverwriteBackground with the
//     destination; otherwise the picture is copied there.
//  3. AnswerOverwriteBackground: OK copies; any other answer empties ImageType.
// The copy (CopyFileReplacing: nothing to do when the picture is there
// already) makes BackgroundPath the destination. A failed copy says why and
// leaves BackgroundPath and ImageType.
struct BackgroundSaving {
  common::Outcome said;               // shown (and asked) first
  std::filesystem::path destination;  // the place chosen, from AnswerOwnBackground on
  bool saved = false;                 // the picture is in place
};
BackgroundSaving SaveBackground(store::DataStore& store);
BackgroundSaving AnswerOwnBackground(store::DataStore& store, common::Reply reply);
BackgroundSaving AnswerOverwriteBackground(store::DataStore& store, const std::filesystem::path& destination,
                                           common::Reply reply);

// "はじめの画面へ戻る": whether to leave for the start screen (OK/Cancel,
// "確認"); its answer goes to AnswerBackToStart.
common::Outcome AskBackToStart();
// OK forgets the data set (status file, chosen file, picture, folders and
// names) and returns true: the start screen starts again. Any other answer
// changes nothing.
bool AnswerBackToStart(store::DataStore& store, common::Reply reply);

// "新規作成" of the file menu: while the saved picture (BackgroundPath) is
// there, whether a new one is to replace it (Yes/No, "確認"); else nothing to
// ask. The answer, or Yes when nothing was asked, goes to AnswerReplaceBackground.
common::Outcome AskReplaceBackground(const store::DataStore& store);
// Yes forgets the picture and its scale (a data set past step 2 is back at
// step 2) and returns true: the user chooses the new picture. Any other
// answer changes nothing.
bool AnswerReplaceBackground(store::DataStore& store, common::Reply reply);

}  // namespace wizard
