#include "WindowMsgDispatcher.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <type_traits>

#include "KROMessages.h"
#include "SubFrame.h"
#include "ViewRoad.h"
#include "YAVScene.h"
#include "core/PluginCall.h"
#include "core/State.h"
#include "view/ViewState.h"

namespace KRO {
namespace {

using detail::Callee;
using detail::callPlugin;
using detail::Watch;
using detail::WindowRecord;

// The window procedure's memory between messages (src/view/ViewState.h).
detail::RoadState& road() { return detail::viewState().road; }
detail::RegistryState& registry() { return detail::viewState().registry; }

void forgetCache() {
  registry().cachedWnd = nullptr;
  registry().cached = WindowRecord{nullptr, nullptr, nullptr, false};
}

LONG asLong(WNDPROC proc) { return static_cast<LONG>(reinterpret_cast<LONG_PTR>(proc)); }

WNDPROC asProc(LONG value) { return reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(value)); }

// The registry's hash index (src/view/ViewState.h): open addressing with linear
// probing, at most half full. Every insertion into the registry reserves
// first, so that what can fail for want of memory fails before the entry
// exists; insertion, removal and look-up then allocate nothing.
detail::WindowIndex& index() { return detail::viewState().registry.index; }

std::size_t slotOf(HWND hWnd, std::size_t mask) {
  // Handles are word-aligned and close together: mixed so that they spread.
  std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hWnd));
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  return static_cast<std::size_t>(key) & mask;
}

void placeInIndex(detail::WindowSlot* slots, std::size_t mask, HWND hWnd, WindowRecord* record) noexcept {
  std::size_t at = slotOf(hWnd, mask);
  while (slots[at].hWnd != nullptr) at = (at + 1) & mask;
  slots[at] = detail::WindowSlot{hWnd, record};
}

// Room for one more window; may throw std::bad_alloc, leaving the index as it was.
void reserveInIndex() {
  detail::WindowIndex& table = index();
  const std::size_t capacity = table.slots != nullptr ? table.mask + 1 : 0;
  if ((table.count + 1) * 2 <= capacity) return;
  const std::size_t grown = capacity == 0 ? 16 : capacity * 2;
  auto* slots = new detail::WindowSlot[grown]();
  for (std::size_t i = 0; i < capacity; ++i) {
    if (table.slots[i].hWnd != nullptr) placeInIndex(slots, grown - 1, table.slots[i].hWnd, table.slots[i].record);
  }
  delete[] table.slots;
  table.slots = slots;
  table.mask = grown - 1;
}

// After reserveInIndex(), for an entry just put into the registry.
void addToIndex(WindowRecord& record) noexcept {
  detail::WindowIndex& table = index();
  placeInIndex(table.slots, table.mask, record.hWnd, &record);
  ++table.count;
}

// Before the entry of `hWnd` leaves the registry. The slots after it in its
// run move back, so that no look-up stops early at the gap; the last window
// gone, the index frees its memory.
void removeFromIndex(HWND hWnd) noexcept {
  detail::WindowIndex& table = index();
  if (table.slots == nullptr) return;
  const std::size_t mask = table.mask;
  std::size_t gap = slotOf(hWnd, mask);
  while (table.slots[gap].hWnd != hWnd) {
    if (table.slots[gap].hWnd == nullptr) return;
    gap = (gap + 1) & mask;
  }
  for (std::size_t next = (gap + 1) & mask; table.slots[next].hWnd != nullptr; next = (next + 1) & mask) {
    // A slot whose home lies cyclically in (gap, next] stays where it is.
    const std::size_t home = slotOf(table.slots[next].hWnd, mask);
    const bool stays = gap < next ? (gap < home && home <= next) : (gap < home || home <= next);
    if (stays) continue;
    table.slots[gap] = table.slots[next];
    gap = next;
  }
  table.slots[gap] = detail::WindowSlot{nullptr, nullptr};
  if (--table.count == 0) {
    delete[] table.slots;
    table = detail::WindowIndex{};
  }
}

