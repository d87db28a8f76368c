// The request for large pages: it covers the large pages lying wholly inside
// a buffer, only where the system gives large pages on request, changes none
// of its bytes, and is withdrawn when freed memory is given back.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system/memory.h"

namespace {

// The first line of a file; empty when it cannot be read.
std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The flags ("VmFlags: rd wr mr ...") of the mapping that holds `address`.
std::string FlagsAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line + " ";
    }
  }
  return {};
}

bool Large(const void* address) { return FlagsAt(address).find(" hg ") != std::string::npos; }

TEST(LargePages, AskedForTheWholeLargePagesOfABufferUntilMemoryIsGivenBack) {
  const bool onRequest =
      FirstLine("/sys/kernel/mm/transparent_hugepage/enabled").find("[madvise]") != std::string::npos;
  std::size_t large = std::size_t{2} << 20;
  if (onRequest) large = std::stoul(FirstLine("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"));
  // A mapping of its own, so that nothing else of the process is in it; the
  // buffer starts a small page past a large-page boundary and ends a small
  // page past another, so its first and last large pages are partial.
  const std::size_t mapped = 8 * large;
  void* const region = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  char* const boundary =
      reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(region) + large - 1) & ~(std::uintptr_t{large} - 1));
  char* const buffer = boundary + 4096;
  const std::size_t bytes = 4 * large;
  std::memset(buffer, 7, 100);  // a page written before the request stays as it is

  platform::GiveBackFreedMemory();  // the requests of the tests before are withdrawn
  platform::AskLargePages(buffer, bytes);
  EXPECT_EQ(Large(boundary + large), onRequest);
  EXPECT_EQ(Large(boundary + 3 * large), onRequest);
  EXPECT_FALSE(Large(buffer));                // the partial first large page
  EXPECT_FALSE(Large(boundary + 4 * large));  // the partial last one
  EXPECT_FALSE(Large(boundary + 6 * large));  // memory beyond the buffer
  std::memset(buffer + 100, 9, bytes - 100);
  EXPECT_EQ(buffer[99], 7);
  EXPECT_EQ(buffer[bytes - 1], 9);

  platform::GiveBackFreedMemory();
  EXPECT_FALSE(Large(boundary + large));
  EXPECT_FALSE(Large(boundary + 3 * large));
  EXPECT_EQ(buffer[99], 7);
  EXPECT_EQ(buffer[bytes - 1], 9);
  ::munmap(region, mapped);
}

}  // namespace
