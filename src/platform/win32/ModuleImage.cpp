// Windows backend only: whether an address lies in a loaded module's image.
#include <cstdint>

#include "KROPlatform.h"

namespace {

// A module's image, its data and zeroed data included, is mapped as one
// region type: the query costs the same however many modules are loaded.
bool query(const void* address, MEMORY_BASIC_INFORMATION& region) noexcept {
  return address != nullptr && VirtualQuery(address, &region, sizeof region) == sizeof region;
}

bool isImage(const MEMORY_BASIC_INFORMATION& region) noexcept {
  return region.State == MEM_COMMIT && region.Type == MEM_IMAGE;
}

}  // namespace

bool KROPlatform::inModuleImage(const void* address) noexcept {
  MEMORY_BASIC_INFORMATION region{};
  return query(address, region) && isImage(region);
}

// Every page of a region has the same state and type: an address in the
// region asked about last takes its answer without a query, and objects
// allocated one after the other mostly share a region.
void KROPlatform::inModuleImages(const void* const* addresses, std::size_t count, bool* answers) noexcept {
  MEMORY_BASIC_INFORMATION region{};
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  bool image = false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto at = reinterpret_cast<std::uintptr_t>(addresses[i]);
    if (at < begin || at >= end) {
      if (!query(addresses[i], region)) {
        answers[i] = false;
        continue;
      }
      begin = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
      end = begin + region.RegionSize;
      image = isImage(region);
    }
    answers[i] = image;
  }
}
