#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ResourceCount.h"

namespace KROValidate {
namespace {

// glibc's allocator keeps freed small blocks in a cache of each thread for
// reuse, and mallinfo2() counts the cached blocks as in use: a load and
// unload that allocates and frees the same blocks each time would seem to
// grow until the cache is full. Filling the cache of every small size
// before each count makes it hold the same blocks at every count, so that
// two counts differ only by the blocks that are still allocated. The cache
// holds 7 blocks of each of 64 sizes (16-byte steps) by default; more blocks
// than that go back to the allocator's free lists, which are not counted.
constexpr std::size_t kCachedSizes = 64;
constexpr std::size_t kBlocksPerSize = 16;

long long heapBytesInUse() {
#if !defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer its own allocator serves the program, which
  // this count does not see, and what the filling takes would be new memory
  // each time (freed blocks wait in its quarantine): new mappings.
  static void* blocks[kCachedSizes * kBlocksPerSize];
  std::size_t taken = 0;
  for (std::size_t size = 0; size < kCachedSizes; ++size)
    for (std::size_t block = 0; block < kBlocksPerSize; ++block)
      if (void* memory = std::malloc(size * 16 + 8)) blocks[taken++] = memory;
  while (taken > 0) std::free(blocks[--taken]);
#endif
  return static_cast<long long>(mallinfo2().uordblks);
}

}  // namespace

ResourceCount countResources() {
  ResourceCount count;
  std::error_code error;
  long long fds = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
    ++fds;
  long long mappings = 0;
  {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) ++mappings;
  }
  count.values = {{{"file descriptors", fds - 1, 1},  // less the one of the count
                   {"memory mappings", mappings, 1},
                   {"heap bytes", heapBytesInUse(), 64 * 1024}}};
  return count;
}

}  // namespace KROValidate
