// Every benchmark runs with the allocator settings both programs make in main,
// so its figures are the programs' own.
#include "platform/system/memory.h"

namespace {

const bool kMemorySet = [] {
  platform::KeepFreedMemory();
  return true;
}();

}  // namespace
