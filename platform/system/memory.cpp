#include "platform/system/memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QImage>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

namespace {

// The first line of a small file (of the system's settings) into `line`,
// without allocating: AskLargePages may run out of memory nowhere. Empty
// when the file cannot be read.
template <std::size_t N>
std::string_view FirstLine(const char* path, char (&line)[N]) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = 0;
  do {
    n = ::read(fd, line, N);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  const std::string_view text(line, n > 0 ? static_cast<std::size_t>(n) : 0);
  return text.substr(0, text.find('\n'));
}

// The size of a large page where the system backs memory with large pages
// on request; 0 where it does so for all memory ("always"), for none
// ("never"), or has no such pages at all.
std::size_t LargePageOnRequest() {
  static const std::size_t size = [] {
    char line[128];
    if (FirstLine("/sys/kernel/mm/transparent_hugepage/enabled", line).find("[madvise]") == std::string_view::npos)
      return std::size_t{0};
    // The digits are read by hand: no C locale involved.
    std::size_t bytes = 0;
    for (const char c : FirstLine("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", line)) {
      if (c < '0' || c > '9' || bytes > (std::size_t{1} << 40)) break;
      bytes = bytes * 10 + static_cast<std::size_t>(c - '0');
    }
    // A power of two above the small page, or none.
    return bytes > 4096 && (bytes & (bytes - 1)) == 0 ? bytes : std::size_t{0};
  }();
  return size;
}

// The ranges given large pages since the last GiveBackFreedMemory. A
// program asks for a handful per state; beyond the table's room the request
// is not made.
struct AskedRanges {
  struct Range {
    std::uintptr_t begin = 0;
    std::size_t bytes = 0;
  };
  std::mutex lock;
  std::array<Range, 64> ranges;
  std::size_t count = 0;
};
AskedRanges& Asked() {
  static AskedRanges asked;
  return asked;
}

}  // namespace

void AskLargePages(void* data, std::size_t bytes) noexcept {
  const std::size_t page = LargePageOnRequest();
  if (page == 0 || data == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  if (bytes > UINTPTR_MAX - start) return;
  // The large pages wholly inside the buffer: the kernel maps a large page
  // only where all of it lies in memory asked for.
  const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + bytes) & ~(page - 1);
  if (end <= begin) return;
  AskedRanges& asked = Asked();
  const std::lock_guard<std::mutex> hold(asked.lock);
  if (asked.count == asked.ranges.size()) return;
  // A refusal (an old kernel, a range it will not take) leaves small pages.
  if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) return;
  asked.ranges[asked.count++] = {begin, end - begin};
}

void AskLargePages(QImage& image) noexcept {
  // bits() of an image held nowhere else hands out its own pixels, untouched.
  if (!image.isNull() && image.isDetached()) AskLargePages(image.bits(), static_cast<std::size_t>(image.sizeInBytes()));
}

void KeepFreedMemory() {
  // A setting refused leaves the default in place: slower, never wrong.
  ::mallopt(M_MMAP_MAX, 0);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  ::mallopt(M_ARENA_MAX, 1);
}

bool GiveBackFreedMemory() {
  {
    // The requests are withdrawn: the large pages in place stay, but no page
    // faulted in later in these ranges comes large (a small block reusing
    // memory given back would take a whole large page), nor does the
    // system's background work gather their small pages into large ones.
    // In "madvise" mode, memory marked so is treated as memory never asked for.
    AskedRanges& asked = Asked();
    const std::lock_guard<std::mutex> hold(asked.lock);
    for (std::size_t k = 0; k < asked.count; ++k)
      ::madvise(reinterpret_cast<void*>(asked.ranges[k].begin), asked.ranges[k].bytes, MADV_NOHUGEPAGE);
    asked.count = 0;
  }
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
