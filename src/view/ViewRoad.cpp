// The road of a message of a view window: the window procedure, the walk
// over the sub-frame's components and controller, the active plugin, and
// the window's own procedure.
#include "ViewRoad.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "KROMessages.h"
#include "YAVScene.h"
#include "core/PluginCall.h"
#include "view/Subclass.h"
#include "view/ViewScene.h"
#include "view/ViewState.h"
#include "view/WindowRegistry.h"

namespace KRO::detail {

namespace {

// What a message that just passes never meets on the road (a handler that
// deletes its sub-frame or window, an observer, a window that activates):
// laid out out of the way of the rest.
inline bool rare(bool condition) { return __builtin_expect(condition, false); }

// The walk over the sub-frame's components and controller, telling `road`
// each stage. Plug-in handlers may change the list: its length is read
// before every step, no element or iterator is held across a call, and the
// controller is fetched after the walk. A component that throws has not
// consumed the message; the controller's answer is ignored.
template <typename Road>
Offered offer(SubFrame& frame, Road& road, unsigned int message, unsigned int wParam, long lParam) {
  const Watch watch(frame);  // and no list is swept while it stands (ViewRoad::sweepSlots)
  Watch called;              // of each handler in turn, for the length of its call
  const std::vector<CUIBase*>& list = ViewRoad::componentsOf(frame);
  long result = 0;
  long vacant = 0;  // the empty slots passed: the position is the slot's less these
  for (std::size_t i = 0; i < list.size(); ++i) {
    CUIBase* ui = list[i];
    while (ui == nullptr) {  // it left
      ++vacant;
      if (++i == list.size()) break;
      ui = list[i];
    }
    if (ui == nullptr) break;
    called.next(*ui);
    result = callPlugin(ObjectCallee("_OnMessage", kUIComponent, *ui, called), 0L,
                        [ui, message, wParam, lParam] { return ui->_OnMessage(message, wParam, lParam); });
    road.uiComponent(ui, static_cast<long>(i + 1) - vacant, result);
    if (rare(!watch.alive())) return Offered{result, true};
    if (result > 0) return Offered{result, false};
  }
  if (ViewRoad::enabled(frame)) {
    if (CInputBase* input = ViewRoad::controllerOf(frame)) {
      called.next(*input);
      const long answer =
          callPlugin(ObjectCallee("_OnMessage", kInputController, *input, called), 0L,
                     [input, message, wParam, lParam] { return input->_OnMessage(message, wParam, lParam); });
      road.inputController(input, answer);
      if (rare(!watch.alive())) return Offered{result, true};
    }
  }
  return Offered{result, false};
}

// SubFrame::MsgProc's road: silent too, but a type of its own, so that the
// window procedure's walk is the only use of its instantiation and the
// compiler puts it inline there.
struct MsgProcRoad : SilentRoad {};

}  // namespace

Offered ViewRoad::offerSilently(SubFrame& frame, unsigned int message, unsigned int wParam, long lParam) {
  MsgProcRoad road;
  return offer(frame, road, message, wParam, lParam);
}

namespace {

// The window procedure's memory between messages (src/view/ViewState.h).
RoadState& road() { return viewState().road; }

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

// The plugin's handler of `message`, as withHandlerOf() names it.
long callHandler(FunctionPluginBase& plugin, std::nullptr_t, KRO_WORK_CONTEXT* context, unsigned int message,
                 unsigned int wParam, long lParam) {
  return plugin.defaultWndProc(context, message, wParam, lParam);
}
template <typename Handler>
long callHandler(FunctionPluginBase& plugin, Handler handler, KRO_WORK_CONTEXT* context, unsigned int,
                 unsigned int wParam, long lParam) {
  return (plugin.*handler)(context, wParam, lParam);
}

// askPlugin(), inline for the window procedure, under `watch`, a watch of
// `plugin` that the caller holds (the road's own, so that it pushes none
// for the call). `Caller` gives each caller an instantiation of its own, so
// that the window procedure's is used once and the compiler puts it inline
// there.
template <typename Caller>
long ask(FunctionPluginBase& plugin, const Watch& watch, KRO_WORK_CONTEXT* context, unsigned int message,
         unsigned int wParam, long lParam) noexcept {
  const long answer = withHandlerOf(message, [&](const char* name, auto handler) {
    return callPlugin(ObjectCallee(name, kFunctionPlugin, plugin, watch), 1L,
                      [&] { return callHandler(plugin, handler, context, message, wParam, lParam); });
  });
  watch.returned();  // the watch outlives the call
  return answer;
}

}  // namespace

long askPlugin(FunctionPluginBase& plugin, KRO_WORK_CONTEXT* context, unsigned int message, unsigned int wParam,
               long lParam) noexcept {
  const Watch called(plugin);
  struct AskPlugin;
  return ask<AskPlugin>(plugin, called, context, message, wParam, lParam);
}

namespace {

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
    callStopping(Callee(&describeObserver, &m_step), [this, observer] { observer(m_step, road().observerContext); });
  }

