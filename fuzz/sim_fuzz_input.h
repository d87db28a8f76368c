// The layout of an input of the simulator's fuzz target: byte 0 picks what is
// read, byte 1 (for the state folder) which of its files the rest replaces.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/codes.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/evacuee_records.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/notice.h"

namespace sim_fuzz {

enum Mode : std::uint8_t {
  kConditionFile = 0,  // the condition file reader, checked against the loaded district
  kEvacueeFile = 1,    // the "Tmp.tmp" reader, likewise
  kStateFolder = 2,    // the loader over a whole state folder, one file replaced
  kModeCount = 3,
};

// The files of a state folder the input may replace (byte 1 modulo their count).
inline std::vector<std::string> StateFiles() {
  std::vector<std::string> names{std::string(common::kStatusFileName)};
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13})
    names.emplace_back(common::DataFileName(common::ToDataFileCode(code)));
  names.emplace_back(simulator::kConditionFileName);
  return names;
}

// Loads the state of `status`, answering the loader's question (take the
// folder names over) with its first button, Yes: the load then goes on as far
// as it can.
inline simulator::LoadResult LoadTakingFolderNames(simulator::Model& model, const std::filesystem::path& status) {
  simulator::LoadResult result = simulator::LoadDataFolder(model, status);
  if (!result.Ask) return result;
  return simulator::AnswerFolderNames(model, status, std::move(result), simulator::Reply::Yes);
}

}  // namespace sim_fuzz
