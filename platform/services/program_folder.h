// The folder of the running program, where "Data" and the sample data lie.
#pragma once

#include <filesystem>

namespace platform {

// Handed to the windows that need it. Tests build one on a folder of their own.
class ProgramFolder {
 public:
  // The folder of the running executable.
  ProgramFolder();
  // A given folder (tests).
  explicit ProgramFolder(std::filesystem::path folder) : path_(std::move(folder)) {}

  const std::filesystem::path& Path() const { return path_; }

  // The folder of the running executable: /proc/self/exe, else the Qt
  // application's folder, else the current folder.
  static std::filesystem::path OfRunningExecutable();

 private:
  std::filesystem::path path_;
};

}  // namespace platform