WindowRecord* findRecord(HWND hWnd) {
  const detail::WindowIndex& table = index();
  if (table.slots == nullptr || hWnd == nullptr) return nullptr;
  for (std::size_t at = slotOf(hWnd, table.mask);; at = (at + 1) & table.mask) {
    const detail::WindowSlot& slot = table.slots[at];
    if (slot.hWnd == hWnd) return slot.record;
    if (slot.hWnd == nullptr) return nullptr;
  }
}

// Takes the entry of `hWnd` out of the registry and its index.
void eraseRecord(detail::WindowMap::iterator entry) noexcept {
  removeFromIndex(entry->first);
  detail::windowRegistry().erase(entry);
}

LRESULT CALLBACK subclassWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// A window's procedure is read, replaced and called in the character set the
// window was subclassed in: through the A functions user32 would turn a
// Unicode window into an ANSI one and every character outside the ANSI code
// page into '?'.
WNDPROC installLibraryProc(HWND hWnd, bool unicode) {
  const LONG library = asLong(&subclassWndProc);
  return asProc(unicode ? SetWindowLongW(hWnd, GWL_WNDPROC, library) : SetWindowLongA(hWnd, GWL_WNDPROC, library));
}

LRESULT passOn(WNDPROC previous, bool unicode, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return unicode ? CallWindowProcW(previous, hWnd, message, wParam, lParam)
                 : CallWindowProcA(previous, hWnd, message, wParam, lParam);
}

WNDPROC currentProc(const WindowRecord& record) {
  return asProc(record.unicode ? GetWindowLongW(record.hWnd, GWL_WNDPROC) : GetWindowLongA(record.hWnd, GWL_WNDPROC));
}

bool libraryProcIsCurrent(const WindowRecord& record) { return currentProc(record) == &subclassWndProc; }

// A record that no longer stands for its window: the window is gone without
// its WM_NCDESTROY reaching the library (a subclass above the library's
// procedure swallowed it), or the window's chain no longer holds the
// library's procedure, because its own procedure is the current one again
// (the handle came back for a new window, or the host put its procedure
// back behind the library).
bool stale(const WindowRecord& record) {
  return IsWindow(record.hWnd) == FALSE || currentProc(record) == record.previousProc;
}

// Takes the library's procedure out of the window's chain, as far as it can:
// the recorded procedure goes back only while the library's is the current
// one. Over a subclass that the host installed later it would cut that
// subclass out, and the host's own restore would then put the library's
// procedure back on a window it no longer knows; so the library's procedure
// stays in the chain and passes the window's messages on instead. Without
// memory for that record the recorded procedure goes back all the same: the
// window's own procedure keeps working, the later subclass is cut out.
void unhook(const WindowRecord& record) noexcept {
  const WNDPROC current = currentProc(record);
  // Put back already (a destructor removes the window that removeAllWnds is
  // removing), or the window is gone.
  if (current == record.previousProc || current == nullptr) return;
  if (current != &subclassWndProc) {
    try {
      detail::chainedWindows()[record.hWnd] = WindowRecord{record.previousProc, record.hWnd, nullptr, record.unicode};
      return;
    } catch (...) {
      // No memory for the record: put back below.
    }
  }
  if (record.unicode)
    SetWindowLongW(record.hWnd, GWL_WNDPROC, asLong(record.previousProc));
  else
    SetWindowLongA(record.hWnd, GWL_WNDPROC, asLong(record.previousProc));
}

// A message of a window that carries the library's procedure but is not
// registered: one that was unhooked under a later subclass goes on along its
// chain; any other gets 0.
LRESULT passOnUnregistered(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  detail::WindowMap& chained = detail::chainedWindows();
  const auto found = chained.find(hWnd);
  if (found == chained.end()) return 0;
  const WindowRecord record = found->second;
  return passOn(record.previousProc, record.unicode, hWnd, message, wParam, lParam);
}

