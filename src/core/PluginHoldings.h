#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "YAVDynLib.h"
#include "core/PluginCall.h"

namespace KRO {

class FunctionPluginBase;
class FunctionPluginManager;
class KRODynLibManager;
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
  /// Unloads `library` through `registry` (which destroys it), and before
  /// that takes every object whose code goes with it (its virtual table lies
  /// in the library's module or in a library unloaded with it) out of every
  /// place of the library that still holds it, and every bus and log
  /// listener of that code out of the host kernel's lists, without calling
  /// it and without deleting it. Logs one line per object, beginning with
  /// "Warning: ", that names the object, every place it was held in and the
  /// library. An object in the static storage of what is unloaded and of a
  /// kind that leaves by its own destructor (a UI component, an input
  /// factory, a function plugin, a listener) is reported only when the
  /// unload did not destroy it, after the unload. Never throws. (src/plugins)
  static void unloadLibrary(KRODynLibManager& registry, YAV::DynLib* library) noexcept;
  /// The same for a library that no registry holds any more (its manager
  /// went while its code ran): unloaded and destroyed here. (src/plugins)
  static void unloadLibrary(YAV::DynLib* library) noexcept;

private:
  // Sweeps, then calls `unload` for the library, then reports what only the
  // unload can tell.
  static void unloadWith(YAV::DynLib* library, void (*unload)(void* context, YAV::DynLib* library),
                         void* context) noexcept;
  // The parts that read the holders' own fields; none calls out of the library.
  static void clearPlugin(SubFrame& frame, const FunctionPluginBase* plugin) noexcept;
  static void sweepViews(Sweep& sweep);                                      // src/view
  static void sweepView(SubFrame& frame, Sweep& sweep);                      // src/view
  static void sweepRegistry(FunctionPluginManager& registry, Sweep& sweep);  // src/function
  static void sweepThreads(SubDLLThreadManager& threads, Sweep& sweep);      // src/threads
  static void sweepFactories(Sweep& sweep);                                  // src/components
  static void sweepListeners(Sweep& sweep);                                  // src/plugins
  static void sweepStaticListeners(Sweep& sweep);                            // src/plugins
};

/// "0x" and the address in hexadecimal digits, as the warnings show handles
/// and addresses on both targets.
inline std::string addressText(const void* address) {
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

/// What unloadLibrary() finds of one library: the test of an object, and
/// the objects found with every place that held them.
class Sweep {
public:
  /// The memory of the library and of what goes with it is read here, once:
  /// each test below then costs the same however many modules are loaded.
  explicit Sweep(const YAV::DynLib& library) : m_libraryName(library.libraryName()), m_ranges(library.unloadRanges()) {}
  ~Sweep() { stopWatching(); }
  Sweep(const Sweep&) = delete;  // holds watches, links of the stack
  Sweep& operator=(const Sweep&) = delete;

  /// Whether `address` lies in the memory that the unload gives back. Reads
  /// nothing at `address`.
  bool inLibrary(const void* address) const {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const YAV::AddressRange& range : m_ranges)
      if (at >= range.begin && at < range.end) return true;
    return false;
  }
  /// Whether the code of the polymorphic object at `object` goes with the
  /// library: on the C++ ABI of both targets its first word points into the
  /// virtual table of its class, which the module of the class's code holds.
  bool codeIn(const void* object) const {
    const void* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    return inLibrary(table);
  }
  /// Whether `object` lies in the static storage of what is unloaded.
  bool staticOf(const void* object) const { return inLibrary(object); }
  /// An object of the library's code, in any storage: one in the static
  /// storage of what is unloaded whose destructor runs as it unloads is
  /// reported only if that destructor did not run (see reportPending()).
  bool leftBehind(const void* object) const { return codeIn(object); }

  /// `object`, a `kind` ("UI component") named `name`, was held at `place`.
  /// `asObject` is the object as an Object, null for other kinds.
  void note(const void* object, const Object* asObject, const char* kind, std::string name, std::string place) {
    for (Found& known : m_found) {
      if (known.object == object) {
        known.places.push_back(std::move(place));
        return;
      }
    }
    m_found.push_back(Found{object, asObject, kind, std::move(name), {std::move(place)}, false});
    m_found.back().pending = staticOf(object) && leavesByItsDestructor(kind);
  }
  /// An Object, named by its class name, its handle when it has none.
  void note(const Object& object, const char* kind, std::string place);

  /// Keeps the objects found on the heap reachable for leak checkers (they
  /// are leaked on purpose), ends every watch of the objects found (their
  /// code is going) and starts one of each static object found whose class's
  /// destructor leaves its holders by itself.
  void abandon();
  /// Logs one line per object found since the last report, but for those
  /// that abandon() watches.
  void report();
  /// After the unload: logs one line for each object that abandon() watches
  /// and that the unload did not destroy (its storage is never destroyed),
  /// and one for each object found since the last report: static listeners,
  /// which are looked for after the unload.
  void reportPending();

private:
  struct Found {
    const void* object;
    const Object* asObject;
    const char* kind;
    std::string name;
    std::vector<std::string> places;
    bool pending;  // static, of a kind whose destructor leaves its holders
  };

  static bool leavesByItsDestructor(const char* kind);
  // The bytes of the library's own part of an object of `kind`.
  static std::size_t basePartSize(const char* kind);
  void report(const Found& found) const;
  void stopWatching() noexcept;

  std::string m_libraryName;  // the library object dies with the unload
  std::vector<YAV::AddressRange> m_ranges;
  std::vector<Found> m_found;
  std::size_t m_reported = 0;  // m_found up to here has been dealt with
  // One watch per pending object, in m_found's order; started and ended as
  // the links of one stack.
  std::unique_ptr<std::optional<Watch>[]> m_watches;
  std::vector<std::size_t> m_watched;  // the position in m_found of each watch
  // A copy of the library's part of each watched object, made before the
  // unload: the storage of one that is never destroyed goes with the unload,
  // and the copy keeps what it points to reachable for leak checkers.
  std::vector<std::unique_ptr<unsigned char[]>> m_copies;
};

}  // namespace detail
}  // namespace KRO
