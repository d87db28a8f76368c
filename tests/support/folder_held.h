// Whether a folder is held at this moment (platform/files/folder_lock.h), by this
// program or another: for the tests that check a reading holds the folders it
// reads, and lets go of them before it shows anything.
#pragma once

#include <filesystem>

namespace test_support {

// True when a save could not take `folder` at once: some holder has it.
bool FolderHeld(const std::filesystem::path& folder);

}  // namespace test_support
