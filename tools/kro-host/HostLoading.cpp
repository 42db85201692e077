// kro-host's plug-in files: loading a directory or one file through private
// copies, the records that tie each copy to the user's file, unloading and
// reloading one file while the views stay, and --watch.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "Host.h"
#include "HostText.h"
#include "LoaderRule.h"

namespace KROHost {
namespace {

// Whether the manager's directory search ("*.rpk", in any case on Windows)
// lists the name; its own rule then takes or skips it.
bool endsInRpk(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".rpk";
}

}  // namespace

bool Host::loadDirectory(const std::string& dir) {
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) return false;
  m_out << "[load] the plug-ins of " << utf8(shownPath(dir)) << KROPlatform::kPathSeparator << '\n';
  syncFiles();
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (endsInRpk(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> fresh;
  for (const std::string& name : names) {
    if (const PluginFile* loaded = loadedAs((std::filesystem::path(dir) / name).string())) {
      m_out << "[load] " << utf8(name) << " refused: it is loaded already, as " << utf8(loaded->shown)
            << "; nothing of it runs again\n";
      continue;
    }
    fresh.push_back(name);
  }
  loadCopies(dir, fresh, true);
  return true;
}

bool Host::loadFile(const std::string& path) {
  const std::filesystem::path file(path);
  return loadCopies(file.has_parent_path() ? file.parent_path().string() : std::string(), {file.filename().string()},
                    false);
}

// The manager loads a private copy of each file (see PluginCopies.h), as its
// directory load when `wholeDirectory` is set: the names found in the copy's
// directory, LoginFace.rpk first, with the bus messages of that load. Lines
// name the user's files. True when every file loaded.
bool Host::loadCopies(const std::string& dir, const std::vector<std::string>& names, bool wholeDirectory) {
  std::vector<PrivateCopies::Copied> copied;
  const std::string copyDir = m_copies.copy(dir, names, copied);
  const std::string libraryDir = copyDir + KROPlatform::kPathSeparator;
  const std::vector<std::string> libraries = noteCopies(dir, copied, copyDir, wholeDirectory);
  bool ok = libraries.size() == copied.size();
  // The libraries shipped beside the plug-in are linked beside its copy; where
  // a link could not be made the system finds them in the original directory.
  std::error_code error;
  const std::string original = std::filesystem::absolute(dir.empty() ? "." : dir, error).string();
  if (wholeDirectory) {
    m_loadingDirectory = libraryDir;
    beginLoadStep(true);  // each bus message of the load ends one step and begins the next
    m_stage->loadPlugins(libraryDir, original);
    m_loadingDirectory.clear();
  } else if (!libraries.empty()) {
    beginLoadStep(true);
    m_stage->loadPlugin(libraries.front(), original);
    endLoadStep(libraries.front());
  }
  return settleCopies(libraries, copyDir, wholeDirectory) && ok;
}

// The record of each copy made, by the user's file; the paths of the copies
// that the manager is to load, as it will name them.
std::vector<std::string> Host::noteCopies(const std::string& dir, const std::vector<PrivateCopies::Copied>& copied,
                                          const std::string& copyDir, bool wholeDirectory) {
  const std::string libraryDir = copyDir + KROPlatform::kPathSeparator;
  std::vector<std::string> libraries;
  for (const PrivateCopies::Copied& copy : copied) {
    const std::string given = dir.empty() ? copy.name : (std::filesystem::path(dir) / copy.name).string();
    const std::string key = fileKey(given);
    PluginFile& file = m_files[key];
    if (file.given.empty()) m_keysByName.emplace(copy.name, key);
    file.given = given;
    file.shown = shownPath(given);
    file.stamp = copy.stamp;
    file.watched = true;
    file.copyDirectory = copyDir;
    if (!copy.ok) {
      ++m_failedLoads;
      m_out << "[load] " << utf8(copy.name) << " failed to load: kro-host could not read the file to copy it\n";
      continue;
    }
    // The manager's directory load puts its own separator after the directory's.
    const std::string library =
        wholeDirectory ? libraryDir + KROPlatform::kPathSeparator + copy.name : libraryDir + copy.name;
    m_pendingCopies[library] = key;
    libraries.push_back(library);
  }
  return libraries;
}

// A copy the manager did not load (or did not reach) leaves no trace. A file
// that the directory search skipped by its name is no plug-in of the
// directory: it is not watched, nor known to reload. True when every copy
// loaded.
bool Host::settleCopies(const std::vector<std::string>& libraries, const std::string& copyDir, bool wholeDirectory) {
  bool ok = true;
  for (const std::string& library : libraries) {
    const auto pending = m_pendingCopies.find(library);
    if (pending == m_pendingCopies.end()) continue;
    const std::string key = pending->second;
    m_pendingCopies.erase(pending);
    if (m_files[key].library == library) continue;
    m_copies.release(copyDir);
    ok = false;
    const std::string name = fileName(library);
    if (!wholeDirectory || loaderSkipReason(name).empty()) continue;
    m_files.erase(key);
    const auto range = m_keysByName.equal_range(name);
    for (auto entry = range.first; entry != range.second; ++entry)
      if (entry->second == key) {
        m_keysByName.erase(entry);
        break;
      }
  }
  return ok;
}

const std::vector<YAV::DynLib*>& Host::libraries() const { return m_stage->libraries(); }

std::set<KRO::FunctionPluginBase*> Host::registeredPlugins() {
  const std::vector<KRO::FunctionPluginBase*> plugins = m_stage->functionPlugins();
  return std::set<KRO::FunctionPluginBase*>(plugins.begin(), plugins.end());
}

// A step costs the same whatever the number of files loaded: the steps of a
// directory load follow one another without a look at the whole registry.
void Host::beginLoadStep(bool resync) {
  if (resync) {
    syncFiles();
    m_knownPlugins = registeredPlugins();
  }
  m_step = LoadStep{};
  m_step.listed = libraries().size();
  m_step.plugins = registry().getNumFunctionPlugins();
  m_step.began = std::chrono::steady_clock::now();
}

void Host::endLoadStep(const std::string& path) {
  const std::string took = milliseconds(std::chrono::steady_clock::now() - m_step.began);
  const auto pending = m_pendingCopies.find(path);
  const std::string key = pending != m_pendingCopies.end() ? pending->second : fileKey(path);
  PluginFile& file = m_files[key];
  if (file.given.empty()) {  // a file that plug-in code had the manager load
    file.given = path;
    file.shown = shownPath(path);
    m_keysByName.emplace(fileName(file.shown), key);
  }
  const std::vector<YAV::DynLib*>& listed = libraries();
  YAV::DynLib* added = nullptr;
  if (listed.size() > m_step.listed && listed.back()->libraryName() == path) {
    added = listed.back();
  } else if (listed.size() != m_step.listed) {  // an entry loaded or unloaded others meanwhile
    for (YAV::DynLib* lib : listed)
      if (lib->libraryName() == path) added = lib;
  }
  if (added != nullptr) {
    file.library = path;
    file.lib = added;
    m_keyOfLibrary[path] = key;
    if (file.stamp.node != 0) m_keyOfNode[file.stamp.node] = key;
    notePlugins(file);
  } else {
    file.library.clear();
    file.lib = nullptr;
  }
  reportLoad(file, added != nullptr, took);
  beginLoadStep(false);
}

// The function plugins that the load step of `file` registered.
void Host::notePlugins(PluginFile& file) {
  file.plugins.clear();
  if (registry().getNumFunctionPlugins() == m_step.plugins + m_step.announced.size()) {
    for (const std::string& handle : m_step.announced)
      if (KRO::FunctionPluginBase* plugin = registry().getFunctionPlugin(handle)) file.plugins.insert(plugin);
    m_knownPlugins.insert(file.plugins.begin(), file.plugins.end());
  } else {  // registered without a bus message, or others went: the registry tells
    const std::set<KRO::FunctionPluginBase*> now = registeredPlugins();
    for (KRO::FunctionPluginBase* plugin : now)
      if (m_knownPlugins.count(plugin) == 0) file.plugins.insert(plugin);
    m_knownPlugins = now;
  }
}

void Host::reportLoad(const PluginFile& file, bool added, const std::string& took) {
  const std::string name = utf8(fileName(file.shown));
  if (!added) {
    ++m_failedLoads;
    m_out << "[load] " << name << " failed to load, in " << took << " (the [box] and [log] lines say why)\n";
  } else if (m_step.signs.startMissing) {
    ++m_failedLoads;
    m_out << "[load] " << name << " loaded in " << took << ", but not started: it has no " << kStartEntry << '\n';
  } else if (m_step.signs.startThrew) {
    ++m_failedLoads;
    m_out << "[load] " << name << " loaded in " << took << ", but its " << kStartEntry << " threw\n";
  } else {
    m_out << "[load] " << name << " loaded and started in " << took << '\n';
  }
}

// Plug-in code may unload libraries through the manager: a record whose copy
// is no longer listed is then marked unloaded. Looked at whenever the number
// of listed libraries differs from the host's records.
void Host::syncFiles() {
  if (m_stage == nullptr || m_keyOfLibrary.size() == libraries().size()) return;
  const std::set<const YAV::DynLib*> listed(libraries().begin(), libraries().end());
  for (auto entry = m_keyOfLibrary.begin(); entry != m_keyOfLibrary.end();) {
    PluginFile& file = m_files[entry->second];
    if (file.library == entry->first && listed.count(file.lib) != 0) {
      ++entry;
      continue;
    }
    if (file.library == entry->first) {
      file.library.clear();
      file.lib = nullptr;
      m_copies.release(file.copyDirectory);
      m_keyOfNode.erase(file.stamp.node);
    }
    entry = m_keyOfLibrary.erase(entry);
  }
}

// The loaded file that `path` names: by any spelling of its path, or by its
// node as another link to the same file, which the system would map as the
// same module.
const Host::PluginFile* Host::loadedAs(const std::string& path) {
  if (const PluginFile* file = loadedFile(fileKey(path))) return file;
  const FileStamp stamp = stampOf(path);
  const auto same = m_keyOfNode.find(stamp.node);
  return stamp.node != 0 && same != m_keyOfNode.end() ? loadedFile(same->second) : nullptr;
}

Host::PluginFile* Host::loadedFile(const std::string& key) {
  const auto found = m_files.find(key);
  return found != m_files.end() && !found->second.library.empty() ? &found->second : nullptr;
}

// The key of the file that `word` names: by its path, as any spelling of the
// same file, or by its file name alone when one file has it; with
// `loadedOnly`, only among the files loaded now.
std::string Host::keyOf(const std::string& word, bool loadedOnly) {
  syncFiles();
  const std::string key = fileKey(word);
  const auto found = m_files.find(key);
  if (found != m_files.end() && (!loadedOnly || !found->second.library.empty())) return key;
  std::vector<std::string> named;
  const auto range = m_keysByName.equal_range(word);
  for (auto entry = range.first; entry != range.second; ++entry)
    if (!loadedOnly || loadedFile(entry->second) != nullptr) named.push_back(entry->second);
  if (named.size() == 1) return named.front();
  if (named.size() > 1) throw BadInput{"more than one plug-in file is called " + inQuotes(word), "the file's path"};
  std::vector<std::string> files;
  if (loadedOnly) {
    for (const YAV::DynLib* lib : libraries()) {
      const auto known = m_keyOfLibrary.find(lib->libraryName());
      if (known != m_keyOfLibrary.end()) files.push_back(utf8(fileName(m_files[known->second].shown)));
    }
  } else {
    for (const auto& entry : m_files) files.push_back(utf8(fileName(entry.second.shown)));
  }
  throw BadInput{std::string(loadedOnly ? "no loaded plug-in file " : "no plug-in file ") + inQuotes(word),
                 std::string(loadedOnly ? "one of the loaded plug-in files: " : "a plug-in file's path, or one of ") +
                     joined(files)};
}

// The manager's unloadPlugin() calls only the stop entry; a host that keeps
// its views gives the library its shutdown entry first, as the manager's own
// shutdown does, so that the plug-in takes back what the views hold.
void Host::unloadLibrary(const std::string& key) {
  PluginFile& file = m_files.at(key);
  const std::string path = file.library;
  const std::string name = utf8(fileName(file.shown));
  const std::set<KRO::FunctionPluginBase*> plugins = file.plugins;
  const std::map<HWND, KRO::FunctionPluginBase*> activeBefore = activePlugins();
  const std::size_t countBefore = registry().getNumFunctionPlugins();
  if (auto entry = reinterpret_cast<void (*)()>(file.lib->getFunction(kShutdownEntry))) {
    try {
      entry();
    } catch (const std::exception& failure) {
      ++m_entryExceptions;
      m_out << "[host] " << kShutdownEntry << " of " << utf8(file.shown) << " threw: " << utf8(failure.what()) << '\n';
    } catch (...) {
      ++m_entryExceptions;
      m_out << "[host] " << kShutdownEntry << " of " << utf8(file.shown) << " threw an exception of unknown type\n";
    }
  }
  // Each of the file's plugins gone, and no other: the registry need not be walked.
  if (registry().getNumFunctionPlugins() + plugins.size() != countBefore) takeBackLeftovers(key, plugins);
  reportWithdrawn(activeBefore, plugins, name);
  for (KRO::FunctionPluginBase* plugin : plugins) m_knownPlugins.erase(plugin);
  // What the shutdown entry did may have reached this record: looked up anew.
  PluginFile& after = m_files.at(key);
  after.plugins.clear();
  if (!after.library.empty()) {
    m_stage->unloadPlugin(path);
    m_keyOfLibrary.erase(path);
    m_keyOfNode.erase(after.stamp.node);
    after.library.clear();
    after.lib = nullptr;
    m_copies.release(after.copyDirectory);
  }
  m_out << "[unload] " << name << ": shut down, stopped and unloaded\n";
}

// The function plugins of the file `key` that are still registered after its
// shutdown entry: each is removed with a warning, at an unload as at the
// host's shutdown.
void Host::takeBackLeftovers(const std::string& key, const std::set<KRO::FunctionPluginBase*>& plugins) {
  const std::set<KRO::FunctionPluginBase*> registered = registeredPlugins();
  const std::string name = utf8(fileName(m_files.at(key).shown));
  for (KRO::FunctionPluginBase* plugin : plugins) {
    if (registered.count(plugin) == 0) continue;
    warn(name + " left its function plugin " + inQuotes(utf8(plugin->getHandle())) + " registered after " +
         kShutdownEntry + "; the host removed it");
    registry().removeFunctionPlugin(plugin);
  }
}

// The plugin that each view has active.
std::map<HWND, KRO::FunctionPluginBase*> Host::activePlugins() {
  std::map<HWND, KRO::FunctionPluginBase*> active;
  for (const std::unique_ptr<View>& view : m_stage->views())
    if (KRO::SubFrame* frame = dispatcher()->getSubFrame(view->hWnd))
      active[view->hWnd] = frame->getActiveFunctionPlugin();
  return active;
}

// A plugin that leaves the registry leaves every view with it (and what the
// library still holds of the file when it unloads it is taken out with a
// warning): the views whose active plugin came from the file have none now.
void Host::reportWithdrawn(const std::map<HWND, KRO::FunctionPluginBase*>& activeBefore,
                           const std::set<KRO::FunctionPluginBase*>& plugins, const std::string& file) {
  for (const std::unique_ptr<View>& view : m_stage->views()) {
    const auto before = activeBefore.find(view->hWnd);
    KRO::SubFrame* frame = dispatcher()->getSubFrame(view->hWnd);
    if (frame == nullptr || before == activeBefore.end() || plugins.count(before->second) == 0) continue;
    if (frame->getActiveFunctionPlugin() == nullptr)
      m_out << "[view] " << view->name << ": no active function plugin, " << file << " goes\n";
  }
}

// A file whose reload failed stays watched: the next build that loads is
// picked up.
void Host::reloadChangedFiles() {
  syncFiles();
  std::vector<std::string> changed;
  for (auto& entry : m_files)
    if (entry.second.watched && changedSince(entry.second.stamp, entry.second.given)) changed.push_back(entry.first);
  for (const std::string& key : changed) {
    const auto found = m_files.find(key);
    if (found == m_files.end()) continue;
    const std::string name = utf8(fileName(found->second.shown));
    const std::string given = found->second.given;
    m_out << "[watch] " << name << " changed on disk: reloading it\n";
    if (!found->second.library.empty()) unloadLibrary(key);
    if (loadFile(given))
      m_out << "[watch] " << name << " reloaded\n";
    else
      m_out << "[watch] " << name << ": the reload failed; kro-host watches it still and loads the next build\n";
  }
}

// --- commands ---------------------------------------------------------------

void Host::cmdLoad(const Words& args) {
  const bool anyway = args.size() == 2 && args[0] == "--anyway";
  if (args.size() == 2 && !anyway) throw BadInput{inQuotes(args[0]) + " before the path", "\"load [--anyway] <path>\""};
  const std::string& path = args.back();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    if (!loadDirectory(path))
      throw BadInput{"no plug-in directory " + inQuotes(path), "a directory holding .rpk plug-in files"};
    return;
  }
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string skipped = loaderSkipReason(name);
  if (!skipped.empty() && !anyway)
    throw BadInput{"the plug-in manager's directory load skips " + inQuotes(name) + ": " + skipped,
                   "a file named <base without dots>.rpk, or \"load --anyway " + path + "\" to load it all the same"};
  syncFiles();
  if (const PluginFile* loaded = loadedAs(path)) {
    m_out << "[load] " << utf8(name) << " refused: it is loaded already, as " << utf8(loaded->shown)
          << "; nothing of it runs again\n";
    return;
  }
  m_out << "[load] the plug-in file " << utf8(shownPath(path)) << '\n';
  if (!skipped.empty())
    m_out << "[load] " << utf8(name) << ": a directory load would skip it (" << skipped << "); loaded as asked\n";
  loadFile(path);
}

void Host::cmdUnload(const Words& args) {
  const std::string key = keyOf(args[0], true);
  m_files.at(key).watched = false;
  unloadLibrary(key);
}

// A file that is not loaded (unloaded, or its last load failed) is loaded.
void Host::cmdReload(const Words& args) {
  std::string key;
  try {
    key = keyOf(args[0], false);
  } catch (const BadInput&) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(args[0], error)) throw;
    cmdLoad(args);
    return;
  }
  const std::string given = m_files.at(key).given;
  if (!m_files.at(key).library.empty()) unloadLibrary(key);
  loadFile(given);
}

void Host::cmdWatch(const Words&) { reloadChangedFiles(); }

}  // namespace KROHost
