// What the views hold of plug-in code, for a plugin that leaves and for a
// library that is unloaded (core/PluginHoldings.h).
#include <cstddef>
#include <string>
#include <vector>

#include "InputBase.h"
#include "PluginBase.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "core/PluginCall.h"
#include "core/PluginHoldings.h"
#include "view/ViewState.h"

namespace KRO::detail {

// Addresses are only compared from here on and the plugin is never called, so this is usable while
// the plugin is going away. Views, frame states and saved states stay; they just lose the pointer.
void PluginHoldings::withdrawFromViews(const FunctionPluginBase* plugin) noexcept {
  if (plugin == nullptr) return;
  for (auto& entry : windowRegistry()) clearPlugin(*entry.second.subFrame, plugin);
}

void PluginHoldings::clearPlugin(SubFrame& frame, const FunctionPluginBase* plugin) noexcept {
  if (frame.m_activeFunctionPlugin == plugin) {
    frame.m_activeFunctionPlugin = nullptr;
    // A message under way took it from there: it is not asked any more.
    Watch::changed(&frame.m_activeFunctionPlugin);
  }
  for (auto& state : frame.m_frameStates)
    if (state.second->plugin == plugin) state.second->plugin = nullptr;
  for (_KRO_FRAME_STATE_INFO* saved : frame.m_editStateStack)
    if (saved != nullptr && saved->plugin == plugin) saved->plugin = nullptr;
}

void PluginHoldings::sweepViews(Sweep& sweep) {
  for (auto& entry : windowRegistry()) sweepView(*entry.second.subFrame, sweep);
}

void PluginHoldings::sweepView(SubFrame& frame, Sweep& sweep) {
  std::string view;  // named once something is found
  const auto of = [&frame, &view](const std::string& what) {
    if (view.empty()) view = "view " + addressText(frame.m_hParentWnd) + " (sub-frame \"" + frame.getName() + "\")";
    return what + " of " + view;
  };
  // Noted first, taken out after: taking out may sweep the list's empty slots.
  std::vector<CUIBase*> left;
  for (CUIBase* ui : frame.m_uiList) {
    if (ui == nullptr || !sweep.leftBehind(ui)) continue;
    sweep.note(*ui, kUIComponent, of("the UI components"));
    left.push_back(ui);
  }
  for (CUIBase* ui : left) frame.RemoveUIBase(ui);

  // A static controller goes too: the sub-frame would delete it.
  bool activeTaken = false;
  for (auto it = frame.m_inputMap.begin(); it != frame.m_inputMap.end();) {
    CInputBase* input = it->second;
    if (!sweep.codeIn(input)) {
      ++it;
      continue;
    }
    const bool active = input == frame.m_activeInput;
    sweep.note(*input, kInputController,
               of(active ? "the input controllers (the active one)" : "the input controllers"));
    activeTaken = activeTaken || active;
    it = frame.m_inputMap.erase(it);
  }
  // As RemoveInputBase leaves it, without a call.
  if (activeTaken) frame.m_activeInput = frame.m_inputMap.empty() ? nullptr : frame.m_inputMap.begin()->second;

  if (FunctionPluginBase* plugin = frame.m_activeFunctionPlugin; plugin != nullptr && sweep.leftBehind(plugin)) {
    sweep.note(*plugin, kFunctionPlugin, of("the active function plugin"));
    frame.m_activeFunctionPlugin = nullptr;
    Watch::changed(&frame.m_activeFunctionPlugin);
  }
  for (auto& state : frame.m_frameStates) {
    FunctionPluginBase* plugin = state.second->plugin;
    if (plugin == nullptr || !sweep.leftBehind(plugin)) continue;
    sweep.note(*plugin, kFunctionPlugin, of("frame state " + std::to_string(state.first)));
    state.second->plugin = nullptr;
  }
  for (_KRO_FRAME_STATE_INFO* saved : frame.m_editStateStack) {
    if (saved == nullptr || saved->plugin == nullptr || !sweep.leftBehind(saved->plugin)) continue;
    sweep.note(*saved->plugin, kFunctionPlugin, of("the saved edit state"));
    saved->plugin = nullptr;
  }
}

}  // namespace KRO::detail
