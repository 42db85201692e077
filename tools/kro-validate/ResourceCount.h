#pragma once

#include <array>

// What the process holds of the system, counted for the resources test.
namespace KROValidate {

struct ResourceValue {
  const char* name;  ///< "file descriptors", "heap bytes", "GDI objects"
  long long amount;
  double tolerancePerCycle;  ///< growth per cycle from this on is a fault
};

struct ResourceCount {
  /// The same names in the same order every call. Held in place: a count
  /// allocates nothing, so that one count kept does not show in the next.
  std::array<ResourceValue, 3> values;
};

/// Linux: open file descriptors, memory mappings and the heap's bytes in use
/// (blocks allocated and not freed; what the allocator caches for reuse counts
/// the same at every count);
/// Windows: kernel handles, GDI objects and user objects (windows, menus).
ResourceCount countResources();

}  // namespace KROValidate
