/*
 * Checks that ProgramFolder defaults to the folder of the running executable, read through
 * /proc/self/exe, and that a folder given to it is kept as is.
 */
#include "platform/services/program_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutableOrTheGivenOne) {
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(ProgramFolder().Path(), exe.parent_path());
  EXPECT_TRUE(fs::exists(ProgramFolder().Path() / exe.filename()));
  EXPECT_EQ(ProgramFolder(fs::path("/tmp/varmo")).Path(), fs::path("/tmp/varmo"));
}

}  // namespace
}  // namespace platform
