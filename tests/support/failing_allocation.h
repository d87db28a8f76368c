// Replaces the global operator new of a test program so that one allocation
// can be made to fail: the one numbered gFailAt (counting from 0 once armed),
// among those of at least gFailFrom bytes (all of them by default).
// Everything else allocates as usual. Include it in exactly one source of a
// test program: it defines the program's allocation functions.
//
// Every form that is released through the replaced operator delete is
// replaced too (the nothrow form as well, which the standard library's
// temporary buffers use), so that memory is always freed by the allocator
// that gave it.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gFailAt{-1};
std::atomic<long> gAllocations{0};
std::atomic<std::size_t> gFailFrom{0};
}  // namespace

void* operator new(std::size_t size) {
  if (gFailAt.load() >= 0 && size >= gFailFrom.load() && gAllocations.fetch_add(1) == gFailAt.load()) {
    gFailAt = -1;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