  ViewRoadStep m_step;
};

// What the road keeps of its window's record: locals, not the cache, since a
// handler that sends a message to another view window refills the cache
// with that window's record.
struct RoadWindow {
  explicit RoadWindow(const WindowRecord& record)
      : previous(record.previousProc), unicode(record.unicode), frame(record.subFrame) {}

  WNDPROC previous;
  bool unicode;
  SubFrame* frame;
};

// Fills the road's work context for a message of `hWnd`; returns the
// viewport.
YAV::Viewport* fillContext(HWND hWnd, const SubFrame& frame) {
  YAV::Viewport* const viewport = ViewRoad::viewportOf(frame);
  const ViewScene scene = sceneOf(viewport);
  KRO_WORK_CONTEXT& context = road().context;
  context.viewport = viewport;
  context.hWnd = hWnd;
  context.sceneManager = scene.sceneManager;
  context.camera = scene.camera;
  context.renderTarget = viewport != nullptr ? viewport->getTarget() : nullptr;
  context.reserved = 0;
  return viewport;
}

// The sub-frame's active plugin as the road found it, with its watches.
// Taken before MsgProc: a plugin that becomes active during this message is
// first asked for the next one. One that had end(1) meanwhile (a command
// replaced it or set it again, and it may have deleted itself there) is not
// asked for this one any more: its sub-frame marks the place it was taken
// from as changed.
class RoadPlugin {
public:
  explicit RoadPlugin(const SubFrame& frame) { take(frame); }

  // The frame's plugin, watched anew in the same two marks.
  void take(const SubFrame& frame) {
    m_plugin = ViewRoad::pluginOf(frame);
    if (m_plugin == nullptr) {
      m_pluginWatch.drop();
      return;
    }
    m_pluginWatch.next(*m_plugin);
    m_placeWatch.next(ViewRoad::pluginPlaceOf(frame));
  }

