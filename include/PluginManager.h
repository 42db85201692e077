#pragma once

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
/// before unloading); any of them may be missing. Nothing here switches the
/// module state; only loadPlugins() posts on the bus.
class KRO_EXPORT PluginManager : public TOVRAL_KRO_KERNEL::CMessageListenerBase {
public:
  PluginManager();
  /// shutdownPlugins(), then unloadPlugins(), then the registry goes, which
  /// unloads whatever it still holds.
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
  /// the running count, also when its load failed. A directory with no such
  /// file is logged ("Cannot find any library in Directory" + dir).
  void loadPlugins(const std::string& dir);
  /// Loads one library and calls its "dllStartPlugin". A library that cannot
  /// be loaded is shown in a message box ("加载" + path + "失败!", caption
  /// "提示") with the loader's reason in the log, and is not listed; one
  /// without "dllStartPlugin" is logged ("初始化 " + path + "失败!") and stays
  /// loaded. A path that is already listed is refused: the library is neither
  /// listed nor started a second time, so no pass reaches it twice.
  void loadPlugin(const std::string& path);
  /// Calls "dllStopPlugin" of the first listed library loaded from exactly
  /// `path`, then unloads it; an unlisted path does nothing.
  void unloadPlugin(const std::string& path);
  /// Calls each "dllStopPlugin" and unloads each library, last loaded first;
  /// afterwards nothing is listed.
  void unloadPlugins();
  /// Calls each "dllShutdownPlugin", last loaded first; the libraries stay.
  void shutdownPlugins();

protected:
  /// The registry that owns the library objects; created with the manager.
  std::unique_ptr<KRODynLibManager> m_libraryRegistry;
  /// Every listed library, in the order of loading; owned by the registry.
  std::vector<YAV::DynLib*> m_loadedLibraries;
};

}  // namespace KRO
