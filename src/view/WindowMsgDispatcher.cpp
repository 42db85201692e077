// The exported methods of the dispatcher: the registry of view windows
// (src/view/WindowRegistry.h) as the host and plug-ins see it, and their
// sub-frames. The road of the windows' messages is src/view/ViewRoad.cpp.
#include "WindowMsgDispatcher.h"

#include <memory>

#include "SubFrame.h"
#include "ViewRoad.h"
#include "YAVScene.h"
#include "core/GuiThread.h"
#include "core/PluginCall.h"
#include "view/Subclass.h"
#include "view/ViewScene.h"
#include "view/ViewState.h"
#include "view/WindowRegistry.h"

namespace KRO {
namespace {

using detail::Watch;
using detail::WindowRecord;

}  // namespace

WindowMsgDispatcher::WindowMsgDispatcher() : m_activeWnd(nullptr), m_enabled(true) {
  detail::claimGuiThread("WindowMsgDispatcher::WindowMsgDispatcher");
}

WindowMsgDispatcher::~WindowMsgDispatcher() {
  removeAllWnds();
  m_activeWnd = nullptr;
}

long WindowMsgDispatcher::addWnd(HWND hWnd, YAV::Viewport* viewport) {
  detail::claimGuiThread("WindowMsgDispatcher::addWnd");
  if (viewport == nullptr) return 0;
  detail::WindowMap& windows = detail::windowRegistry();
  if (const WindowRecord* known = detail::findRecord(hWnd)) {
    // A stale record goes as the window's WM_NCDESTROY would have taken it,
    // and the handle is registered anew.
    // A window whose record is going already (removeAllWnds put its own
    // procedure back and is deleting its sub-frame) stays refused.
    if (!detail::stale(*known) || Watch::ending(&windows) || Watch::ending(known->subFrame)) return 0;
    removeWnd(hWnd);
    if (detail::findRecord(hWnd) != nullptr) return 0;  // registered again meanwhile, by a destructor
  }
  // The road of another thread's window would run on that thread, over the
  // library's unlocked data. (A handle that is no window has no thread.)
  if (GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId()) return 0;
  // Everything that can fail for want of memory comes before the window's
  // procedure is replaced.
  auto frame = std::make_unique<SubFrame>(viewport, hWnd);
  const auto entry = detail::insertRecord(hWnd);
  const WindowRecord* link = detail::findChained(hWnd);
  if (link != nullptr && detail::stale(*link)) {
    detail::unchain(hWnd);
    link = nullptr;
  }
  if (link != nullptr) {
    // Still in the chain, below the subclass that kept it there. It serves
    // again once that subclass is gone; installed over it, it would call
    // itself through it.
    if (!detail::libraryProcIsCurrent(*link)) {
      detail::eraseRecord(entry);
      return 0;
    }
    entry->second = WindowRecord{link->previousProc, hWnd, frame.release(), link->unicode};
    detail::unchain(hWnd);
    Watch::changed(&windows);
    return 1;
  }
  const bool unicode = IsWindowUnicode(hWnd) != FALSE;
  const WNDPROC previous = detail::installLibraryProc(hWnd, unicode);
  if (previous == nullptr || previous == &detail::subclassWndProc) {
    detail::eraseRecord(entry);
    return 0;
  }
  entry->second = WindowRecord{previous, hWnd, frame.release(), unicode};
  Watch::changed(&windows);
  return 1;
}

void WindowMsgDispatcher::removeWnd(HWND hWnd) {
  detail::onGuiThread("WindowMsgDispatcher::removeWnd");
  detail::WindowMap& windows = detail::windowRegistry();
  const auto found = windows.find(hWnd);
  if (found == windows.end()) return;
  const WindowRecord record = found->second;
  detail::forgetCache(hWnd);
  if (m_activeWnd == hWnd) m_activeWnd = nullptr;
  detail::unhook(record);
  detail::eraseRecord(found);
  Watch::changed(&windows);
  // A sub-frame whose destructor runs already (removeAllWnds deletes it
  // while its entry exists, and one of its components' destructors came
  // here) only loses its entry.
  if (!Watch::ending(record.subFrame)) delete record.subFrame;
}

// One window at a time, always the first in handle order, each entry taken
// out only after its sub-frame is gone: the components' destructors may add
// or remove windows meanwhile, so no iterator is kept across a deletion.
void WindowMsgDispatcher::removeAllWnds() {
  detail::onGuiThread("WindowMsgDispatcher::removeAllWnds");
  detail::WindowMap& windows = detail::windowRegistry();
  if (!Watch::ending(&windows)) {
    const Watch emptying(&windows, Watch::Role::Emptying);
    while (!windows.empty()) {
      const WindowRecord record = windows.begin()->second;
      Watch::changed(&windows);
      detail::forgetCache(record.hWnd);
      // Destructors that run meanwhile must not see a window that is going
      // as the active one.
      if (m_activeWnd == record.hWnd) m_activeWnd = nullptr;
      detail::unhook(record);
      delete record.subFrame;
      const auto entry = windows.find(record.hWnd);
      if (entry != windows.end() && entry->second.subFrame == record.subFrame) detail::eraseRecord(entry);
      // A destructor may have activated the window while its entry existed;
      // a window that is no longer registered is never the active one.
      if (m_activeWnd == record.hWnd && windows.count(record.hWnd) == 0) m_activeWnd = nullptr;
    }
  }
  // A call from a component's destructor during the walk above leaves the
  // rest to that walk.
  detail::forgetCache();
  m_activeWnd = nullptr;
}

// A registered handle whose window is gone, unseen, is dropped at its next
// use, as its WM_NCDESTROY would have dropped it.
SubFrame* WindowMsgDispatcher::getSubFrame(HWND hWnd) {
  detail::onGuiThread("WindowMsgDispatcher::getSubFrame");
  const WindowRecord* record = detail::findRecord(hWnd);
  if (record == nullptr) return nullptr;
  if (IsWindow(hWnd) == FALSE) {
    removeWnd(hWnd);
    return nullptr;
  }
  return record->subFrame;
}

int WindowMsgDispatcher::setActiveWnd(HWND hWnd) {
  detail::onGuiThread("WindowMsgDispatcher::setActiveWnd");
  if (getSubFrame(hWnd) == nullptr) return 0;
  m_activeWnd = hWnd;
  return 1;
}

HWND WindowMsgDispatcher::getActiveWnd() { return m_activeWnd; }

SubFrame* WindowMsgDispatcher::getActiveSubFrame() {
  detail::onGuiThread("WindowMsgDispatcher::getActiveSubFrame");
  return getSubFrame(getActiveWnd());
}

bool WindowMsgDispatcher::isEnabled() const { return m_enabled; }

void WindowMsgDispatcher::setEnabled(bool enabled) { m_enabled = enabled; }

bool WindowMsgDispatcher::isEnabledInputObj(HWND hWnd) {
  detail::onGuiThread("WindowMsgDispatcher::isEnabledInputObj");
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr && frame->isEnable();
}

void WindowMsgDispatcher::setEnabledInputObj(HWND hWnd, bool enable) {
  detail::onGuiThread("WindowMsgDispatcher::setEnabledInputObj");
  if (SubFrame* frame = getSubFrame(hWnd)) frame->setEnable(enable);
}

long WindowMsgDispatcher::AddInputBase(HWND hWnd, CInputBase* input) {
  detail::onGuiThread("WindowMsgDispatcher::AddInputBase");
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr && input != nullptr ? frame->AddInputBase(input) : 0;
}

long WindowMsgDispatcher::RemoveInputBase(HWND hWnd, const std::string& className) {
  detail::onGuiThread("WindowMsgDispatcher::RemoveInputBase");
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr ? frame->RemoveInputBase(className) : 0;
}

long WindowMsgDispatcher::ActiveInputCls(HWND hWnd, const std::string& className) {
  detail::onGuiThread("WindowMsgDispatcher::ActiveInputCls");
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr ? frame->ActiveInputCls(className) : 0;
}

bool WindowMsgDispatcher::ExistInputBase(HWND hWnd, const std::string& className) {
  detail::onGuiThread("WindowMsgDispatcher::ExistInputBase");
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr && frame->ExistInputBase(className);
}

CInputBase* WindowMsgDispatcher::GetActiveInputCls(HWND hWnd) {
  detail::onGuiThread("WindowMsgDispatcher::GetActiveInputCls");
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr ? frame->GetActiveInput() : nullptr;
}

long WindowMsgDispatcher::GetKROWorkContext(HWND hWnd, KRO_WORK_CONTEXT& context) {
  detail::onGuiThread("WindowMsgDispatcher::GetKROWorkContext");
  SubFrame* frame = getSubFrame(hWnd);
  if (frame == nullptr) return 0;
  YAV::Viewport* viewport = frame->getFrameViewport();
  const detail::ViewScene scene = detail::sceneOf(viewport);
  context.viewport = viewport;
  context.hWnd = hWnd;
  context.camera = scene.camera;
  context.sceneManager = scene.sceneManager;
  context.renderTarget = nullptr;
  try {
    YAV::RenderTarget* target = viewport != nullptr ? viewport->getTarget() : nullptr;
    if (target != nullptr && target->nativeWindow() != hWnd) target = nullptr;
    context.renderTarget = target;
  } catch (...) {
    context.renderTarget = nullptr;
  }
  context.reserved = 0;
  return 1;
}

long WindowMsgDispatcher::_routeMessage(KRO_WORK_CONTEXT& context, unsigned int message, unsigned int wParam,
                                        long lParam) {
  detail::onGuiThread("WindowMsgDispatcher::_routeMessage");
  const WindowRecord* cached = detail::cachedRecord();
  SubFrame* frame = cached != nullptr ? cached->subFrame : nullptr;
  FunctionPluginBase* plugin = frame != nullptr ? frame->getActiveFunctionPlugin() : nullptr;
  if (plugin == nullptr || !m_enabled) return 0;
  const detail::Running running(nullptr);  // the handler runs under its watch
  return detail::askPlugin(*plugin, &context, message, wParam, lParam);
}

void setViewRoadObserver(ViewRoadObserver observer, void* context) {
  detail::RoadState& road = detail::viewState().road;
  road.observer = observer;
  road.observerContext = context;
}

}  // namespace KRO
