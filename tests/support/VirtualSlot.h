#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace KROTest {

/// Where a virtual operation sits, read from a pointer to member function
/// under the Itanium C++ ABI (GCC and Clang on Linux, MinGW on Windows): the
/// pointer holds 1 + the byte offset of the operation in its virtual table,
/// plus the adjustment that selects the table (0: the primary one).
struct VirtualSlot {
  int slot;              ///< -1 when the operation is not virtual
  std::ptrdiff_t table;  ///< this-adjustment: offset of the base whose table holds it
};

/// The documented slot of a virtual operation. A virtual destructor, always
/// slot 0 in the class documentation, fills two entries of an Itanium table
/// (complete and deleting destructor), so an operation in entry n of a table
/// that starts with the destructor is documented as slot n - 1.
template <typename MemberFunction>
VirtualSlot virtualSlot(MemberFunction function) {
  struct Representation {
    std::ptrdiff_t pointer;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(MemberFunction) == sizeof(Representation), "not an Itanium pointer to member function");
  Representation raw;
  std::memcpy(&raw, &function, sizeof raw);
  if ((raw.pointer & 1) == 0) return {-1, raw.adjustment};
  const auto entry = static_cast<int>((raw.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
  return {entry - 1, raw.adjustment};
}

/// The documented slot, for operations of a class's primary table.
template <typename MemberFunction>
int slotOf(MemberFunction function) {
  return virtualSlot(function).slot;
}

/// True when the addresses are in strictly ascending order: the fields they
/// name are declared in that order.
inline bool ascending(std::initializer_list<const void*> addresses) {
  const char* previous = nullptr;
  for (const void* address : addresses) {
    const char* current = static_cast<const char*>(address);
    if (previous != nullptr && !(previous < current)) return false;
    previous = current;
  }
  return true;
}

}  // namespace KROTest
