// The temporary files of repeated runs ("Tmp.tmp", "SimSet.txt") that this
// program wrote, remembered by path when written, so that leaving the program
// removes exactly those: never a file of another folder that a status file
// happens to name, and never one another program left behind.
#pragma once

#include <filesystem>
#include <vector>

#include "simulator/model.h"

namespace simulator {

class OwnRunFiles {
 public:
  // Call right after the run files of the loaded state were written.
  void RememberWritten(const Model& model);
  void Remember(const std::filesystem::path& path);
  // Removes every remembered file that still exists; the list is emptied.
  void DeleteAll();
  const std::vector<std::filesystem::path>& Paths() const { return paths_; }

 private:
  std::vector<std::filesystem::path> paths_;
};

}  // namespace simulator
