#include "ResourceCount.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace KROValidate {
namespace {

long long heapBytes() {
  for (const ResourceValue& value : countResources().values)
    if (std::string(value.name) == "heap bytes") return value.amount;
  ADD_FAILURE() << "no heap bytes in the count";
  return 0;
}

// What a load and unload of a plug-in does to the heap at the least: blocks
// of many small sizes, a few of each, allocated and freed again.
void allocateAndFreeSmallBlocks() {
  constexpr int kBlocks = 4;
  for (std::size_t size = 8; size <= 1024; size += 16) {
    void* blocks[kBlocks];
    for (void*& block : blocks) block = std::malloc(size);
    for (void* block : blocks) std::free(block);
  }
}

TEST(ResourceCount, HeapCountIsTheSameAfterBlocksAreAllocatedAndFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator serves the heap, which the C library's count does not see";
#endif
  const long long before = heapBytes();
  for (int round = 0; round < 3; ++round) {
    allocateAndFreeSmallBlocks();
    EXPECT_EQ(heapBytes(), before) << "after round " << round + 1;
  }
}

TEST(ResourceCount, HeapCountGrowsByEachBlockStillAllocated) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator serves the heap, which the C library's count does not see";
#endif
  // A block below the size that the allocator maps apart, small and large;
  // the count includes each block's header and alignment, less than 64 bytes.
  for (const std::size_t size : {std::size_t{24}, std::size_t{1000}, std::size_t{20000}}) {
    allocateAndFreeSmallBlocks();
    const long long before = heapBytes();
    void* held = std::malloc(size);
    ASSERT_NE(held, nullptr);
    const long long grown = heapBytes() - before;
    std::free(held);
    EXPECT_GE(grown, static_cast<long long>(size)) << "a block of " << size << " bytes";
    EXPECT_LT(grown, static_cast<long long>(size) + 64) << "a block of " << size << " bytes";
  }
}

}  // namespace
}  // namespace KROValidate
