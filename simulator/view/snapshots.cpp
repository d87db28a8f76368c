#include "simulator/view/snapshots.h"

#include <cmath>

#include "common/number.h"
#include "common/vb.h"
#include "simulator/fire/results.h"

namespace simulator {

std::string SnapshotFileName(std::int32_t minute) { return "pic_" + common::FormatWhole(minute, 3) + "分後.jpg"; }

std::filesystem::path SnapshotPath(const Model& model, const std::string& fileName) {
  return model.StateFolder / std::string(kOutputFolderName) / fileName;
}

std::string EvacueeResultMessage(const Evacuee& e, std::int32_t i) {
  std::string text =
      "避難者番号 " + std::to_string(i) + "\r\n：避難開始時刻 " + std::to_string(e.StartMinute) + " 分後\r\n";
  if (e.Safe == kTrue) {
    // The minutes are written from the double itself, never through a cast to
    // an integer that a huge value would not fit.
    const double minutes = e.SpeedKmh > 0 ? e.RouteLengthM / (e.SpeedKmh / 3.6) / 60 : 0;
    const double rounded = std::isfinite(minutes) ? common::RoundHalfEven(minutes) : 0;
    return text + "：避難にかかった時間 " + common::FormatNumber(rounded) + " 分";
  }
  return text + "：避難途中に火災現場に遭遇しました。";
}

}  // namespace simulator
