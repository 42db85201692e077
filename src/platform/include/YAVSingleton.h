#pragma once

#include <cassert>
#include <cstddef>

namespace YAV {

/// Base of the engine's and the framework's singletons. The constructor
/// records the object being built as the instance (an earlier one is simply
/// replaced) and the destructor of the instance clears it; destroying any
/// other object, such as a copy, leaves the instance in place. The static `ms_Singleton` of each
/// instantiation is defined, and exported, by the library that owns T.
template <typename T>
class Singleton {
public:
  Singleton() { ms_Singleton = enclosing(this); }
  ~Singleton() {
    if (ms_Singleton == enclosing(this)) ms_Singleton = nullptr;
  }

  Singleton(const Singleton&) = default;  // a copy does not become the instance
  Singleton& operator=(const Singleton&) = default;

  /// The instance; there must be one.
  static T& getSingleton() {
    assert(ms_Singleton != nullptr && "no instance of this singleton exists");
    return *ms_Singleton;
  }
  /// The instance, or null when there is none. Creates nothing.
  static T* getSingletonPtr() { return ms_Singleton; }

protected:
  static T* ms_Singleton;

private:
  // The T that `base` is part of. While this base is being built or
  // destroyed the object is not a T yet (or any more), so it cannot be cast
  // down to one (a polymorphic T makes that visible to the undefined-
  // behaviour sanitizer); the base's offset inside a T is taken from an upcast
  // of storage shaped like a T instead.
  static T* enclosing(Singleton* base) {
    alignas(T) static unsigned char shape[sizeof(T)];
    T* const probe = reinterpret_cast<T*>(shape);
    const std::ptrdiff_t offset =
        reinterpret_cast<char*>(static_cast<Singleton*>(probe)) - reinterpret_cast<char*>(probe);
    return reinterpret_cast<T*>(reinterpret_cast<char*>(base) - offset);
  }
};

}  // namespace YAV