// Calls `visit(name, handler)` with a function plugin's handler of
// `message` (null: defaultWndProc) and the name that its report gives: one
// switch for both.
template <typename Visit>
long withHandlerOf(unsigned int message, Visit&& visit) {
  // Mouse moves outnumber every other message: tested before the switch's table.
  if (message == WM_MOUSEMOVE) return visit("onMouseMove", &FunctionPluginBase::onMouseMove);
  switch (message) {
    case WM_LBUTTONDOWN: return visit("onLButtonDown", &FunctionPluginBase::onLButtonDown);
    case WM_LBUTTONUP: return visit("onLButtonUp", &FunctionPluginBase::onLButtonUp);
    case WM_RBUTTONUP: return visit("onRButtonUp", &FunctionPluginBase::onRButtonUp);
    case WM_KEYDOWN: return visit("onKeyDown", &FunctionPluginBase::onKeyDown);
    case WM_KEYUP: return visit("onKeyUp", &FunctionPluginBase::onKeyUp);
    case WM_MOUSEWHEEL: return visit("onMouseWheel", &FunctionPluginBase::onMouseWheel);
    case WM_RBUTTONDBLCLK: return visit("onRButtonDblClk", &FunctionPluginBase::onRButtonDblClk);
    case WM_RBUTTONDOWN: return visit("onRButtonDown", &FunctionPluginBase::onRButtonDown);
    case WM_LBUTTONDBLCLK: return visit("onLButtonDblClk", &FunctionPluginBase::onLButtonDblClk);
    case WM_COMMAND: return visit("onCommond", &FunctionPluginBase::onCommond);
    default: return visit("defaultWndProc", nullptr);
  }
}

// The plugin's handler for `message`, shared by the window procedure and
// _routeMessage(). A handler that throws had no say: it counts as the base
// class's answer, 1.
inline long askPlugin(FunctionPluginBase& plugin, KRO_WORK_CONTEXT* context, unsigned int message, unsigned int wParam,
                      long lParam) noexcept {
  const Watch called(plugin);
  return withHandlerOf(message, [&](const char* name, auto handler) {
    return callPlugin(detail::ObjectCallee(name, detail::kFunctionPlugin, plugin, called), 1L, [&]() -> long {
      if constexpr (std::is_null_pointer_v<decltype(handler)>)
        return plugin.defaultWndProc(context, message, wParam, lParam);
      else
        return (plugin.*handler)(context, wParam, lParam);
    });
  });
}

// The names of a message of a view window in the reports; built only for a
// report, so that the road allocates nothing.
struct RoadMessage {
  UINT message;
  HWND hWnd;
};

std::string describeMessage(const RoadMessage& road) {
  char text[80];
  std::snprintf(text, sizeof text, "message 0x%04X of view window %p", static_cast<unsigned>(road.message),
                static_cast<void*>(road.hWnd));
  return text;
}

std::string describeWindowProcedure(const void* context) {
  return describeMessage(*static_cast<const RoadMessage*>(context));
}

std::string describeObserver(const void* step) {
  const ViewRoadStep& observed = *static_cast<const ViewRoadStep*>(step);
  return "the road observer of " + describeMessage(RoadMessage{observed.message, observed.hWnd});
}

