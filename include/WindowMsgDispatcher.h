#pragma once

/// \file
/// WindowMsgDispatcher: the registry of view windows and the road of their
/// messages, with its trace.

#include <string>

#include "KROExport.h"
#include "KROWin32.h"
#include "PluginBase.h"
#include "YAVSingleton.h"

namespace YAV {
class Viewport;
}  // namespace YAV

namespace KRO {

class CInputBase;
class Object;
class SubFrame;
class WindowMsgDispatcher;

namespace detail {
struct ViewRoad;
}  // namespace detail

}  // namespace KRO

// The instance pointer of the singleton, defined and exported by the
// library; the reference leaves it to YAV::Singleton, whose header it
// does not cover.
/// \cond
template <>
KRO_EXPORT KRO::WindowMsgDispatcher* YAV::Singleton<KRO::WindowMsgDispatcher>::ms_Singleton;
/// \endcond

namespace KRO {

/// The registry of the host's 3D view windows and the router of their
/// messages. addWnd() replaces a window's procedure by the library's own and
/// gives the window a SubFrame; from then on each message of the window
/// passes, in this order:
///  1. the work context (one static KRO_WORK_CONTEXT, refreshed for every
///     message of every registered window) is filled from the window's
///     viewport, and the window's active function plugin is taken;
///  2. WM_SIZE (with a viewport) updates the render target and the camera's
///     aspect ratio (left as it is while the window or the target has no
///     height); WM_SIZE (with a viewport), WM_ACTIVATE with WA_ACTIVE and
///     WM_SETFOCUS make the window the active one and post MSG_VIEW_ACTIVATED,
///     every time; a listener that changes the registry meanwhile makes the
///     window's record and plugin be read again (the window's own procedure
///     alone gets the message when the window was removed);
///  3. SubFrame::MsgProc: the UI components, then the active input controller;
///  4. unless a UI component consumed it (more than 0), the plugin taken in
///     step 1 gets it through its handler (defaultWndProc for messages
///     without one); any answer other than exactly 1 ends the message there
///     and the window procedure returns 0. A plugin that had end(1) since
///     step 1 (a command that ran meanwhile replaced it, or set it again; it
///     may have deleted itself there) is not asked: the message goes on to
///     step 5;
///  5. the window's previous procedure, whose result is returned.
/// The previous procedure and the plugin are held for the message itself: a
/// handler that makes another view handle a message refills the cache (and
/// the work context) but does not send this message elsewhere. A handler that
/// removes the window ends steps 3 and 4; the message then goes to the
/// window's own procedure. An exception that leaves a stage of this road ends
/// it: it is written to the host's log and the window procedure returns 0.
/// (The sub-frame already stops those of UI components and controllers, see
/// SubFrame, and a plugin handler's counts as its default answer 1.) On
/// Windows no C++ exception crosses user32's frames, so a previous procedure,
/// which user32 calls, must not throw at all.
///
/// The sub-frames hold plug-in code: each view's active function plugin, the
/// UI components and input controllers of its sub-frame, and the plugins its
/// frame states name. Before PluginManager unloads a library (its
/// destructor unloads them all, and the host destroys it before it removes
/// its views), every such object whose code is that library's is taken out
/// of every view without being called or deleted, with a warning in the log
/// for each (see PluginManager): the views go on without it, and removing
/// them afterwards calls none of it. A function plugin leaves every view
/// also when it leaves the registry or is destroyed (FunctionPluginManager).
///
/// A registered window that is destroyed (DestroyWindow, WM_CLOSE reaching
/// DefWindowProc, a creation that fails after the host registered the window
/// in its WM_CREATE) is unregistered as removeWnd() would do it, once its
/// WM_NCDESTROY has taken its road to the window's own procedure; it is then
/// no longer the active view either, so commands run directly again.
///
/// A Unicode window (IsWindowUnicode) is subclassed with the W functions, an
/// ANSI one with the A functions: the window keeps its character set, and
/// WM_CHAR reaches the handlers and the window's own procedure unchanged (a
/// UTF-16 code unit in the wParam of a Unicode window, a byte of the ANSI
/// code page in that of an ANSI one).
///
/// The registry, the last-window cache and the work context are the
/// library's static data, shared by all windows and callers, and exist
/// whether or not a dispatcher does. The registry owns the sub-frames. The
/// host creates the one dispatcher; the library never does. Its only virtual
/// operation is the destructor. Everything runs on the GUI thread that owns
/// the windows; nothing is locked, logged (but the exceptions above and the
/// road observer's, below) or thrown.
class KRO_EXPORT WindowMsgDispatcher : public YAV::Singleton<WindowMsgDispatcher> {
public:
  /// Becomes the instance (replacing any earlier one unchecked); no active
  /// window; enabled.
  WindowMsgDispatcher();
  /// removeAllWnds(), then no active window and, if this is the instance, no
  /// instance.
  virtual ~WindowMsgDispatcher();

