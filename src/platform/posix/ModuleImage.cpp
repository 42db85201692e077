// POSIX backend only: whether an address lies in a loaded module's image.
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "KROPlatform.h"

namespace {

using Range = std::pair<std::uintptr_t, std::uintptr_t>;  // [first, second)

// The mapped segments of every loaded module, in address order, with the
// loader's counts of loadings and unloadings they stand for.
struct Images {
  std::vector<Range> ranges;
  unsigned long long adds = 0;
  unsigned long long subs = 0;
  bool read = false;
};

struct Counts {
  unsigned long long adds;
  unsigned long long subs;
};

// The counts come with every module's record: the first one is enough.
int countsOf(dl_phdr_info* info, std::size_t size, void* data) {
  if (size < offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) return 1;
  *static_cast<Counts*>(data) = Counts{info->dlpi_adds, info->dlpi_subs};
  return 1;
}

int collect(dl_phdr_info* info, std::size_t, void* data) {
  auto& ranges = *static_cast<std::vector<Range>*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || header.p_memsz == 0) continue;
    const std::uintptr_t first = info->dlpi_addr + header.p_vaddr;
    ranges.emplace_back(first, first + header.p_memsz);
  }
  return 0;
}

}  // namespace

bool KROPlatform::inModuleImage(const void* address) noexcept {
  // Never destroyed: objects that statics of any module hold are deleted
  // until the process ends.
  alignas(Images) static unsigned char storage[sizeof(Images)];
  static Images& images = *new (storage) Images;
  Counts now{0, 0};
  dl_iterate_phdr(&countsOf, &now);
  if (!images.read || now.adds != images.adds || now.subs != images.subs) {
    try {
      std::vector<Range> ranges;
      dl_iterate_phdr(&collect, &ranges);
      std::sort(ranges.begin(), ranges.end());
      images.ranges = std::move(ranges);
      images.adds = now.adds;
      images.subs = now.subs;
      images.read = true;
    } catch (...) {
      // Out of memory: asked again next time; until then nothing counts as
      // static, the answer of an address on the heap.
      return false;
    }
  }
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  const auto after = std::upper_bound(images.ranges.begin(), images.ranges.end(), Range{at, UINTPTR_MAX});
  return after != images.ranges.begin() && at < std::prev(after)->second;
}
