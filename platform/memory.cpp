#include "platform/memory.h"

#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace platform {

void KeepFreedMemory() {
  // A setting refused leaves the default in place: slower, never wrong.
  ::mallopt(M_MMAP_MAX, 0);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  ::mallopt(M_ARENA_MAX, 1);
}

bool GiveBackFreedMemory() {
  constexpr std::size_t kSlack = std::size_t{64} * 1024 * 1024;
  const struct mallinfo2 heap = ::mallinfo2();
  if (heap.fordblks <= 2 * heap.uordblks + kSlack) return false;
  // Returns the top of the heap and the free pages inside it; the blocks in
  // use stay where they are.
  ::malloc_trim(0);
  return true;
}

std::size_t ResidentBytes() {
  // "VmRSS:   123456 kB", the digits read by hand (no C locale involved).
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::size_t kb = 0;
    for (const char c : line.substr(6))
      if (c >= '0' && c <= '9') kb = kb * 10 + static_cast<std::size_t>(c - '0');
    return kb * 1024;
  }
  return 0;
}

}  // namespace platform
