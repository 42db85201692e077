#include "SubFrame.h"

#include <algorithm>

#include "InputBase.h"
#include "InputFactory.h"
#include "KROReport.h"
#include "KROTexts.h"
#include "PluginBase.h"
#include "UIBase.h"
#include "ViewRoad.h"
#include "YAVScene.h"

namespace KRO {

namespace detail {

void escapedFrom(const char* what, const char* kind, const Object& who) noexcept {
  try {
    const std::string& className = who.getClassName();
    Report::escaped(what, std::string(kind) + " " + (className.empty() ? who.getHandle() : className));
  } catch (...) {
    // Naming the object failed as well; the report is lost, the work goes on.
  }
}

}  // namespace detail

namespace {

// Runs a hook of a plug-in object; an exception that leaves it is logged and
// the caller goes on as if the hook had returned.
template <typename Hook>
void runHook(const char* what, const char* kind, const Object& who, Hook&& hook) noexcept {
  try {
    hook();
  } catch (...) {
    detail::escapedFrom(what, kind, who);
  }
}

constexpr char kController[] = "input controller";
constexpr char kPlugin[] = "function plugin";

}  // namespace

SubFrame::SubFrame(YAV::Viewport* viewport, HWND hWnd)
    : Object(),
      m_viewType(VIEW_TYPE_NONE),
      m_viewport(viewport),
      m_frameStates(),
      m_activeFunctionPlugin(nullptr),
      m_frameState(FRAME_STATE_SYSTEM),
      m_editStateStack(),
      m_hParentWnd(hWnd),
      m_uiList(),
      m_activeInput(nullptr),
      m_inputMap(),
      m_enable(true),
      m_walks(nullptr) {
  _KRO_FRAME_STATE_INFO builtIn;
  builtIn.itemId = FRAME_STATE_NO_ITEM;
  builtIn.stateName = Text::kFrameStateSystem;
  addFrameState(FRAME_STATE_SYSTEM, &builtIn);
  builtIn.stateName = Text::kFrameStateEdit;
  addFrameState(FRAME_STATE_EDIT, &builtIn);
  builtIn.stateName = Text::kFrameStateInteract;
  addFrameState(FRAME_STATE_INTERACT, &builtIn);
  m_frameState = FRAME_STATE_SYSTEM;
}

SubFrame::~SubFrame() {
  detail::ViewRoad::frameGoing(*this);
  RemoveAllUIBase();
  RemoveAllInputCls();
  deleteAllStates();
  clearStateStack();
}

long SubFrame::initilize(YAV::Viewport* viewport, const std::string& name, const std::string& description,
                         VIEW_TYPE viewType) {
  m_viewport = viewport;
  setName(name);
  setDescription(description);
  m_viewType = viewType;
  setFrameState(FRAME_STATE_SYSTEM, /*execute=*/1);
  return 1;
}

YAV::Viewport* SubFrame::getFrameViewport() { return m_viewport; }

HWND SubFrame::getParentWnd() { return m_hParentWnd; }

VIEW_TYPE SubFrame::getViewType() { return m_viewType; }

bool SubFrame::isEnable() const { return m_enable; }

void SubFrame::setEnable(bool enable) { m_enable = enable; }

long SubFrame::AddInputBase(CInputBase* input) {
  if (input == nullptr) return 0;
  if (CInputBase* active = m_activeInput) runHook("onDisActive", kController, *active, [active] { active->onDisActive(); });

  CInputBase* chosen = input;
  const auto held = m_inputMap.find(input->getClassName());
  if (held != m_inputMap.end()) {
    chosen = held->second;
  } else {
    m_inputMap.emplace(input->getClassName(), input);
    YAV::Camera* camera = m_viewport != nullptr ? m_viewport->getCamera() : nullptr;
    YAV::SceneManager* sceneManager = camera != nullptr ? camera->getSceneManager() : nullptr;
    const HWND window = m_hParentWnd;
    runHook("setParam", kController, *input,
            [input, window, sceneManager, camera] { input->setParam(window, sceneManager, camera); });
  }
  m_activeInput = chosen;
  runHook("onActive", kController, *chosen, [chosen] { chosen->onActive(); });
  return 1;
}

long SubFrame::RemoveInputBase(const std::string& className) {
  const auto held = m_inputMap.find(className);
  if (held == m_inputMap.end()) return 0;
  CInputBase* input = held->second;
  if (input == m_activeInput) m_activeInput = nullptr;
  // Out of the map before its destructor runs, which may use the sub-frame;
  // `className` may be the key or the controller's own name, so it is not
  // read after this.
  m_inputMap.erase(held);
  delete input;
  if (m_activeInput == nullptr && !m_inputMap.empty()) m_activeInput = m_inputMap.begin()->second;
  return 1;
}

long SubFrame::RemoveAllInputCls() {
  m_activeInput = nullptr;
  // One at a time, each out of the map before its destructor runs.
  while (!m_inputMap.empty()) {
    const auto first = m_inputMap.begin();
    CInputBase* input = first->second;
    m_inputMap.erase(first);
    delete input;
  }
  m_activeInput = nullptr;
  return 1;
}

long SubFrame::ActiveInputCls(const std::string& className) {
  const auto held = m_inputMap.find(className);
  if (held != m_inputMap.end()) {
    m_activeInput = held->second;
    return 1;
  }
  CInputBase* created = nullptr;
  try {
    created = InputCreator::getSingletonPtr()->createByClassName(className);
  } catch (...) {
    Report::escaped("createByClassName", className);
    return 0;
  }
  if (created == nullptr) return 0;
  AddInputBase(created);
  // A factory that makes another class than it says may give a class that is
  // held already: AddInputBase then keeps the held one, and nobody else would
  // ever delete the new one.
  const auto stored = m_inputMap.find(created->getClassName());
  if (stored == m_inputMap.end() || stored->second != created) delete created;
  return 1;
}

bool SubFrame::ExistInputBase(const std::string& className) { return m_inputMap.count(className) != 0; }

CInputBase* SubFrame::GetActiveInput() { return m_activeInput; }

long SubFrame::AddUIBase(CUIBase* ui) {
  if (ui == nullptr) return 0;
  const auto found = std::find(m_uiList.begin(), m_uiList.end(), ui);
  if (found != m_uiList.end()) return static_cast<long>(found - m_uiList.begin()) + 1;
  m_uiList.push_back(ui);
  return static_cast<long>(m_uiList.size());
}

long SubFrame::RemoveUIBase(CUIBase* ui) {
  const auto found = std::find(m_uiList.begin(), m_uiList.end(), ui);
  if (found == m_uiList.end()) return 0;
  m_uiList.erase(found);
  return 1;
}

// Backwards, because a component's destructor normally takes itself out of
// this list (the dispatcher still finds the sub-frame), which removes the
// last element while the walk goes on. The index is checked against the
// list's current length at every step, since a destructor may take out more
// than itself; a component that stays in the list (its window's entry is
// gone already) is taken out here, so that no deleted one is left in it.
long SubFrame::RemoveAllUIBase() {
  std::size_t index = m_uiList.size();
  while (index > 0) {
    index = std::min(index, m_uiList.size());
    if (index == 0) break;
    --index;
    CUIBase* ui = m_uiList[index];
    delete ui;
    if (index < m_uiList.size() && m_uiList[index] == ui) m_uiList.erase(m_uiList.begin() + static_cast<std::ptrdiff_t>(index));
  }
  m_uiList.clear();
  return 1;
}

void SubFrame::setActiveFunctionPlugin(FunctionPluginBase* plugin) {
  if (plugin == nullptr) return;
  if (FunctionPluginBase* previous = m_activeFunctionPlugin)
    runHook("end", kPlugin, *previous, [previous] { previous->end(1); });
  m_activeFunctionPlugin = plugin;
  if (YAV::Viewport* viewport = m_viewport) {
    // The viewport travels as the long of the plugin interface, which holds a
    // pointer on every target of the library.
    const long argument = static_cast<long>(reinterpret_cast<LONG_PTR>(viewport));
    runHook("begin", kPlugin, *plugin, [plugin, argument] { plugin->begin(argument); });
  }
}

FunctionPluginBase* SubFrame::getActiveFunctionPlugin() { return m_activeFunctionPlugin; }

long SubFrame::MsgProc(unsigned int message, unsigned int wParam, long lParam) {
  detail::SilentRoad road;
  return detail::ViewRoad::offer(*this, road, message, wParam, lParam).result;
}

}  // namespace KRO