// The road of a watched message: each stage is told to the observer that is
// installed at that moment. The observer is host code: its exceptions stop
// here, so that the road goes on as if nobody watched. The unwatched road
// never comes here and pays nothing for it.
class ObservedRoad {
public:
  ObservedRoad(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
      : m_step{hWnd, message, wParam, lParam, ViewRoadStage::UIComponent, 0, nullptr, 0} {}

  void uiComponent(CUIBase* ui, long position, long result) { tell(ViewRoadStage::UIComponent, position, ui, result); }
  void inputController(CInputBase* input, long result) { tell(ViewRoadStage::InputController, 0, input, result); }
  void functionPlugin(FunctionPluginBase* plugin, long result) {
    tell(ViewRoadStage::FunctionPlugin, 0, plugin, result);
  }
  void windowProcedure(LRESULT result) { tell(ViewRoadStage::WindowProcedure, 0, nullptr, result); }
  void swallowed() { tell(ViewRoadStage::Swallowed, 0, nullptr, 0); }

private:
  void tell(ViewRoadStage stage, long position, Object* handler, LRESULT result) noexcept {
    const ViewRoadObserver observer = road().observer;
    if (observer == nullptr) return;
    m_step.stage = stage;
    m_step.position = position;
    m_step.handler = handler;
    m_step.result = result;
    // Host code, not a plug-in's: no mark.
    detail::callStopping(Callee(&describeObserver, &m_step),
                         [this, observer] { observer(m_step, road().observerContext); });
  }

  ViewRoadStep m_step;
};

// WM_SIZE of a window with a viewport: the render target learns the new
// size, and the camera's aspect ratio follows unless the window or the
// target has no height (a minimised window; no division by zero).
void resize(HWND hWnd, YAV::Camera* camera, YAV::RenderTarget* target) {
  RECT client{};
  GetClientRect(hWnd, &client);
  if (target != nullptr) target->notifyWindowResized();
  if (client.bottom - client.top != 0 && camera != nullptr && target != nullptr) {
    const unsigned height = target->targetHeight();
    if (height != 0)
      camera->setViewAspect(
          static_cast<float>(static_cast<double>(target->targetWidth()) / static_cast<double>(height)));
  }
  if (camera != nullptr) camera->yaw(YAV::Radian(0.0f));
}

template <typename Road>
LRESULT routeMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, Road& trace) {
  // Locals, not the cache, from here on: a handler that sends a message to
  // another view window refills the cache with that window's record.
  WNDPROC previous = registry().cached.previousProc;
  bool unicode = registry().cached.unicode;
  SubFrame* frame = registry().cached.subFrame;
  if (hWnd != registry().cachedWnd || frame == nullptr) {
    const WindowRecord* record = findRecord(hWnd);
    if (record == nullptr) return passOnUnregistered(hWnd, message, wParam, lParam);
    registry().cachedWnd = hWnd;
    registry().cached = *record;
    previous = record->previousProc;
    unicode = record->unicode;
    frame = record->subFrame;
  }

  YAV::Viewport* const viewport = detail::ViewRoad::viewportOf(*frame);
  YAV::Camera* const camera = viewport != nullptr ? viewport->getCamera() : nullptr;
  YAV::RenderTarget* const target = viewport != nullptr ? viewport->getTarget() : nullptr;
  KRO_WORK_CONTEXT& context = road().context;
  context.viewport = viewport;
  context.hWnd = hWnd;
  context.sceneManager = camera != nullptr ? camera->getSceneManager() : nullptr;
  context.camera = camera;
  context.renderTarget = target;
  context.reserved = 0;

  // Taken before MsgProc: a plugin that becomes active during this message
  // is first asked for the next one. One that had end(1) meanwhile (a
  // command replaced it or set it again, and it may have deleted itself
  // there) is not asked for this one any more: its sub-frame marks the place
  // it was taken from as changed.
  FunctionPluginBase* plugin = detail::ViewRoad::pluginOf(*frame);
  std::optional<Watch> pluginWatch;
  std::optional<Watch> placeWatch;
  const auto watchPlugin = [&] {
    placeWatch.reset();
    pluginWatch.reset();
    if (plugin == nullptr) return;
    pluginWatch.emplace(*plugin);
    placeWatch.emplace(detail::ViewRoad::pluginPlaceOf(*frame), Watch::Role::Watching);
  };
  watchPlugin();

  const bool activates = (message == WM_SIZE && viewport != nullptr) ||
                         (message == WM_ACTIVATE && LOWORD(wParam) == WA_ACTIVE) || message == WM_SETFOCUS;
  bool registryChanged = false;
  if (activates) {
    if (message == WM_SIZE) resize(hWnd, camera, target);
    if (WindowMsgDispatcher* dispatcher = WindowMsgDispatcher::getSingletonPtr())
      detail::ViewRoad::activate(*dispatcher, hWnd);
    const Watch registry(&detail::windowRegistry(), Watch::Role::Watching);
    detail::broadcast(MSG_VIEW_ACTIVATED, 0, 0);
    registryChanged = !registry.alive();
  }
  // A listener that removed or registered windows may have taken this one's
  // sub-frame (a window removed and registered again may get its new
  // sub-frame at the old one's address): its record, and the plugin, are
  // read again then.
  if (registryChanged) {
    const WindowRecord* record = findRecord(hWnd);
    if (record == nullptr) {
      // No longer a view window: its own procedure, put back already, gets
      // it, unless the window is gone.
      if (IsWindow(hWnd) == FALSE) return 0;
      const LRESULT result = passOn(previous, unicode, hWnd, message, wParam, lParam);
      trace.windowProcedure(result);
      return result;
    }
    previous = record->previousProc;
    unicode = record->unicode;
    frame = record->subFrame;
    plugin = detail::ViewRoad::pluginOf(*frame);
    watchPlugin();
  }

  const auto w = static_cast<unsigned int>(wParam);
  const auto l = static_cast<long>(lParam);
  const detail::Offered offered = detail::ViewRoad::offer(*frame, trace, message, w, l);
  // A handler that removed the window has put its own procedure back: the
  // message goes there, past the plugin of a view that is no more.
  if (!offered.frameGone && offered.result <= 0 && plugin != nullptr && pluginWatch->alive() && placeWatch->alive()) {
    const long answer = askPlugin(*plugin, &context, message, w, l);
    trace.functionPlugin(plugin, answer);
    if (answer != 1) {
      trace.swallowed();
      return 0;
    }
    // The sub-frame went during the handler (its place of the plugin
    // changed with it): the window may have gone with it.
    if (!placeWatch->alive() && IsWindow(hWnd) == FALSE) return 0;
  }
  // A handler that destroyed the window (its sub-frame went at its
  // WM_NCDESTROY): its procedure has had WM_NCDESTROY and freed what it
  // keeps for it, and gets nothing more.
  if (offered.frameGone && IsWindow(hWnd) == FALSE) return 0;
  const LRESULT result = passOn(previous, unicode, hWnd, message, wParam, lParam);
  trace.windowProcedure(result);
  return result;
}

