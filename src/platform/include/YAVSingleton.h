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
  // The T that `base` belongs to. While the base is built the T is not alive
  // yet (nor any more while the base is destroyed), so converting `this` down
  // to T* would consult a virtual table that is not T's. Converting up is
  // plain address arithmetic for a non-virtual base; its offset, taken on a
  // probe address that is never dereferenced, gives the same pointer.
  static T* enclosing(Singleton* base) {
    T* const probe = reinterpret_cast<T*>(alignof(T) * 64);
    const std::ptrdiff_t offset =
        reinterpret_cast<char*>(static_cast<Singleton*>(probe)) - reinterpret_cast<char*>(probe);
    return reinterpret_cast<T*>(reinterpret_cast<char*>(base) - offset);
  }
};

}  // namespace YAV
