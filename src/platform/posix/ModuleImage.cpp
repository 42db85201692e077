// POSIX backend only: whether an address lies in a loaded module's image.
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <vector>

#include "KROPlatform.h"
#include "ModuleSegments.h"
#include "YAVDynLib.h"

namespace {

using YAV::AddressRange;

// The mapped segments of every loaded module, in address order, with the
// loader's counts of loadings and unloadings they stand for.
struct Images {
  std::vector<AddressRange> ranges;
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
  KROPlatform::detail::appendLoadable(info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum,
                                      *static_cast<std::vector<AddressRange>*>(data));
  return 0;
}

bool startsBefore(const AddressRange& range, const AddressRange& other) { return range.begin < other.begin; }

// The ranges as the loader holds them now, read again after each loading or
// unloading of a module; null when they could not be read (out of memory).
const Images* currentImages() noexcept {
  // Never destroyed: objects that statics of any module hold are deleted
  // until the process ends.
  alignas(Images) static unsigned char storage[sizeof(Images)];
  static Images& images = *new (storage) Images;
  Counts now{0, 0};
  dl_iterate_phdr(&countsOf, &now);
  if (!images.read || now.adds != images.adds || now.subs != images.subs) {
    try {
      std::vector<AddressRange> ranges;
      dl_iterate_phdr(&collect, &ranges);
      std::sort(ranges.begin(), ranges.end(), &startsBefore);
      images.ranges = std::move(ranges);
      images.adds = now.adds;
      images.subs = now.subs;
      images.read = true;
    } catch (...) {
      // Out of memory: asked again next time.
      return nullptr;
    }
  }
  return &images;
}

bool inRanges(const Images& images, const void* address) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  // The first range that starts after `at`; the one before it is the only
  // one that may hold it, since segments do not overlap.
  const auto after = std::upper_bound(images.ranges.begin(), images.ranges.end(), AddressRange{at, at}, &startsBefore);
  return after != images.ranges.begin() && at < std::prev(after)->end;
}

}  // namespace

// Until the ranges can be read again nothing counts as static, the answer
// of an address on the heap.
bool KROPlatform::inModuleImage(const void* address) noexcept {
  const Images* images = currentImages();
  return images != nullptr && inRanges(*images, address);
}

void KROPlatform::inModuleImages(const void* const* addresses, std::size_t count, bool* answers) noexcept {
  if (count == 0) return;
  const Images* images = currentImages();
  for (std::size_t i = 0; i < count; ++i) answers[i] = images != nullptr && inRanges(*images, addresses[i]);
}