// A registered window that is being destroyed leaves the registry as
// removeWnd takes a window out, and one in the chain leaves that list, so
// that no handle of a dead window stays registered, active or chained
// (Windows hands the handle out again later). Its last message has gone
// along its road and on to its own procedure first.
void windowDestroyed(HWND hWnd) noexcept {
  if (findRecord(hWnd) != nullptr) {
    if (WindowMsgDispatcher* dispatcher = WindowMsgDispatcher::getSingletonPtr()) dispatcher->removeWnd(hWnd);
  }
  detail::chainedWindows().erase(hWnd);
}

// The window procedure of every registered window. Not exported: only
// addWnd() installs it. It is where the road leaves the operating system's
// call, so no exception may pass it: one that ends the road (a previous
// window procedure that throws, say) is logged and the answer is 0.
LRESULT CALLBACK subclassWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const RoadMessage named{message, hWnd};
  const LRESULT result = detail::callStopping(Callee(&describeWindowProcedure, &named), LRESULT{0}, [=] {
    if (road().observer == nullptr) {
      detail::SilentRoad silent;
      return routeMessage(hWnd, message, wParam, lParam, silent);
    }
    ObservedRoad observed(hWnd, message, wParam, lParam);
    return routeMessage(hWnd, message, wParam, lParam, observed);
  });
  if (message == WM_NCDESTROY) windowDestroyed(hWnd);
  // The road's handlers ran under their watches, without marks: a library
  // whose unload waited for one of them goes now.
  detail::Running::returned();
  return result;
}

}  // namespace

