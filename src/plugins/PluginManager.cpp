#include "PluginManager.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "KROCrt.h"
#include "KRODynLibManager.h"
#include "KROLibraryFile.h"
#include "KROMessages.h"
#include "KROPlatform.h"
#include "YAVDynLib.h"
#include "YAVException.h"
#include "core/GuiThread.h"
#include "core/PluginCall.h"
#include "core/PluginHoldings.h"
#include "core/Report.h"
#include "core/Texts.h"
#include "plugins/LoadTrace.h"
#include "plugins/PluginFile.h"

namespace KRO {
namespace {

using EntryPoint = void (*)();

constexpr char kStartEntry[] = "dllStartPlugin";
constexpr char kShutdownEntry[] = "dllShutdownPlugin";
constexpr char kStopEntry[] = "dllStopPlugin";
constexpr char kLoginPluginName[] = "LoginFace.rpk";

// The time since `start`, in whole microseconds, as text.
std::string microsecondsSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) + " us";
}

// A library that is not loaded: `reason` in the log, where there is one,
// and the message box.
void reportFailedLoad(const std::string& path, const std::string& reason) {
  if (!reason.empty()) Report::log(reason);
  Report::notice(Text::kLoadPrefix + path + Text::kFailedSuffix);
}

// The library known to the manager (listed, or waiting for its running entry
// before its unload) that holds the same module as `lib`, or null. Asked at
// every load: the listed libraries lie side by side and are walked first;
// the states, a step from node to node, only while a library waits, which
// is known there alone.
template <typename States>
const YAV::DynLib* sameModuleAs(const std::vector<YAV::DynLib*>& list, const States& states, const YAV::DynLib& lib) {
  for (const YAV::DynLib* known : list)
    if (known != &lib && known->isSameModule(lib)) return known;
  if (states.size() == list.size()) return nullptr;
  for (const auto& known : states)
    if (known.first != &lib && known.first->isSameModule(lib)) return known.first;
  return nullptr;
}

// The position of `lib` in `list`, the listed libraries, or the list's
// length when it is not listed. The list stands in the order of listing, so
// a library's listing number finds it by halves; the last one, which every
// pass of the manager takes, is looked at first.
template <typename States>
std::size_t positionIn(const std::vector<YAV::DynLib*>& list, const States& states, const YAV::DynLib* lib) {
  if (!list.empty() && list.back() == lib) return list.size() - 1;
  const auto state = states.find(lib);
  if (state == states.end() || state->second.unloadDue) return list.size();
  const auto listingOf = [&states](const YAV::DynLib* listed) {
    const auto found = states.find(listed);
    return found == states.end() ? 0 : found->second.listing;
  };
  const auto at = std::lower_bound(list.begin(), list.end(), state->second.listing,
                                   [&](const YAV::DynLib* listed, unsigned long n) { return listingOf(listed) < n; });
  if (at != list.end() && *at == lib) return static_cast<std::size_t>(at - list.begin());
  // A list that a derived class rearranged: looked for step by step.
  return static_cast<std::size_t>(std::find(list.begin(), list.end(), lib) - list.begin());
}

}  // namespace

PluginManager::PluginManager() : m_libraryRegistry(std::make_unique<KRODynLibManager>()) {
  detail::claimGuiThread("PluginManager::PluginManager");
}

namespace {

// A library whose manager went while its code ran: stopped (unless it was),
// swept and unloaded as the manager would have, and its object destroyed.
void unloadOrphan(void* stopDue, YAV::DynLib* lib) noexcept {
  if (stopDue != nullptr) {
    if (auto entry = reinterpret_cast<EntryPoint>(lib->getFunction(kStopEntry)))
      detail::callPlugin(detail::CodeCallee(reinterpret_cast<const void*>(entry), kStopEntry, lib->libraryName()),
                         entry);
  }
  detail::PluginHoldings::unloadLibrary(lib);
}

}  // namespace

PluginManager::~PluginManager() {
  try {
    shutdownPlugins();
    while (!m_loadedLibraries.empty()) {
      stopAndUnload(m_loadedLibraries.back());
      // Libraries loaded by a stop entry are listed last, after every library
      // that has been shut down, so the last one tells whether any came.
      if (!m_loadedLibraries.empty() && !m_states[m_loadedLibraries.back()].shutDown) shutdownPlugins();
    }
  } catch (...) {
    // Only the reports can throw here (out of memory); the registry still
    // unloads what is left.
  }
  // Libraries whose code runs (the manager is destroyed from inside it) are
  // not the registry's to unload any more: they go once that code returns.
  for (auto& known : m_states) {
    if (!known.second.unloadDue) continue;
    YAV::DynLib* lib = const_cast<YAV::DynLib*>(known.first);
    m_libraryRegistry->m_libraryMap.erase(lib->libraryName());
    // A library as the owner tells the orphan's unload that its stop entry is still due.
    detail::handOverUnload(this, lib, &unloadOrphan, known.second.stopped ? nullptr : lib);
  }
}

