#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void KeepFreedMemory() {
  // A setting refused leaves the default in place: slower, never wrong.
  ::mallopt(M_MMAP_MAX, 0);
  ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  ::mallopt(M_ARENA_MAX, 1);
}

}  // namespace platform