WindowMsgDispatcher::WindowMsgDispatcher() : m_activeWnd(nullptr), m_enabled(true) {}

WindowMsgDispatcher::~WindowMsgDispatcher() {
  removeAllWnds();
  m_activeWnd = nullptr;
}

long WindowMsgDispatcher::addWnd(HWND hWnd, YAV::Viewport* viewport) {
  if (viewport == nullptr) return 0;
  detail::WindowMap& windows = detail::windowRegistry();
  if (const WindowRecord* known = findRecord(hWnd)) {
    // A stale record goes as the window's WM_NCDESTROY would have taken it,
    // and the handle is registered anew.
    // A window whose record is going already (removeAllWnds put its own
    // procedure back and is deleting its sub-frame) stays refused.
    if (!stale(*known) || Watch::ending(&windows) || Watch::ending(known->subFrame)) return 0;
    removeWnd(hWnd);
    if (findRecord(hWnd) != nullptr) return 0;  // registered again meanwhile, by a destructor
  }
  // The road of another thread's window would run on that thread, over the
  // library's unlocked data. (A handle that is no window has no thread.)
  if (GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId()) return 0;
  // Everything that can fail for want of memory comes before the window's
  // procedure is replaced.
  auto frame = std::make_unique<SubFrame>(viewport, hWnd);
  reserveInIndex();
  const auto entry = windows.emplace(hWnd, WindowRecord{nullptr, hWnd, nullptr, false}).first;
  addToIndex(entry->second);
  detail::WindowMap& chained = detail::chainedWindows();
  auto link = chained.find(hWnd);
  if (link != chained.end() && stale(link->second)) {
    chained.erase(link);
    link = chained.end();
  }
  if (link != chained.end()) {
    // Still in the chain, below the subclass that kept it there. It serves
    // again once that subclass is gone; installed over it, it would call
    // itself through it.
    if (!libraryProcIsCurrent(link->second)) {
      eraseRecord(entry);
      return 0;
    }
    entry->second = WindowRecord{link->second.previousProc, hWnd, frame.release(), link->second.unicode};
    chained.erase(link);
    Watch::changed(&windows);
    return 1;
  }
  const bool unicode = IsWindowUnicode(hWnd) != FALSE;
  const WNDPROC previous = installLibraryProc(hWnd, unicode);
  if (previous == nullptr || previous == &subclassWndProc) {
    eraseRecord(entry);
    return 0;
  }
  entry->second = WindowRecord{previous, hWnd, frame.release(), unicode};
  Watch::changed(&windows);
  return 1;
}

void WindowMsgDispatcher::removeWnd(HWND hWnd) {
  detail::WindowMap& windows = detail::windowRegistry();
  const auto found = windows.find(hWnd);
  if (found == windows.end()) return;
  const WindowRecord record = found->second;
  if (registry().cachedWnd == hWnd) forgetCache();
  if (m_activeWnd == hWnd) m_activeWnd = nullptr;
  unhook(record);
  eraseRecord(found);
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
  detail::WindowMap& windows = detail::windowRegistry();
  if (!Watch::ending(&windows)) {
    const Watch emptying(&windows, Watch::Role::Emptying);
    while (!windows.empty()) {
      const WindowRecord record = windows.begin()->second;
      Watch::changed(&windows);
      if (registry().cachedWnd == record.hWnd) forgetCache();
      // Destructors that run meanwhile must not see a window that is going
      // as the active one.
      if (m_activeWnd == record.hWnd) m_activeWnd = nullptr;
      unhook(record);
      delete record.subFrame;
      const auto entry = windows.find(record.hWnd);
      if (entry != windows.end() && entry->second.subFrame == record.subFrame) eraseRecord(entry);
      // A destructor may have activated the window while its entry existed;
      // a window that is no longer registered is never the active one.
      if (m_activeWnd == record.hWnd && windows.count(record.hWnd) == 0) m_activeWnd = nullptr;
    }
  }
  // A call from a component's destructor during the walk above leaves the
  // rest to that walk.
  forgetCache();
  m_activeWnd = nullptr;
}

