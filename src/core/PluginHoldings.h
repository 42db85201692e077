#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "YAVDynLib.h"

namespace KRO {

class FunctionPluginBase;
class FunctionPluginManager;
class Object;
class SubDLLThreadManager;
class SubFrame;

namespace detail {

class Sweep;

/// The plug-in objects that the library holds, seen across the classes that
/// hold them (the views, the function plugin registry, the thread manager,
/// the input creator), for the two moments that concern all of them at once:
/// a function plugin that leaves, and a library that is unloaded. Nothing
/// here is bookkeeping: each call walks what the holders hold at that moment,
/// so registering and routing cost nothing for it. Each part is defined with
/// the holder it reads, so that no layer includes one above it.
struct PluginHoldings {
  /// Leaves no registered view pointing at `plugin`: a view whose active
  /// function plugin it is has none afterwards, and every frame-state record
  /// and saved edit state that names it names no plugin (its other fields
  /// stay). Calls nothing, on the plugin or elsewhere, and allocates
  /// nothing. Null does nothing. (src/view)
  static void withdrawFromViews(const FunctionPluginBase* plugin) noexcept;
  /// What ~FunctionPluginBase does for the plugin that dies: it leaves every
  /// entry of the function plugin registry that holds it, and every view.
  /// (src/function)
  static void forget(const FunctionPluginBase& plugin) noexcept;
  /// Before `library` is unloaded: takes every object whose code is the
  /// library's (the library's module holds its virtual table) out of every
  /// place of the library that still holds it, without calling it and
  /// without deleting it, and logs one line per object, beginning with
  /// "Warning: ", that names the object, every place it was held in and the
  /// library. Objects that are the library's own static data and leave by
  /// their own destructor as the library unloads (UI components, input
  /// factories, function plugins) are left to it. Never throws. (src/plugins)
  static void releaseLeftovers(const YAV::DynLib& library) noexcept;

  /// Leaves `frame` (registered or not) pointing at `plugin` nowhere, as
  /// withdrawFromViews() leaves each registered view. (src/view)
  static void clearPlugin(SubFrame& frame, const FunctionPluginBase* plugin) noexcept;

private:
  // The parts that read the holders' own fields; none calls out of the library.
  static void sweepViews(Sweep& sweep);                                      // src/view
  static void sweepView(SubFrame& frame, Sweep& sweep);                      // src/view
  static void sweepRegistry(FunctionPluginManager& registry, Sweep& sweep);  // src/function
  static void sweepThreads(SubDLLThreadManager& threads, Sweep& sweep);      // src/threads
  static void sweepFactories(Sweep& sweep);                                  // src/components
};

/// "0x" and the address in hexadecimal digits, as the warnings show handles
/// and addresses on both targets.
inline std::string addressText(const void* address) {
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

/// What releaseLeftovers() finds of one library: the test of an object, and
/// the objects found with every place that held them.
class Sweep {
public:
  explicit Sweep(const YAV::DynLib& library) : m_library(library) {}

  /// Whether the code of the polymorphic object at `object` is the
  /// library's: on the C++ ABI of both targets its first word points into
  /// the virtual table of its class, which the module of the class's code
  /// holds.
  bool codeIn(const void* object) const {
    const void* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    return m_library.contains(table);
  }
  /// Whether `object` is static data of the library, which its unload destroys.
  bool staticOf(const void* object) const { return m_library.contains(object); }
  /// An object of the library's code that nothing else takes out: one that
  /// is the library's static data leaves by its own destructor as the
  /// library unloads, when its class's destructor unregisters it.
  bool leftBehind(const void* object) const { return codeIn(object) && !staticOf(object); }

  /// `object`, a `kind` ("UI component") named `name`, was held at `place`.
  /// `asObject` is the object as an Object, null for other kinds.
  void note(const void* object, const Object* asObject, const char* kind, std::string name, std::string place) {
    for (Found& known : m_found) {
      if (known.object == object) {
        known.places.push_back(std::move(place));
        return;
      }
    }
    m_found.push_back(Found{object, asObject, kind, std::move(name), {std::move(place)}});
  }
  /// An Object, named by its class name, its handle when it has none.
  void note(const Object& object, const char* kind, std::string place);

  /// Keeps the objects found reachable for leak checkers (they are leaked on
  /// purpose) and ends every watch of them: their code is going.
  void abandon();
  /// Logs one line per object found.
  void report() const;

private:
  struct Found {
    const void* object;
    const Object* asObject;
    const char* kind;
    std::string name;
    std::vector<std::string> places;
  };

  const YAV::DynLib& m_library;
  std::vector<Found> m_found;
};

}  // namespace detail
}  // namespace KRO
