// The background picture and its scale (step 2): the picture's extension, the
// two places of its copy and the pixels per metre of a scale option.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
    "　縮尺の距離が範囲外です！　大きすぎる値は使えません。距離を記入し直して下さい。";
inline constexpr const char* kScaleOutOfRange =
    "　1メートルピクセル数が 1 ～ 32767 の範囲になりません！　縮尺を指定し直して下さい。";
ScaleResult ManualScale(std::string_view startX, std::string_view endX, std::string_view distance);

}  // namespace wizard
