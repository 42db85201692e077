#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ResourceCount.h"

namespace KROValidate {

ResourceCount countResources() {
  ResourceCount count;
  std::error_code error;
  long long fds = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
    ++fds;
  long long mappings = 0;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) ++mappings;
  const struct mallinfo2 heap = mallinfo2();
  count.values = {{"file descriptors", fds - 1, 1},  // less the one of the count
                  {"memory mappings", mappings, 1},
                  {"heap bytes", static_cast<long long>(heap.uordblks), 64 * 1024}};
  return count;
}

}  // namespace KROValidate
