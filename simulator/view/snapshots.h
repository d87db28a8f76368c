// Snapshots of the map in the state's "Output" folder and the result message
// of each evacuee at the end of a run with chosen evacuees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "simulator/scenario/model.h"

namespace simulator {

// JPEG qualities: every displayed minute, and the end of a run.
inline constexpr int kMinuteSnapshotQuality = 1;
inline constexpr int kEndSnapshotQuality = 10;

// "pic_" & the minute in at least three digits & "分後.jpg" (minute 5: pic_005分後.jpg).
std::string SnapshotFileName(std::int32_t minute);
inline constexpr std::string_view kEndSnapshotFileName = "pic_終了時.jpg";
// The file in the state folder's "Output".
std::filesystem::path SnapshotPath(const Model& model, const std::string& fileName);

// The message of evacuee i (1-based): start minute and walking time in whole
// minutes (route length at the chosen speed, halves to even) while safe, or
// the notice that the evacuee met the fire.
std::string EvacueeResultMessage(const Evacuee& evacuee, std::int32_t i);

}  // namespace simulator
