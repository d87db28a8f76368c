/*
 * Builds name suffixes unique to a process and reads the owning process id back from one.
 * UniqueSuffix joins the pid, a per-process counter and 24 random bits; UniqueSuffixOwner accepts
 * only three nonempty digit groups and returns the first group as the pid, otherwise 0.
 */
#include "platform/files/unique_name.h"

#include <unistd.h>

#include <atomic>
#include <limits>
#include <random>

namespace platform {

std::string UniqueSuffix(char separator) {
  static std::atomic<unsigned> serial{0};
  std::random_device random;
  const std::string sep(1, separator);
  return std::to_string(::getpid()) + sep + std::to_string(serial++) + sep + std::to_string(random() & 0xffffff);
}

pid_t UniqueSuffixOwner(std::string_view text, char separator) {
  long long pid = 0;
  int groups = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Only the first twelve digits of the first group are summed, so pid cannot overflow; for
      // example, "123-4-5" with '-' yields 123.
      if (groups == 0 && digits < 12) pid = pid * 10 + (c - '0');
      ++digits;
    } else if (c == separator && digits > 0 && groups < 2) {
      ++groups;
      digits = 0;
    } else {
      return 0;
    }
  }
  if (groups != 2 || digits == 0 || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace platform
