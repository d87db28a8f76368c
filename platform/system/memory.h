// How the process's allocator hands back memory: set once at start-up, and
// given back when a state is closed or replaced; and the large pages asked
// for the large buffers a first action fills.
#pragma once

#include <cstddef>

class QImage;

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
// Withdraws every request of AskLargePages() first, whether or not it gives
// memory back.
bool GiveBackFreedMemory();

// Asks the system to back the memory of [data, data + bytes) with large pages
// (2 MiB on x86-64) where it offers them on request (transparent huge pages
// in "madvise" mode): the large pages that lie wholly inside it then come in
// one fault each instead of 512. A first action fills buffers of tens or
// hundreds of megabytes in memory fresh from the system, and on a busy
// virtual machine their faults were most of its time (a fault cost 20-57 µs
// there). For the large buffers: a decoded picture, a drawing surface, a
// state's large tables, the bytes of a large file read whole. Call right
// after the allocation and before anything is written into it (pages already
// in place stay as they are). Where the system gives large pages to all
// memory, or to none, or when it refuses, nothing changes. Any thread.
// The request holds until the next GiveBackFreedMemory(), which withdraws it
// before it gives memory back: the pages made by then stay large, and memory
// reused afterwards by small blocks comes in small pages, as the rest of the
// heap does (a small block would otherwise take a whole large page, and the
// system would gather small pages there into large ones).
void AskLargePages(void* data, std::size_t bytes) noexcept;
// The same for the pixels of a new image, made and not yet drawn on.
void AskLargePages(QImage& image) noexcept;

// Sizes `table` (a std::vector or one derived from it) to `n` elements,
// asking for large pages for a block it allocates before its elements are
// written: what a resize() alone does, with the request in between.
template <class Table>
void ResizeInLargePages(Table& table, std::size_t n) {
  if (n > table.capacity()) {
    table.reserve(n);
    AskLargePages(table.data(), n * sizeof(*table.data()));
  }
  table.resize(n);
}

// The memory the process holds in RAM now (VmRSS of /proc/self/status), in
// bytes; 0 when it cannot be read. For measurements and tests.
std::size_t ResidentBytes();

}  // namespace platform
