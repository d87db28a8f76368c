// How the process's allocator hands back memory: set once at start-up, and
// given back when a state is closed or replaced.
#pragma once

#include <cstddef>

namespace platform {

// Keeps the large blocks the program frees for its next allocations instead of
// returning them to the system. By default the C library maps every block of
// 128 KiB or more on its own and unmaps it when freed, so each table a state
// read fills and each picture a run draws is faulted in page by page anew: on a
// virtual machine a page fault costs about 10 µs, some 100 ms for the tables of
// a 20 k district and more than that again for each picture of a large map. All
// blocks now come from the heap (the C library still maps a block when the heap
// cannot grow), and the heap keeps up to 1 GiB free at its top. Every thread
// allocates from that one heap: the threads that parse a state's files or
// decode a picture would otherwise each get a heap of their own, where blocks
// above its 64 MiB are mapped and unmapped again. Call once at the start of
// main, before the first large allocation and the first thread.
void KeepFreedMemory();

// Gives the heap's free memory back to the system when it holds much more than
// the program now uses: more than twice the memory in use and 64 MiB besides.
// Call right after a state was closed or replaced (its old tables and pictures
// freed, the new ones in place). Reopening a state of the same size then finds
// the memory the old one freed, and a much smaller state, or none, leaves the
// peak of a large one to the system. Returns whether it gave memory back.
bool GiveBackFreedMemory();

// The memory the process holds in RAM now (VmRSS of /proc/self/status), in
// bytes; 0 when it cannot be read. For measurements and tests.
std::size_t ResidentBytes();

}  // namespace platform
