#include "FunctionPluginManager.h"

#include <iterator>

#include "Afx.h"
#include "KROMessages.h"
#include "PluginBase.h"
#include "core/GuiThread.h"
#include "core/PluginCall.h"
#include "core/PluginHoldings.h"
#include "core/State.h"
#include "core/Texts.h"
#include "core/ViewLink.h"

namespace KRO {

FunctionPluginManager::FunctionPluginManager() {
  detail::claimGuiThread("FunctionPluginManager::FunctionPluginManager");
  AFX_MANAGE_STATE(detail::libraryModuleState());
}

FunctionPluginManager::~FunctionPluginManager() {
  detail::onGuiThread("FunctionPluginManager::~FunctionPluginManager");
  AFX_MANAGE_STATE(detail::libraryModuleState());
  m_pluginMap.clear();
}

int FunctionPluginManager::addFunctionPlugin(FunctionPluginBase* plugin) {
  detail::onGuiThread("FunctionPluginManager::addFunctionPlugin");
  AFX_MANAGE_STATE(detail::libraryModuleState());
  if (plugin == nullptr) return 0;
  const std::string handle = plugin->getHandle();
  if (handle != Text::kLoginPluginHandle)
    detail::broadcast(MSG_FUNCTION_PLUGIN_ADDED, reinterpret_cast<WPARAM>(&handle), 0);
  {
    const detail::Running running(detail::Running::codeOf(plugin), "registerFunctions", detail::kFunctionPlugin,
                                  *plugin);
    plugin->registerFunctions();
  }
  // Stored under the handle as it reads now: registerFunctions() may set it.
  m_pluginMap[plugin->getHandle()] = plugin;
  return 1;
}

void FunctionPluginManager::removeFunctionPlugin(FunctionPluginBase* plugin) {
  detail::onGuiThread("FunctionPluginManager::removeFunctionPlugin");
  AFX_MANAGE_STATE(detail::libraryModuleState());
  if (plugin == nullptr) return;
  removeFunctionPlugin(plugin->getHandle());
  detail::PluginHoldings::withdrawFromViews(plugin);
}

void FunctionPluginManager::removeFunctionPlugin(const std::string& handle) {
  detail::onGuiThread("FunctionPluginManager::removeFunctionPlugin");
  AFX_MANAGE_STATE(detail::libraryModuleState());
  const auto entry = m_pluginMap.find(handle);
  if (entry == m_pluginMap.end()) return;
  FunctionPluginBase* const removed = entry->second;
  m_pluginMap.erase(entry);
  detail::PluginHoldings::withdrawFromViews(removed);
}

FunctionPluginBase* FunctionPluginManager::getFunctionPlugin(const std::string& handle) {
  detail::onGuiThread("FunctionPluginManager::getFunctionPlugin");
  AFX_MANAGE_STATE(detail::libraryModuleState());
  const auto it = m_pluginMap.find(handle);
  return it != m_pluginMap.end() ? it->second : nullptr;
}

YAV::MapIterator<FunctionPluginManager::PluginMap> FunctionPluginManager::getFunctionPluginIterator() {
  detail::onGuiThread("FunctionPluginManager::getFunctionPluginIterator");
  return YAV::MapIterator<PluginMap>(m_pluginMap.begin(), m_pluginMap.end());
}

unsigned FunctionPluginManager::getNumFunctionPlugins() {
  detail::onGuiThread("FunctionPluginManager::getNumFunctionPlugins");
  AFX_MANAGE_STATE(detail::libraryModuleState());
  return static_cast<unsigned>(m_pluginMap.size());
}

long FunctionPluginManager::executePluginFunc(const std::string& handle, unsigned itemId, unsigned wParam,
                                              long lParam) {
  detail::onGuiThread("FunctionPluginManager::executePluginFunc");
  AFX_MANAGE_STATE(detail::libraryModuleState());
  FunctionPluginBase* plugin = getFunctionPlugin(handle);
  if (plugin == nullptr) return 0;
  // A host without a dispatcher has no view that could be active.
  if (!detail::executeInActiveView(*plugin, itemId, wParam, lParam)) {
    const std::string name = plugin->getItemName(itemId);
    const detail::Running running(detail::Running::codeOf(plugin), "executeFunction", detail::kFunctionPlugin, *plugin);
    plugin->executeFunction(name, wParam, lParam);
  }
  return 1;
}

long FunctionPluginManager::executePluginFunc(FunctionPluginBase* plugin, unsigned itemId, unsigned wParam,
                                              long lParam) {
  detail::onGuiThread("FunctionPluginManager::executePluginFunc");
  AFX_MANAGE_STATE(detail::libraryModuleState());
  if (plugin == nullptr) return 0;
  const std::string handle = plugin->getHandle();
  return executePluginFunc(handle, itemId, wParam, lParam);
}

void detail::PluginHoldings::forget(const FunctionPluginBase& plugin) noexcept {
  if (FunctionPluginManager* registry = FunctionPluginManager::getSingletonPtr()) {
    auto& plugins = registry->m_pluginMap;
    for (auto it = plugins.begin(); it != plugins.end();)
      it = it->second == &plugin ? plugins.erase(it) : std::next(it);
  }
  withdrawFromViews(&plugin);
}

void detail::PluginHoldings::sweepRegistry(FunctionPluginManager& registry, Sweep& sweep) {
  auto& plugins = registry.m_pluginMap;
  for (auto it = plugins.begin(); it != plugins.end();) {
    if (!sweep.leftBehind(it->second)) {
      ++it;
      continue;
    }
    // Noted before the erase, because the text is built from the entry's key.
    sweep.note(*it->second, "function plugin", "the function plugin registry (handle \"" + it->first + "\")");
    it = plugins.erase(it);
  }
}

}  // namespace KRO
