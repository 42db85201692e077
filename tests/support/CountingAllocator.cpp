// The replaced global allocation functions of a program that counts its
// allocations: malloc and free, with a count while one is asked for.
#include "CountingAllocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

bool counting = false;
long allocations = 0;
long untilFailure = -1;  // allocations left before the one that fails; -1: none fails

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  if (untilFailure >= 0 && untilFailure-- == 0) throw std::bad_alloc();
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

}  // namespace

namespace KROTest {

void startCountingAllocations() {
  allocations = 0;
  counting = true;
}

long stopCountingAllocations() {
  counting = false;
  return allocations;
}

void failAllocation(long skipped) { untilFailure = skipped; }

void stopFailingAllocations() { untilFailure = -1; }

}  // namespace KROTest

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
