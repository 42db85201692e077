#pragma once

/// \file
/// FunctionPluginManager: the registry of function plugins, and the running of
/// their commands.

#include <map>
#include <string>

#include "KROExport.h"
#include "YAVIterator.h"
#include "YAVSingleton.h"

namespace KRO {
class FunctionPluginBase;
class FunctionPluginManager;
namespace detail {
struct PluginHoldings;
}
}  // namespace KRO

// The instance pointer of the singleton, defined and exported by the
// library; the reference leaves it to YAV::Singleton, whose header it
// does not cover.
/// \cond
template <>
KRO_EXPORT KRO::FunctionPluginManager* YAV::Singleton<KRO::FunctionPluginManager>::ms_Singleton;
/// \endcond

namespace KRO {

/// The one registry of function plugins, keyed by handle (Object::getHandle()
/// as it read when the plugin was added). It owns no plugin: adding, removing
/// and destroying the registry leave the plugins and their item trees alone.
/// A plugin that is destroyed leaves the registry and every view by itself
/// (~FunctionPluginBase), and one whose library is unloaded while registered
/// is taken out with a warning (PluginManager).
/// The host creates the one instance before plug-ins register. The
/// constructor, the destructor and every operation except the iterator and
/// the instance accessors run under the library's module state, which is
/// restored on every exit, exceptions included. Exceptions that plugins throw
/// (from registerFunctions() or executeFunction()) pass to the caller: the
/// registry stops none. On Windows no C++ exception may leave a window
/// procedure (user32's frames lie between it and the SendMessage or
/// DispatchMessage that called it, and the process ends there), so a host
/// that calls addFunctionPlugin() or executePluginFunc() inside a window
/// procedure (a WM_COMMAND handler, the typical place of a menu command)
/// catches there. A call from a UI component's, a controller's or a plugin's
/// handler inside a view's road needs nothing: the road stops and logs it.
/// GUI thread only.
class KRO_EXPORT FunctionPluginManager : public YAV::Singleton<FunctionPluginManager> {
public:
  /// The registered plugins by handle, none owned.
  using PluginMap = std::map<std::string, FunctionPluginBase*>;

  /// Becomes the instance, with no plugin registered.
  FunctionPluginManager();
  /// Forgets every plugin and clears the instance.
  virtual ~FunctionPluginManager();

  FunctionPluginManager(const FunctionPluginManager&) = delete;  // one registry per process
  FunctionPluginManager& operator=(const FunctionPluginManager&) = delete;

  /// Posts MSG_FUNCTION_PLUGIN_ADDED with the address of a copy of the
  /// plugin's handle (except for the login plugin, "系统启动登录界面"), calls
  /// the plugin's registerFunctions(), then stores it under its handle as it
  /// reads then, replacing without notice a plugin stored under that handle.
  /// 1; 0 for null, with nothing posted or called. If registerFunctions()
  /// throws, the exception passes and the plugin is not stored.
  int addFunctionPlugin(FunctionPluginBase* plugin);
  /// Forgets whatever plugin is stored under `plugin`'s current handle and
  /// withdraws it and `plugin` from every registered view: a view whose
  /// active function plugin either is has none afterwards (its messages go
  /// to its window procedure and the next plugin activated there ends no
  /// previous one), and the frame states and saved edit states that name
  /// either name no plugin (their other fields stay). Nothing is called on
  /// any plugin: a plugin that wants to know it stops being active ends its
  /// own work before it leaves. Null does nothing. A plugin may call this on
  /// itself from its own handlers and hooks, end() included.
  void removeFunctionPlugin(FunctionPluginBase* plugin);
  /// Forgets the plugin stored under `handle`, if any, and withdraws that
  /// plugin from every registered view as above.
  void removeFunctionPlugin(const std::string& handle);
  /// The plugin stored under `handle`, or null.
  FunctionPluginBase* getFunctionPlugin(const std::string& handle);
  /// Every entry in ascending handle order. The iterator is invalid once the
  /// registry changes.
  YAV::MapIterator<PluginMap> getFunctionPluginIterator();
  /// The number of plugins stored.
  unsigned getNumFunctionPlugins();

  /// Runs the function item `itemId` (command id or position) of the plugin
  /// stored under `handle`. With an active view, through that view's user
  /// edit state: the plugin becomes the view's active function plugin and its
  /// executeFunction() runs with the item's name and the two numbers. Without
  /// one (no active view, or no WindowMsgDispatcher), executeFunction() is
  /// called directly. 1 when a plugin is stored under `handle`, whatever the
  /// plugin did; else 0 and nothing runs. An exception that leaves
  /// executeFunction() leaves this call (see above); through a view, the
  /// plugin is that view's active plugin in the user edit state by then.
  /// Those of begin() and end() are logged by the sub-frame.
  long executePluginFunc(const std::string& handle, unsigned itemId, unsigned wParam, long lParam);
  /// The handle form with `plugin`'s handle, so the plugin that runs is the
  /// one stored under that handle; 0 for null.
  long executePluginFunc(FunctionPluginBase* plugin, unsigned itemId, unsigned wParam, long lParam);

protected:
  PluginMap m_pluginMap;  ///< the registry, as getFunctionPluginIterator() walks it

private:
  friend struct detail::PluginHoldings;  // a plugin that dies, a library that is unloaded
};

}  // namespace KRO