long PluginManager::OnNotifyMessage(const char* msgName, WPARAM, LPARAM) { return msgName == nullptr ? 0 : 1; }

void PluginManager::loadPlugins(const std::string& dir) {
  detail::claimGuiThread("PluginManager::loadPlugins");
  const std::string pattern = dir + "*." + PluginFile::kExtension;
  std::vector<std::string> found;
  std::string loginPath;

  const bool trace = LoadTrace::on();
  _finddata64i32_t entry{};
  const std::intptr_t search = _findfirst64i32(pattern.c_str(), &entry);
  if (search != -1) {
    do {
      const std::string name = entry.name;
      if (const char* skipped = PluginFile::nameSkipReason(name)) {
        if (trace) LoadTrace::line(dir + KROPlatform::kPathSeparator + name + ": skipped: " + skipped);
        continue;
      }
      std::string path = dir + KROPlatform::kPathSeparator + name;
      if (trace) LoadTrace::line(path + ": taken");
      if (name == kLoginPluginName) loginPath = path;
      found.push_back(std::move(path));
    } while (_findnext64i32(search, &entry) == 0);
    _findclose(search);
  }

  if (found.empty()) Report::log(Text::kNoLibraryInDirectory + dir);

  if (!loginPath.empty()) {
    loadPlugin(loginPath);
    detail::broadcast(MSG_PLUGINS_LOADING, 0, static_cast<LPARAM>(found.size()));
  }

  LPARAM loaded = 0;
  for (const std::string& path : found) {  // a local list: plug-ins cannot change it
    if (path == loginPath) continue;
    loadPlugin(path);
    ++loaded;
    detail::broadcast(MSG_PLUGIN_LOADED, reinterpret_cast<WPARAM>(&path), loaded);
  }
}

