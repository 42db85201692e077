// Windows backend only: whether an address lies in a loaded module's image.
#include "KROPlatform.h"

// A module's image, its data and zeroed data included, is mapped as one
// region type: the query costs the same however many modules are loaded.
bool KROPlatform::inModuleImage(const void* address) noexcept {
  MEMORY_BASIC_INFORMATION region{};
  if (address == nullptr || VirtualQuery(address, &region, sizeof region) != sizeof region) return false;
  return region.State == MEM_COMMIT && region.Type == MEM_IMAGE;
}
