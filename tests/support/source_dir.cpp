/*
 * Joins paths to the source root that the build defines as VARMO_SOURCE_ROOT.
 */
#include "tests/support/source_dir.h"

namespace test_support {

std::filesystem::path SourcePath(const std::filesystem::path& relative) {
  const std::filesystem::path root(VARMO_SOURCE_ROOT);
  return relative.empty() ? root : root / relative;
}

}  // namespace test_support
