// The frame states and the edit-state stack of a sub-frame.
#include <memory>

#include "PluginBase.h"
#include "SubFrame.h"
#include "core/GuiThread.h"
#include "core/PluginCall.h"

namespace KRO {

int SubFrame::addFrameState(unsigned long id, _KRO_FRAME_STATE_INFO* info) {
  detail::onGuiThread("SubFrame::addFrameState");
  if (info == nullptr) return 0;
  // The copy comes first: `info` may be the record it replaces.
  auto copy = std::make_unique<_KRO_FRAME_STATE_INFO>(*info);
  const auto existing = m_frameStates.find(id);
  if (existing != m_frameStates.end()) {
    delete existing->second;
    existing->second = copy.release();
  } else {
    m_frameStates.emplace(id, copy.get());
    static_cast<void>(copy.release());
  }
  return 1;
}

unsigned long SubFrame::getFrameState() { return m_frameState; }

_KRO_FRAME_STATE_INFO* SubFrame::getFrameStateInfo(unsigned long id) {
  const auto found = m_frameStates.find(id);
  return found != m_frameStates.end() ? found->second : nullptr;
}

int SubFrame::setFrameState(unsigned long id, int execute) {
  detail::onGuiThread("SubFrame::setFrameState");
  const _KRO_FRAME_STATE_INFO* info = getFrameStateInfo(id);
  if (info == nullptr) return 0;
  // Everything is read before the first plugin call: end() and begin() may
  // already change or delete the record, and the function may switch states.
  FunctionPluginBase* const plugin = info->plugin;
  const unsigned int itemId = info->itemId;
  const unsigned int wParam = info->wParam;
  const long lParam = info->lParam;

  const detail::Watch guard(*this);
  if (plugin != nullptr) setActiveFunctionPlugin(plugin);
  if (!guard.alive()) return 1;  // end() or begin() removed the window
  m_frameState = id;
  if (execute != 1) return 1;
  if (FunctionPluginBase* active = m_activeFunctionPlugin) {
    const std::string name = active->getItemName(itemId);
    const detail::Running running(detail::Running::codeOf(active), "executeFunction", detail::kFunctionPlugin, *active);
    active->executeFunction(name, wParam, lParam);
  }
  return 1;
}

int SubFrame::setEditStatePluginInfo(_KRO_FRAME_STATE_INFO* info) {
  detail::onGuiThread("SubFrame::setEditStatePluginInfo");
  _KRO_FRAME_STATE_INFO* edit = getFrameStateInfo(FRAME_STATE_EDIT);
  if (info == nullptr || edit == nullptr) return 0;
  *edit = *info;
  return 1;
}

unsigned int SubFrame::getNumFrameStates() { return static_cast<unsigned int>(m_frameStates.size()); }

void SubFrame::deleteAllStates() {
  for (const auto& state : m_frameStates) delete state.second;
  m_frameStates.clear();
}

long SubFrame::beginEdit() {
  detail::onGuiThread("SubFrame::beginEdit");
  const _KRO_FRAME_STATE_INFO* edit = getFrameStateInfo(FRAME_STATE_EDIT);
  if (edit == nullptr || edit->plugin == nullptr) return 0;
  setFrameState(FRAME_STATE_EDIT, /*execute=*/1);
  return 1;
}

long SubFrame::beginInteract() {
  detail::onGuiThread("SubFrame::beginInteract");
  if (getFrameStateInfo(FRAME_STATE_INTERACT) == nullptr) return 0;
  setFrameState(FRAME_STATE_INTERACT, /*execute=*/1);
  return 1;
}

long SubFrame::endUserAction() {
  detail::onGuiThread("SubFrame::endUserAction");
  setFrameState(FRAME_STATE_SYSTEM, /*execute=*/1);
  return 1;
}

long SubFrame::getAllState(std::vector<unsigned long>& ids) {
  for (const auto& state : m_frameStates) ids.push_back(state.first);
  return static_cast<long>(ids.size());
}

int SubFrame::pushEditState() {
  detail::onGuiThread("SubFrame::pushEditState");
  if (!m_editStateStack.empty()) return 0;
  const _KRO_FRAME_STATE_INFO* edit = getFrameStateInfo(FRAME_STATE_EDIT);
  if (edit == nullptr) return 0;
  auto copy = std::make_unique<_KRO_FRAME_STATE_INFO>(*edit);
  m_editStateStack.push_back(copy.get());
  static_cast<void>(copy.release());
  return 1;
}

int SubFrame::popEditState() {
  detail::onGuiThread("SubFrame::popEditState");
  if (m_editStateStack.empty()) return 0;
  _KRO_FRAME_STATE_INFO* saved = m_editStateStack.back();
  if (saved == nullptr) return 0;
  // Without the edit state there is nowhere to put the record back: it stays
  // saved rather than being dropped while the call reports success.
  if (getFrameStateInfo(FRAME_STATE_EDIT) == nullptr) return 0;
  // Off the stack before the switch, whose end() and begin() may use the
  // stack themselves (and could otherwise release the record under us).
  m_editStateStack.pop_back();
  const std::unique_ptr<_KRO_FRAME_STATE_INFO> owned(saved);
  setEditStatePluginInfo(saved);
  setFrameState(FRAME_STATE_EDIT, /*execute=*/0);
  return 1;
}

_KRO_FRAME_STATE_INFO* SubFrame::topEditStateInfo() {
  return m_editStateStack.empty() ? nullptr : m_editStateStack.back();
}

void SubFrame::clearStateStack() {
  while (!m_editStateStack.empty()) {
    delete m_editStateStack.back();
    m_editStateStack.pop_back();
  }
}

}  // namespace KRO
