#pragma once

/// \file
/// PluginManager: the loading, starting and shutting down of the plug-in files
/// of a directory.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KROExport.h"
#include "KROKernel.h"

namespace YAV {
class DynLib;
}

namespace KRO {

class KRODynLibManager;

/// Turns a directory of plug-in files ("*.rpk") into running plug-ins and
/// shuts them down again. A plug-in library may export, as C functions
/// without arguments, "dllStartPlugin" (called after loading),
/// "dllShutdownPlugin" and "dllStopPlugin" (called, in that order of passes,
/// before unloading); any of them may be missing. A variable exported under
/// one of these names is taken for a missing entry and never called. Nothing here switches the
/// module state; only loadPlugins() posts on the bus.
///
/// The entries are plug-in code and may call back into this manager, directly
/// or through a bus listener: load or unload plug-ins, or run a pass. Whatever
/// they do, each listed library gets its shutdown and its stop entry at most
/// once each, and a library that was unloaded is never reached again.
///
/// A library is unloaded only once no code of it runs. Asked (by any of the
/// operations below, from any plug-in code) while a call into it is on the
/// stack (an entry, a command, a handler of one of its objects, a bus
/// listener of it, a thread object), the library leaves the list at once but
/// its "dllStopPlugin" and its unload wait until the outermost such call has
/// returned, and then follow at once, in the usual order; a load of its path
/// meanwhile is refused as for a listed one. This holds even when the manager
/// itself is destroyed meanwhile. An exception that leaves an entry is logged (the entry's name,
/// the library's path and the exception's text) and the operation goes on.
///
/// Before a library is unloaded (by the destructor, unloadPlugin(),
/// unloadPlugins(), or once the entry it waited for has returned), and after
/// its "dllStopPlugin", every object whose code is that library's (its
/// module holds the object's virtual table) and that the library still
/// holds is taken out: a view's UI components, input controllers (the one
/// with the smallest class name becomes active when the active one goes, as
/// RemoveInputBase has it), active function plugin and the plugins its frame
/// states and saved edit state name; the entries of FunctionPluginManager,
/// SubDLLThreadManager (also a thread object registered under a module state
/// that is the library's own data) and InputCreator. Nothing is called on
/// such an object and nothing deletes it: it is leaked on purpose, since its
/// code goes with the library. One line per object is logged, beginning
/// with "Warning: ", naming its kind, its class name (its handle when it has
/// none, its address for a thread object, the class it makes for a factory),
/// every place that held it and the library's path. An object that is a
/// static of the library itself and unregisters itself in its destructor (a
/// UI component, an input factory, a function plugin) is left to that
/// destructor. Nothing of this runs outside unloading. A plug-in that takes
/// back what it handed over (docs/plugin-guide.md) sees no such line.
class KRO_EXPORT PluginManager : public TOVRAL_KRO_KERNEL::CMessageListenerBase {
public:
  PluginManager();
  /// Shuts down every listed library (last loaded first), then stops and
  /// unloads each (last loaded first); a library that an entry loads on the
  /// way is shut down, stopped and unloaded with the others. Then the
  /// registry goes, which unloads whatever it still holds. Never throws.
  ~PluginManager() override;

  PluginManager(const PluginManager&) = delete;  // owns its libraries
  PluginManager& operator=(const PluginManager&) = delete;

  using TOVRAL_KRO_KERNEL::CMessageListenerBase::OnNotifyMessage;
  /// 0 for a null name, else 1; no other effect.
  long OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) override;

  /// Loads every plug-in file of `dir`, which ends with its separator: the
  /// names that `dir` + "*.rpk" finds and that are exactly a base without
  /// "." plus ".rpk" (so "a.b.rpk" and "x.RPK" are skipped). "LoginFace.rpk"
  /// goes first and is followed by MSG_PLUGINS_LOADING with the number of
  /// files found; each further file by MSG_PLUGIN_LOADED with its path and
  /// the running count, also when its load failed or its start entry threw.
  /// A directory with no such file is logged ("Cannot find any library in
  /// Directory" + dir).
  void loadPlugins(const std::string& dir);
  /// Loads one library, lists it and calls its "dllStartPlugin". A library
  /// that cannot be loaded is shown in a message box ("加载" + path +
  /// "失败!", caption "提示") with the loader's reason in the log, and is not
  /// listed; one without "dllStartPlugin" is logged ("初始化 " + path +
  /// "失败!") and stays loaded, as does one whose start entry threw. A library
  /// that is already listed, or whose unload waits for its running entry, is
  /// refused: it is neither listed nor started a second time. So is a path
  /// that names the file of such a library in other words (another spelling
  /// of its directory, another letter case on Windows, a symbolic link): the
  /// log names both paths, and the module's count with the system stays as
  /// it was.
  void loadPlugin(const std::string& path);
  /// Calls "dllStopPlugin" of the first listed library loaded from exactly
  /// `path` (unless it was stopped already), then unloads it; an unlisted
  /// path does nothing.
  void unloadPlugin(const std::string& path);
  /// Calls each "dllStopPlugin" and unloads each library, last loaded first;
  /// afterwards nothing is listed.
  void unloadPlugins();
  /// Calls the "dllShutdownPlugin" of each listed library that has not had
  /// it yet, last loaded first; the libraries stay listed and loaded.
  void shutdownPlugins();

protected:
  /// The registry that owns the library objects; created with the manager.
  std::unique_ptr<KRODynLibManager> m_libraryRegistry;
  /// Every listed library, in the order of loading; owned by the registry.
  std::vector<YAV::DynLib*> m_loadedLibraries;

private:
  /// What a library known to the manager has been through. A library is
  /// known from its listing until it is unloaded, which for a library whose
  /// code is running is after it has left the list.
  struct LibraryState {
    bool shutDown = false;
    bool stopped = false;
    bool unloadDue = false;     // left the list while code of it ran; waits for it to return
    int entriesRunning = 0;     // no longer counted (the running code is asked for); kept in the record
    unsigned long listing = 0;  // m_listChanges as it was listed: ascends along the list
  };

  bool callEntry(YAV::DynLib* lib, const char* name);
  bool refuseSecondSpelling(YAV::DynLib* lib);
  void stopAndUnload(YAV::DynLib* lib);
  void unloadWhenIdle(YAV::DynLib* lib);
  void stopAndRelease(YAV::DynLib* lib);
  static void unloadWaited(void* manager, YAV::DynLib* lib) noexcept;

  std::map<const YAV::DynLib*, LibraryState> m_states;
  /// Counts the changes of m_loadedLibraries: a pass that calls an entry
  /// learns from it, not from the list's length or contents, whether the
  /// entry changed the list (an unload and a load leave both as they were).
  unsigned long m_listChanges = 0;
};

}  // namespace KRO
