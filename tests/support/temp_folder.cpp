#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

// Named by the process and a counter, so parallel test processes and several
// folders of one test never meet.
TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() / ("varmo_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace test_support