  WindowMsgDispatcher(const WindowMsgDispatcher&) = delete;  // the registry it serves is one
  WindowMsgDispatcher& operator=(const WindowMsgDispatcher&) = delete;

  /// Registers `hWnd` with `viewport` (not owned): installs the library's
  /// window procedure, records the one it replaced, and creates the window's
  /// sub-frame. The window does not become active. 1 when registered; 0, and
  /// nothing changed, for a null viewport, a handle that is not a window, a
  /// window of another thread than the caller's (its road would run on that
  /// thread, over the library's unlocked data), a window that is registered
  /// already (it keeps its sub-frame and its recorded procedure: a host that
  /// wants another viewport calls the sub-frame's initilize()), and a window
  /// that already carries the library's procedure without being registered
  /// (its own procedure is not known, and recording the library's would
  /// loop). A window that removeWnd() left below the host's later subclass
  /// is the exception: once that subclass is gone and the library's
  /// procedure is the current one again, it is registered with the
  /// procedure recorded before; while the subclass is still there, 0.
  long addWnd(HWND hWnd, YAV::Viewport* viewport);
  /// Unregisters `hWnd`: forgets the window as the cached and the active
  /// one, takes the library's procedure out, removes the entry and then
  /// deletes the sub-frame (so its UI components no longer find it). The
  /// recorded procedure goes back only while the library's procedure is the
  /// window's current one. When the host subclassed the window after
  /// addWnd() and its subclass is still installed, that subclass stays, and
  /// the library's procedure, which it calls, passes every message of the
  /// window on to the recorded procedure until the window is destroyed or
  /// registered again: the host may take its subclass out before or after
  /// this call. Nothing for a window that is not registered.
  void removeWnd(HWND hWnd);
  /// For every registered window, in handle order: takes the library's
  /// procedure out as removeWnd() does and deletes its sub-frame while its
  /// entry still exists (so each UI component takes itself out of the list
  /// being emptied), then removes the entry. A window that a destructor activated meanwhile is no longer the
  /// active one once its entry is gone. Afterwards nothing is registered,
  /// cached or active.
  void removeAllWnds();
  /// The window's sub-frame, or null when it is not registered. Does not
  /// touch the last-window cache.
  SubFrame* getSubFrame(HWND hWnd);

  /// Makes a registered window the active one: 1; else 0 and nothing changes.
  int setActiveWnd(HWND hWnd);
  /// The active view window, or null.
  HWND getActiveWnd();
  /// getSubFrame(getActiveWnd()).
  SubFrame* getActiveSubFrame();

  ///@{
  /// The switch that _routeMessage() alone reads; true at first.
  bool isEnabled() const;
  void setEnabled(bool enabled);
  ///@}
  ///@{
  /// The enable flag of the window's sub-frame (SubFrame::isEnable()); false,
  /// and nothing set, for a window that is not registered.
  bool isEnabledInputObj(HWND hWnd);
  void setEnabledInputObj(HWND hWnd, bool enable);
  ///@}

