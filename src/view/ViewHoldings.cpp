// What the views hold of plug-in code, for a plugin that leaves and for a
// library that is unloaded (core/PluginHoldings.h).
#include <cstddef>
#include <string>

#include "InputBase.h"
#include "PluginBase.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "core/PluginHoldings.h"
#include "core/State.h"

namespace KRO::detail {
namespace {

constexpr char kUIComponent[] = "UI component";
constexpr char kController[] = "input controller";
constexpr char kPlugin[] = "function plugin";

}  // namespace

// Addresses are only compared from here on and the plugin is never called, so this is usable while
// the plugin is going away. Views, frame states and saved states stay; they just lose the pointer.
void PluginHoldings::withdrawFromViews(const FunctionPluginBase* plugin) noexcept {
  if (plugin == nullptr) return;
  for (auto& entry : windowRegistry()) clearPlugin(*entry.second.subFrame, plugin);
}

// One plugin can sit in several places at once, so all three are searched without stopping at the
// first match.
void PluginHoldings::clearPlugin(SubFrame& frame, const FunctionPluginBase* plugin) noexcept {
  if (frame.m_activeFunctionPlugin == plugin) frame.m_activeFunctionPlugin = nullptr;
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
  // Captures by reference, so the view's name is built at the first finding and reused for later
  // ones in the same sub-frame.
  const auto of = [&frame, &view](const std::string& what) {
    if (view.empty()) view = "view " + addressText(frame.m_hParentWnd) + " (sub-frame \"" + frame.getName() + "\")";
    return what + " of " + view;
  };
  auto& components = frame.m_uiList;
  // The index advances only past a component that stays. With A, X, B and X left behind, erasing
  // at 1 moves B to 1, where it is tested next.
  for (std::size_t i = 0; i < components.size();) {
    CUIBase* ui = components[i];
    if (!sweep.leftBehind(ui)) {
      ++i;
      continue;
    }
    // Noted before the erase, while the list still holds the pointer; erasing drops the pointer
    // and does not delete the component.
    sweep.note(*ui, kUIComponent, of("the UI components"));
    components.erase(components.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // A static controller goes too: the sub-frame would delete it.
  bool activeTaken = false;
  for (auto it = frame.m_inputMap.begin(); it != frame.m_inputMap.end();) {
    CInputBase* input = it->second;
    if (!sweep.codeIn(input)) {
      ++it;
      continue;
    }
    // The active pointer keeps its old value until the loop ends, so this comparison holds for
    // every entry, and a replacement is chosen only among controllers that stay.
    const bool active = input == frame.m_activeInput;
    sweep.note(*input, kController, of(active ? "the input controllers (the active one)" : "the input controllers"));
    activeTaken = activeTaken || active;
    it = frame.m_inputMap.erase(it);
  }
  // As RemoveInputBase leaves it, without a call.
  if (activeTaken) frame.m_activeInput = frame.m_inputMap.empty() ? nullptr : frame.m_inputMap.begin()->second;

  if (FunctionPluginBase* plugin = frame.m_activeFunctionPlugin; plugin != nullptr && sweep.leftBehind(plugin)) {
    sweep.note(*plugin, kPlugin, of("the active function plugin"));
    frame.m_activeFunctionPlugin = nullptr;
  }
  // A plugin that is active and also held by two frame states is noted three times, once per
  // place.
  for (auto& state : frame.m_frameStates) {
    FunctionPluginBase* plugin = state.second->plugin;
    if (plugin == nullptr || !sweep.leftBehind(plugin)) continue;
    sweep.note(*plugin, kPlugin, of("frame state " + std::to_string(state.first)));
    state.second->plugin = nullptr;
  }
  // Saved records are edited in place, so the stack keeps its depth and order; null entries are
  // skipped.
  for (_KRO_FRAME_STATE_INFO* saved : frame.m_editStateStack) {
    if (saved == nullptr || saved->plugin == nullptr || !sweep.leftBehind(saved->plugin)) continue;
    sweep.note(*saved->plugin, kPlugin, of("the saved edit state"));
    saved->plugin = nullptr;
  }
}

}  // namespace KRO::detail