// A registered handle whose window is gone, unseen, is dropped at its next
// use, as its WM_NCDESTROY would have dropped it.
SubFrame* WindowMsgDispatcher::getSubFrame(HWND hWnd) {
  const WindowRecord* record = findRecord(hWnd);
  if (record == nullptr) return nullptr;
  if (IsWindow(hWnd) == FALSE) {
    removeWnd(hWnd);
    return nullptr;
  }
  return record->subFrame;
}

int WindowMsgDispatcher::setActiveWnd(HWND hWnd) {
  if (getSubFrame(hWnd) == nullptr) return 0;
  m_activeWnd = hWnd;
  return 1;
}

HWND WindowMsgDispatcher::getActiveWnd() { return m_activeWnd; }

SubFrame* WindowMsgDispatcher::getActiveSubFrame() { return getSubFrame(getActiveWnd()); }

bool WindowMsgDispatcher::isEnabled() const { return m_enabled; }

void WindowMsgDispatcher::setEnabled(bool enabled) { m_enabled = enabled; }

bool WindowMsgDispatcher::isEnabledInputObj(HWND hWnd) {
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr && frame->isEnable();
}

void WindowMsgDispatcher::setEnabledInputObj(HWND hWnd, bool enable) {
  if (SubFrame* frame = getSubFrame(hWnd)) frame->setEnable(enable);
}

long WindowMsgDispatcher::AddInputBase(HWND hWnd, CInputBase* input) {
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr && input != nullptr ? frame->AddInputBase(input) : 0;
}

long WindowMsgDispatcher::RemoveInputBase(HWND hWnd, const std::string& className) {
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr ? frame->RemoveInputBase(className) : 0;
}

long WindowMsgDispatcher::ActiveInputCls(HWND hWnd, const std::string& className) {
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr ? frame->ActiveInputCls(className) : 0;
}

bool WindowMsgDispatcher::ExistInputBase(HWND hWnd, const std::string& className) {
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr && frame->ExistInputBase(className);
}

CInputBase* WindowMsgDispatcher::GetActiveInputCls(HWND hWnd) {
  SubFrame* frame = getSubFrame(hWnd);
  return frame != nullptr ? frame->GetActiveInput() : nullptr;
}

long WindowMsgDispatcher::GetKROWorkContext(HWND hWnd, KRO_WORK_CONTEXT& context) {
  SubFrame* frame = getSubFrame(hWnd);
  if (frame == nullptr) return 0;
  YAV::Viewport* viewport = frame->getFrameViewport();
  YAV::Camera* camera = viewport != nullptr ? viewport->getCamera() : nullptr;
  context.viewport = viewport;
  context.hWnd = hWnd;
  context.camera = camera;
  context.sceneManager = camera != nullptr ? camera->getSceneManager() : nullptr;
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
  SubFrame* frame = registry().cachedWnd != nullptr ? registry().cached.subFrame : nullptr;
  FunctionPluginBase* plugin = frame != nullptr ? frame->getActiveFunctionPlugin() : nullptr;
  if (plugin == nullptr || !m_enabled) return 0;
  const detail::Running running(nullptr);  // the handler runs under its watch
  return askPlugin(*plugin, &context, message, wParam, lParam);
}

void setViewRoadObserver(ViewRoadObserver observer, void* context) {
  road().observer = observer;
  road().observerContext = context;
}

}  // namespace KRO