  ///@{
  /// The window sub-frame's controller operations (SubFrame::AddInputBase(),
  /// RemoveInputBase(), ActiveInputCls(), ExistInputBase(),
  /// GetActiveInput()); 0, false or null and nothing done for a window that
  /// is not registered (and AddInputBase for a null `input`).
  long AddInputBase(HWND hWnd, CInputBase* input);
  long RemoveInputBase(HWND hWnd, const std::string& className);
  long ActiveInputCls(HWND hWnd, const std::string& className);
  bool ExistInputBase(HWND hWnd, const std::string& className);
  CInputBase* GetActiveInputCls(HWND hWnd);
  ///@}

  /// Fills `context` for a registered window as the window procedure does,
  /// except that a render target that renders into another window, or whose
  /// reading throws, is reported as null. 1; 0 and `context` untouched for a
  /// window that is not registered.
  long GetKROWorkContext(HWND hWnd, KRO_WORK_CONTEXT& context);
  /// Hands one message to the active function plugin of the window whose
  /// message the window procedure handled last (whatever window `context`
  /// describes), through the handler for `message`, and returns its answer.
  /// Nothing else is called. 0 while disabled, and when there is no such
  /// window or plugin.
  long _routeMessage(KRO_WORK_CONTEXT& context, unsigned int message, unsigned int wParam, long lParam);

protected:
  HWND m_activeWnd;  ///< getActiveWnd()
  bool m_enabled;    ///< isEnabled()

private:
  friend struct detail::ViewRoad;  // the window procedure activates windows without a second lookup
};

/// Road trace: what a host or plug-in author can watch of each message of a
/// registered window, stage by stage, to find where a click went. Off by
/// default; while no observer is installed it costs the window procedure one
/// pointer test per message, and it never changes what the road does.

/// The stages of a message's road, in the order the message meets them.
enum class ViewRoadStage : int {
  UIComponent,      ///< a UI component's _OnMessage; `position` is its 1-based place in the list
  InputController,  ///< the active input controller's _OnMessage (its result is ignored)
  FunctionPlugin,   ///< the active function plugin's handler for the message, or defaultWndProc
  WindowProcedure,  ///< the window's previous procedure got the message; `result` is its answer
  Swallowed,        ///< the plugin's answer kept the message from the window's procedure
};

/// One stage that saw a message, told as soon as the stage returned.
struct ViewRoadStep {
  HWND hWnd;            ///< the window
  UINT message;         ///< the message, as the window got it
  WPARAM wParam;        ///< its wParam, as the window got it
  LPARAM lParam;        ///< its lParam, as the window got it
  ViewRoadStage stage;  ///< the stage that saw it
  long position;        ///< UIComponent: the component's 1-based position when it was asked; else 0
  Object* handler;      ///< the component, controller or plugin asked (its own handler may have
                        ///< deleted it); null for the last two stages
  LRESULT result;       ///< what the stage returned; 0 for Swallowed (the window procedure's answer)
};

/// Called with each step and the context given at installation. It runs
/// inside the window procedure and may do what a handler may do there. An
/// exception that leaves it stops in the library: each one is written to the
/// host's log ("the road observer of message 0x.... of view window ..."),
/// and the road goes on exactly as it would without an observer; the
/// observer is still called with the steps that follow.
typedef void (*ViewRoadObserver)(const ViewRoadStep& step, void* context);

/// Installs `observer`, the one observer of every registered window's road
/// (replacing any earlier one), to be called with `context`; null switches the
/// trace off. A road that has begun reads the observer again at every step,
/// so one that switches itself off is not called again. Each road of a
/// message that reaches the sub-frame ends with exactly one WindowProcedure or
/// Swallowed step, unless an exception of a stage ended it.
KRO_EXPORT void setViewRoadObserver(ViewRoadObserver observer, void* context);

}  // namespace KRO
