#include "PluginManager.h"

#include <algorithm>
#include <iterator>

#include "KROCrt.h"
#include "KRODynLibManager.h"
#include "KROMessages.h"
#include "KROPlatform.h"
#include "core/PluginCall.h"
#include "core/Report.h"
#include "core/Texts.h"
#include "YAVDynLib.h"
#include "YAVException.h"
#include "core/PluginHoldings.h"

namespace KRO {
namespace {

using EntryPoint = void (*)();

constexpr char kStartEntry[] = "dllStartPlugin";
constexpr char kShutdownEntry[] = "dllShutdownPlugin";
constexpr char kStopEntry[] = "dllStopPlugin";
constexpr char kPluginExtension[] = "rpk";
constexpr char kLoginPluginName[] = "LoginFace.rpk";

// A plug-in file's name is exactly a base without "." followed by ".rpk".
bool isPluginFileName(const std::string& name) {
  const std::string base = name.substr(0, name.find('.'));
  return base + "." + kPluginExtension == name;
}

}  // namespace

PluginManager::PluginManager() : m_libraryRegistry(std::make_unique<KRODynLibManager>()) {}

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
}

long PluginManager::OnNotifyMessage(const char* msgName, WPARAM, LPARAM) { return msgName == nullptr ? 0 : 1; }

void PluginManager::loadPlugins(const std::string& dir) {
  const std::string pattern = dir + "*." + kPluginExtension;
  std::vector<std::string> found;
  std::string loginPath;

  _finddata64i32_t entry{};
  const std::intptr_t search = _findfirst64i32(pattern.c_str(), &entry);
  if (search != -1) {
    do {
      const std::string name = entry.name;
      if (!isPluginFileName(name)) continue;
      std::string path = dir + KROPlatform::kPathSeparator + name;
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
  YAV::DynLib* lib = nullptr;
  try {
    lib = m_libraryRegistry->load(path);
  } catch (const YAV::Exception& failure) {
    Report::log(failure.getDescription());
    Report::notice(Text::kLoadPrefix + path + Text::kFailedSuffix);
    return;
  } catch (...) {
    Report::notice(Text::kLoadPrefix + path + Text::kFailedSuffix);
    return;
  }
  // The registry hands back the object it already holds for a path that was
  // loaded before; listing it twice would stop and unload it twice.
  if (m_states.count(lib) != 0) return;
  m_loadedLibraries.push_back(lib);
  ++m_listChanges;
  m_states[lib] = LibraryState{};
  const std::string name = path;  // `path` may be a string that the entry frees
  if (!callEntry(lib, kStartEntry)) Report::log(Text::kInitialisePrefix + name + Text::kFailedSuffix);
}

void PluginManager::unloadPlugin(const std::string& path) {
  auto it = std::find_if(m_loadedLibraries.begin(), m_loadedLibraries.end(),
                         [&path](const YAV::DynLib* lib) { return lib->libraryName() == path; });
  if (it != m_loadedLibraries.end()) stopAndUnload(*it);
}

void PluginManager::unloadPlugins() {
  while (!m_loadedLibraries.empty()) stopAndUnload(m_loadedLibraries.back());
}

void PluginManager::shutdownPlugins() {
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

// Returns false when the library lacks the entry as a function. The entry may unload `lib`
// itself (through unloadPlugin or unloadPlugins); its unload then waits here
// until the entry has returned, so that no library, nor the object and the
// name that stand for it, is freed while its code runs.
bool PluginManager::callEntry(YAV::DynLib* lib, const char* name) {
  // A variable exported under an entry's name counts as no entry: calling it
  // would run its bytes as code.
  auto entry = reinterpret_cast<EntryPoint>(lib->getFunction(name));
  if (entry == nullptr) return false;
  ++m_states[lib].entriesRunning;
  detail::callPlugin(detail::Callee(name, lib->libraryName()), entry);
  LibraryState& state = m_states[lib];  // looked up again: the entry may have changed the map
  if (--state.entriesRunning == 0 && state.unloadDue) {
    detail::PluginHoldings::releaseLeftovers(*lib);
    m_states.erase(lib);
    m_libraryRegistry->unload(lib);
  }
  return true;
}

void PluginManager::stopAndUnload(YAV::DynLib* lib) {
  LibraryState& state = m_states[lib];
  if (!state.stopped) {
    state.stopped = true;
    callEntry(lib, kStopEntry);
  }
  // The stop entry may have unloaded this library (or others) itself. Looked
  // for from the end, where the library stopped almost always stands: a
  // search from the front made unloading n libraries cost n * n / 2 steps.
  const auto listed = std::find(m_loadedLibraries.rbegin(), m_loadedLibraries.rend(), lib);
  if (listed == m_loadedLibraries.rend()) return;
  m_loadedLibraries.erase(std::next(listed).base());
  ++m_listChanges;
  unloadWhenIdle(lib);
}

void PluginManager::unloadWhenIdle(YAV::DynLib* lib) {
  LibraryState& state = m_states[lib];
  if (state.entriesRunning > 0) {
    state.unloadDue = true;
    return;
  }
  detail::PluginHoldings::releaseLeftovers(*lib);
  m_states.erase(lib);
  m_libraryRegistry->unload(lib);
}

}  // namespace KRO
