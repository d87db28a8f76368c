#include "wizard/background.h"

#include <charconv>
#include <system_error>

#include "common/vb.h"
#include "store/data_files.h"

namespace wizard {

namespace fs = std::filesystem;

std::string ImageTypeOf(const fs::path& picture) {
  std::string name = picture.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return name.substr(dot);
}

fs::path StateBackgroundPlace(const store::DataStore& store) {
  return store.StateFolder / fs::path(std::string(store::kBackgroundStem) + store.ImageType);
}

fs::path SharedBackgroundPlace(const store::DataStore& store) {
  return store.BaseFolder / fs::path(store.DataName) / fs::path(std::string(store::kBackgroundStem) + store.ImageType);
}

std::optional<fs::path> FindSavedBackground(const store::DataStore& store) {
  if (store.ImageType.empty()) return std::nullopt;
  std::error_code ec;
  for (const fs::path& place : {SharedBackgroundPlace(store), StateBackgroundPlace(store)}) {
    if (fs::is_regular_file(place, ec)) return place;
  }
  return std::nullopt;
}

std::int16_t PresetScale(int option) {
  switch (option) {
    case 0:
      return 4;
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return 0;
  }
}

int OptionOfScale(std::int16_t pixelsPerMetre) {
  switch (pixelsPerMetre) {
    case 4:
      return 0;
    case 2:
      return 1;
    case 1:
      return 2;
    default:
      return kManualScale;
  }
}

ScaleResult ManualScale(std::string_view startX, std::string_view endX, std::string_view distance) {
  // A box's whole number; `tooLarge` when its digits exceed what can be held,
  // which must not be taken for an empty or unreadable box.
  struct Whole {
    std::optional<double> value;
    bool tooLarge = false;
  };
  auto whole = [](std::string_view text) -> Whole {
    if (text.empty()) return {};
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) return {std::nullopt, true};
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return {};
    return {static_cast<double>(value), false};
  };
  ScaleResult result;
  const Whole start = whole(startX);
  const Whole stop = whole(endX);
  const Whole metres = whole(distance);
  if (start.tooLarge || stop.tooLarge) {
    result.problem = kScaleOutOfRange;
  } else if (!start.value || !stop.value) {
    result.problem = "　縮尺指標の始点と終点をダブルクリックして下さい！";
  } else if (metres.tooLarge) {
    result.problem = kDistanceOutOfRange;
  } else if (!metres.value) {
    result.problem = "　縮尺の距離が指定されていません！";
  } else if (*metres.value == 0) {
    result.problem = "　縮尺の距離には 1 以上の数を記入して下さい！";
  } else if (*stop.value < *start.value) {
    result.problem = "　終点(右端) が始点(左端) より左にあります！　始点から指定し直して下さい。";
  } else {
    double scale = common::RoundHalfEven((*stop.value - *start.value) / *metres.value);
    if (scale < 1 || scale > 32767) {
      result.problem = kScaleOutOfRange;
    } else {
      result.value = static_cast<std::int16_t>(scale);
    }
  }
  return result;
}

}  // namespace wizard