void PluginManager::loadPlugin(const std::string& path) {
  detail::claimGuiThread("PluginManager::loadPlugin");
  // The file is looked at before the system maps it, which runs the
  // plug-in's constructors: a plug-in built against another binary
  // interface must not run at all.
  const bool trace = LoadTrace::on();
  const KROPlatform::LibraryFile file = KROPlatform::inspectLibraryFile(path);
  if (trace) LoadTrace::line(path + ": " + LoadTrace::describe(file));
  const std::string refused = PluginFile::refusal(path, file);
  if (!refused.empty()) {
    reportFailedLoad(path, refused);
    return;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point loading = trace ? Clock::now() : Clock::time_point{};
  YAV::DynLib* lib = nullptr;
  try {
    lib = m_libraryRegistry->load(path, file);  // the look taken above: the file is not read again
  } catch (const YAV::Exception& failure) {
    reportFailedLoad(path, failure.getDescription());
    return;
  } catch (...) {
    reportFailedLoad(path, "");
    return;
  }
  if (trace) LoadTrace::line(path + ": loaded in " + microsecondsSince(loading));
  // The registry hands back the object it already holds for a path that was
  // loaded before; listing it twice would stop and unload it twice.
  if (m_states.count(lib) != 0) {
    if (trace) LoadTrace::line(path + ": loaded already: not started again");
    return;
  }
  if (refuseSecondSpelling(lib)) return;
  m_loadedLibraries.push_back(lib);
  ++m_listChanges;
  m_states[lib] = LibraryState{};
  m_states[lib].listing = m_listChanges;
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a copy on purpose
  const std::string name = path;  // `path` may be a string that the entry frees
  const Clock::time_point starting = trace ? Clock::now() : Clock::time_point{};
  if (!callEntry(lib, kStartEntry)) Report::log(Text::kInitialisePrefix + name + Text::kFailedSuffix);
  if (trace) LoadTrace::line(name + ": started in " + microsecondsSince(starting));
}

// A path that reaches a module loaded already under another spelling is
// refused as the same path is: starting the module again would hand its
// entries a second time to a plug-in that holds its objects in statics. The
// registry's object for this spelling gives the system back its count.
bool PluginManager::refuseSecondSpelling(YAV::DynLib* lib) {
  const YAV::DynLib* loaded = sameModuleAs(m_loadedLibraries, m_states, *lib);
  if (loaded == nullptr) return false;
  Report::log("Library " + lib->libraryName() + " is the module of " + loaded->libraryName() +
              ", which is loaded already: not started again");
  m_libraryRegistry->unload(lib);
  return true;
}

void PluginManager::unloadPlugin(const std::string& path) {
  detail::onGuiThread("PluginManager::unloadPlugin");
  // The registry holds one object per path text and the manager lists an
  // object once, so the registry's object for `path`, when it is listed, is
  // the first listed library of that name.
  const auto& held = m_libraryRegistry->m_libraryMap;
  const auto found = held.find(path);
  if (found == held.end() || positionIn(m_loadedLibraries, m_states, found->second) == m_loadedLibraries.size()) return;
  stopAndUnload(found->second);
}

void PluginManager::unloadPlugins() {
  detail::onGuiThread("PluginManager::unloadPlugins");
  while (!m_loadedLibraries.empty()) stopAndUnload(m_loadedLibraries.back());
}

void PluginManager::shutdownPlugins() {
  detail::onGuiThread("PluginManager::shutdownPlugins");
  // Walks down from the last library. An entry may change the list; then the
  // walk starts again from the end, where libraries loaded meanwhile stand,
  // and passes over those already shut down.
  std::size_t next = m_loadedLibraries.size();
  while (next > 0) {
    YAV::DynLib* lib = m_loadedLibraries[next - 1];
    LibraryState& state = m_states[lib];
    if (state.shutDown) {
      --next;
      continue;
    }
    state.shutDown = true;
    const unsigned long changes = m_listChanges;
    callEntry(lib, kShutdownEntry);
    next = m_listChanges == changes ? next - 1 : m_loadedLibraries.size();
  }
}

// Returns false when the library lacks the entry as a function. The entry may
// unload `lib` itself (through unloadPlugin or unloadPlugins); its stop and
// unload then wait until the entry has returned (unloadWhenIdle), and run
// as the entry's call ends: after the call `lib` is not read again.
bool PluginManager::callEntry(YAV::DynLib* lib, const char* name) {
  // A variable exported under an entry's name counts as no entry: calling it
  // would run its bytes as code.
  auto entry = reinterpret_cast<EntryPoint>(lib->getFunction(name));
  if (LoadTrace::on()) LoadTrace::line(lib->libraryName() + ": " + name + (entry != nullptr ? " found" : " missing"));
  if (entry == nullptr) return false;
  detail::callPlugin(detail::CodeCallee(reinterpret_cast<const void*>(entry), name, lib->libraryName()), entry);
  return true;
}

void PluginManager::stopAndUnload(YAV::DynLib* lib) {
  LibraryState& state = m_states[lib];
  // A library whose code runs gets its stop entry when it has returned.
  if (!state.stopped && !detail::Running::inLibrary(*lib)) {
    state.stopped = true;
    callEntry(lib, kStopEntry);
  }
  // The stop entry may have unloaded this library (or others) itself.
  const std::size_t listed = positionIn(m_loadedLibraries, m_states, lib);
  if (listed == m_loadedLibraries.size()) return;
  m_loadedLibraries.erase(m_loadedLibraries.begin() + static_cast<std::ptrdiff_t>(listed));
  ++m_listChanges;
  unloadWhenIdle(lib);
}

void PluginManager::unloadWhenIdle(YAV::DynLib* lib) {
  LibraryState& state = m_states[lib];
  if (detail::Running::inLibrary(*lib)) {
    if (state.unloadDue) return;
    try {
      detail::unloadWhenReturned(detail::DeferredUnload{lib, &PluginManager::unloadWaited, this});
      state.unloadDue = true;
      return;
    } catch (...) {
      // No memory to wait: unloaded now, as before the library waited.
    }
  }
  stopAndRelease(lib);
}

// The stop entry, where it is still due, then the sweep and the unload.
void PluginManager::stopAndRelease(YAV::DynLib* lib) {
  if (!m_states[lib].stopped) {
    m_states[lib].stopped = true;
    callEntry(lib, kStopEntry);
  }
  m_states.erase(lib);
  detail::PluginHoldings::unloadLibrary(*m_libraryRegistry, lib);
}

void PluginManager::unloadWaited(void* manager, YAV::DynLib* lib) noexcept {
  try {
    static_cast<PluginManager*>(manager)->stopAndRelease(lib);
  } catch (...) {
    // Only a report can throw (out of memory): the library stays loaded.
  }
}

}  // namespace KRO