  FunctionPluginBase* plugin() const { return m_plugin; }
  // The watch of plugin(), while there is one.
  const Watch& watch() const { return m_pluginWatch; }
  // Still there, and still the one its frame's place holds.
  bool askable() const { return m_plugin != nullptr && m_pluginWatch.alive() && m_placeWatch.alive(); }
  // While there is a plugin.
  bool placeAlive() const { return m_placeWatch.alive(); }

private:
  FunctionPluginBase* m_plugin = nullptr;
  Watch m_pluginWatch;                                 // of m_plugin
  Watch m_placeWatch{nullptr, Watch::Role::Watching};  // of the place it was taken from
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

// The three messages that activate follow each other: one test passes every
// other message.
static_assert(WM_ACTIVATE == WM_SIZE + 1 && WM_SETFOCUS == WM_SIZE + 2, "WM_SIZE, WM_ACTIVATE, WM_SETFOCUS");

bool activates(UINT message, WPARAM wParam, const YAV::Viewport* viewport) {
  if (message - WM_SIZE > WM_SETFOCUS - WM_SIZE) return false;
  return (message == WM_SIZE && viewport != nullptr) || (message == WM_ACTIVATE && LOWORD(wParam) == WA_ACTIVE) ||
         message == WM_SETFOCUS;
}

// Makes `hWnd` the active window and tells the listeners; whether they
// changed the registry meanwhile. The work context is this message's still:
// no plug-in code ran since it was filled.
bool activate(HWND hWnd, UINT message) {
  if (message == WM_SIZE) resize(hWnd, road().context.camera, road().context.renderTarget);
  if (WindowMsgDispatcher* dispatcher = WindowMsgDispatcher::getSingletonPtr()) ViewRoad::activate(*dispatcher, hWnd);
  const Watch registry(&windowRegistry(), Watch::Role::Watching);
  broadcast(MSG_VIEW_ACTIVATED, 0, 0);
  return !registry.alive();
}

template <typename Road>
LRESULT passOnTraced(HWND hWnd, const RoadWindow& window, UINT message, WPARAM wParam, LPARAM lParam, Road& trace) {
  const LRESULT result = passOn(window.previous, window.unicode, hWnd, message, wParam, lParam);
  trace.windowProcedure(result);
  return result;
}

// The components and controller, the plugin, and the window's own procedure.
template <typename Road>
LRESULT offerAndPassOn(HWND hWnd, const RoadWindow& window, const RoadPlugin& plugin, UINT message, WPARAM wParam,
                       LPARAM lParam, Road& trace) {
  const auto w = static_cast<unsigned int>(wParam);
  const auto l = static_cast<long>(lParam);
  const Offered offered = offer(*window.frame, trace, message, w, l);
  // A handler that removed the window has put its own procedure back: the
  // message goes there, past the plugin of a view that is no more.
  if (!offered.frameGone && offered.result <= 0 && plugin.askable()) {
    const long answer = ask<Road>(*plugin.plugin(), plugin.watch(), &road().context, message, w, l);
    trace.functionPlugin(plugin.plugin(), answer);
    if (answer != 1) {
      trace.swallowed();
      return 0;
    }
    // The sub-frame went during the handler (its place of the plugin
    // changed with it): the window may have gone with it.
    if (rare(!plugin.placeAlive()) && IsWindow(hWnd) == FALSE) return 0;
  }
  // A handler that destroyed the window (its sub-frame went at its
  // WM_NCDESTROY): its procedure has had WM_NCDESTROY and freed what it
  // keeps for it, and gets nothing more.
  if (rare(offered.frameGone) && IsWindow(hWnd) == FALSE) return 0;
  return passOnTraced(hWnd, window, message, wParam, lParam, trace);
}

template <typename Road>
LRESULT routeMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, Road& trace) {
  const WindowRecord* record = roadRecord(hWnd);
  if (rare(record == nullptr)) return passOnUnregistered(hWnd, message, wParam, lParam);
  RoadWindow window(*record);
  const YAV::Viewport* const viewport = fillContext(hWnd, *window.frame);
  RoadPlugin plugin(*window.frame);
  // A listener that removed or registered windows may have taken this one's
  // sub-frame (a window removed and registered again may get its new
  // sub-frame at the old one's address): its record, and the plugin, are
  // read again then.
  if (rare(activates(message, wParam, viewport)) && activate(hWnd, message)) {
    record = findRecord(hWnd);
    // No longer a view window: its own procedure, put back already, gets
    // it, unless the window is gone.
    if (record == nullptr)
      return IsWindow(hWnd) == FALSE ? 0 : passOnTraced(hWnd, window, message, wParam, lParam, trace);
    window = RoadWindow(*record);
    plugin.take(*window.frame);
  }
  return offerAndPassOn(hWnd, window, plugin, message, wParam, lParam, trace);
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
  unchain(hWnd);
}

}  // namespace

// It is where the road leaves the operating system's call, so no exception
// may pass it: one that ends the road (a previous window procedure that
// throws, say) is logged and the answer is 0.
LRESULT CALLBACK subclassWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const RoadMessage named{message, hWnd};
  const LRESULT result = callStopping(Callee(&describeWindowProcedure, &named), LRESULT{0}, [=] {
    if (!rare(road().observer != nullptr)) {
      SilentRoad silent;
      return routeMessage(hWnd, message, wParam, lParam, silent);
    }
    ObservedRoad observed(hWnd, message, wParam, lParam);
    return routeMessage(hWnd, message, wParam, lParam, observed);
  });
  if (rare(message == WM_NCDESTROY)) windowDestroyed(hWnd);
  // The road's handlers ran under their watches, without marks: a library
  // whose unload waited for one of them goes now.
  Running::returned();
  return result;
}

}  // namespace KRO::detail
