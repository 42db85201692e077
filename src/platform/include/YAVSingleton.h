#pragma once

#include <cassert>

namespace YAV {

/// Base of the engine's and the framework's singletons. The constructor
/// records the object being built as the instance (an earlier one is simply
/// replaced) and the destructor of the instance clears it; destroying any
/// other object, such as a copy, leaves the instance in place. The static `ms_Singleton` of each
/// instantiation is defined, and exported, by the library that owns T.
template <typename T>
class Singleton {
public:
  Singleton() { ms_Singleton = static_cast<T*>(this); }
  ~Singleton() {
    if (ms_Singleton == static_cast<T*>(this)) ms_Singleton = nullptr;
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
};

}  // namespace YAV
