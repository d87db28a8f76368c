// Where the project's sources lie, for tests that compare with files kept
// beside them (golden files). Taken from the build, not from __FILE__, whose
// text depends on how the compiler was called.
#pragma once

#include <filesystem>

namespace test_support {

// The folder of the project's sources; `relative` is appended when given.
std::filesystem::path SourcePath(const std::filesystem::path& relative = {});

}  // namespace test_support
