#pragma once

// POSIX backend only: the memory that a loaded module maps, read from its
// program headers. The sweep before an unload (unloadRanges) and the check
// for static storage (KROPlatform::inModuleImage) both read it so.

#include <link.h>

#include <vector>

#include "YAVDynLib.h"

namespace KROPlatform::detail {

/// Appends to `ranges` each loadable segment of a size of the module mapped
/// at `base`, whose program headers are the `count` at `segments`. May throw
/// std::bad_alloc.
inline void appendLoadable(ElfW(Addr) base, const ElfW(Phdr) * segments, int count,
                           std::vector<YAV::AddressRange>& ranges) {
  for (int i = 0; i < count; ++i)
    if (segments[i].p_type == PT_LOAD && segments[i].p_memsz != 0)
      ranges.push_back({base + segments[i].p_vaddr, base + segments[i].p_vaddr + segments[i].p_memsz});
}

}  // namespace KROPlatform::detail
