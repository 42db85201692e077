#include "PluginManager.h"

#include <algorithm>

#include "KROCrt.h"
#include "KRODynLibManager.h"
#include "KROMessages.h"
#include "KROPlatform.h"
#include "KROReport.h"
#include "KROTexts.h"
#include "YAVDynLib.h"
#include "YAVException.h"

namespace KRO {
namespace {

using EntryPoint = void (*)();

constexpr char kStartEntry[] = "dllStartPlugin";
constexpr char kShutdownEntry[] = "dllShutdownPlugin";
constexpr char kStopEntry[] = "dllStopPlugin";
constexpr char kPluginExtension[] = "rpk";
constexpr char kLoginPluginName[] = "LoginFace.rpk";

// Calls the entry point `name` of `lib`; false when the library lacks it.
bool callEntry(const YAV::DynLib& lib, const char* name) {
  auto entry = reinterpret_cast<EntryPoint>(lib.getSymbol(name));
  if (entry == nullptr) return false;
  entry();
  return true;
}

// A plug-in file's name is exactly a base without "." followed by ".rpk".
bool isPluginFileName(const std::string& name) {
  const std::string base = name.substr(0, name.find('.'));
  return base + "." + kPluginExtension == name;
}

}  // namespace

PluginManager::PluginManager() : m_libraryRegistry(std::make_unique<KRODynLibManager>()) {}

PluginManager::~PluginManager() {
  shutdownPlugins();
  unloadPlugins();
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
    Report::broadcast(MSG_PLUGINS_LOADING, 0, static_cast<LPARAM>(found.size()));
  }

  LPARAM loaded = 0;
  for (const std::string& path : found) {
    if (path == loginPath) continue;
    loadPlugin(path);
    ++loaded;
    Report::broadcast(MSG_PLUGIN_LOADED, reinterpret_cast<WPARAM>(&path), loaded);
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
  if (std::find(m_loadedLibraries.begin(), m_loadedLibraries.end(), lib) != m_loadedLibraries.end()) return;
  m_loadedLibraries.push_back(lib);
  if (!callEntry(*lib, kStartEntry)) Report::log(Text::kInitialisePrefix + path + Text::kFailedSuffix);
}

void PluginManager::unloadPlugin(const std::string& path) {
  auto it = std::find_if(m_loadedLibraries.begin(), m_loadedLibraries.end(),
                         [&path](const YAV::DynLib* lib) { return lib->libraryName() == path; });
  if (it == m_loadedLibraries.end()) return;
  YAV::DynLib* lib = *it;
  callEntry(*lib, kStopEntry);
  m_loadedLibraries.erase(it);
  m_libraryRegistry->unload(lib);
}

void PluginManager::unloadPlugins() {
  while (!m_loadedLibraries.empty()) {
    YAV::DynLib* lib = m_loadedLibraries.back();
    m_loadedLibraries.pop_back();
    callEntry(*lib, kStopEntry);
    m_libraryRegistry->unload(lib);
  }
}

void PluginManager::shutdownPlugins() {
  for (auto it = m_loadedLibraries.rbegin(); it != m_loadedLibraries.rend(); ++it) callEntry(**it, kShutdownEntry);
}

}  // namespace KRO
