#pragma once

#include <vector>

// What the process holds of the system, counted for the resources test.
namespace KROValidate {

struct ResourceValue {
  const char* name;  ///< "file descriptors", "heap bytes", "GDI objects"
  long long amount;
  double tolerancePerCycle;  ///< growth per cycle from this on is a fault
};

struct ResourceCount {
  std::vector<ResourceValue> values;  ///< the same names in the same order every call
};

/// Linux: open file descriptors, memory mappings and the heap's bytes in use;
/// Windows: kernel handles, GDI objects and user objects (windows, menus).
ResourceCount countResources();

}  // namespace KROValidate
