#pragma once

/// \file
/// SubFrame: what the library keeps for one view window (controllers, UI
/// components, the active plugin, frame states).

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "KROExport.h"
#include "KROWin32.h"
#include "Object.h"

namespace YAV {
class Viewport;
}  // namespace YAV

namespace KRO {

class CInputBase;
class CUIBase;
class FunctionPluginBase;

namespace detail {
struct PluginHoldings;
struct ViewRoad;
}  // namespace detail

/// The kind of a view. The library stores and returns it and never looks at
/// it; hosts may use any value, VIEW_TYPE_USER and above being left to them.
enum VIEW_TYPE : int {
  VIEW_TYPE_NONE = 0,  ///< what a sub-frame reports until its first initilize()
  VIEW_TYPE_3D = 1,
  VIEW_TYPE_2D = 2,
  VIEW_TYPE_USER = 0x100,
};

/// One frame state: the function plugin that entering the state makes the
/// view's active plugin, and the function (item) it runs there with two
/// numbers. Its layout is part of the plugin interface: the fields stay in
/// this order. A record the library creates has no plugin, item id 0, both
/// texts empty and both numbers 0, unless it says otherwise.
struct _KRO_FRAME_STATE_INFO {
  FunctionPluginBase* plugin = nullptr;  ///< made active on entry; null keeps the active plugin
  std::string stateName;                 ///< display name
  unsigned int itemId = 0;               ///< command id or position of the item to run (getItemName)
  std::string extraText;                 ///< carried with every copy, read nowhere in the library
  unsigned int wParam = 0;               ///< first number for executeFunction
  long lParam = 0;                       ///< second number for executeFunction
};

/// The built-in frame states. Every sub-frame starts in FRAME_STATE_SYSTEM.
/// "使用系统定义的方式": the system's own behaviour; no plugin of its own.
constexpr unsigned long FRAME_STATE_SYSTEM = 0x101;
/// "用户编辑状态": the state through which a plugin function runs in a view.
constexpr unsigned long FRAME_STATE_EDIT = 0x105;
/// "用户交互状态": the user interaction state.
constexpr unsigned long FRAME_STATE_INTERACT = 0x106;

/// The item id of the three built-in states. It names no item of a tree
/// numbered by FunctionItemManager's own _getNextMenuUINT() (neither as a
/// position nor as a command id), so entering a built-in state while a
/// plugin is active runs that plugin's executeFunction() with the empty name
/// and the numbers 0 and 0.
constexpr unsigned int FRAME_STATE_NO_ITEM = 0xFFFFFFFFu;

/// The per-window state of a registered 3D view window: its viewport and view
/// type, its input controllers (one of them active), its UI components in
/// the order they were added, the function plugin active in the window, and
/// the frame states with the edit-state stack. WindowMsgDispatcher::addWnd
/// creates it and the dispatcher deletes it when the window is removed.
///
/// Ownership: the sub-frame owns its input controllers, its UI components and
/// its frame-state records, and deletes them (controllers and components
/// through their virtual destructors). It never owns the viewport or any
/// plugin: a plugin must outlive every sub-frame in which it is active, and
/// every frame-state record that names it, or at least every message of the
/// sub-frame's window and every call on the sub-frame (deleting the
/// sub-frame does not touch it).
///
/// A registered sub-frame gives up what a library leaves behind before
/// PluginManager unloads it (controllers, components, the active plugin and
/// the plugins its frame states name), without calling or deleting it, and
/// a function plugin that leaves the registry or is destroyed (see
/// FunctionPluginManager::removeFunctionPlugin): afterwards it names that
/// plugin nowhere. A sub-frame that is not registered with the dispatcher
/// is not reached by either.
///
/// Plug-in code that a sub-frame calls (handlers, hooks, destructors,
/// factories) may call back into it, and may delete the very object it runs
/// in (a component that deletes itself, a controller that takes its own
/// class out); every step reads the state afresh afterwards and reads no
/// object that went. An exception that leaves a controller's or a
/// component's handler or hook, a factory or a plugin's begin() or end() is
/// written to the host's log and counts as the base class's answer (0 for a
/// UI component); it does not leave the sub-frame. Exceptions of a plugin's
/// executeFunction() pass to the caller of the operation that ran it
/// (setFrameState() with execute 1, beginEdit(), beginInteract(),
/// endUserAction(), initilize()); on Windows none may leave a window
/// procedure, see FunctionPluginManager. That code may even delete the
/// sub-frame (remove its window): the operation then ends at once and
/// touches the sub-frame no more.
///
/// No virtual operation of its own: its table is Object's. Everything runs on
/// the GUI thread that owns the window; nothing is locked.
class KRO_EXPORT SubFrame : public Object {
public:
  /// A sub-frame of `hWnd` showing `viewport` (not owned, may be null): no
  /// controllers, no components, no active plugin, enabled, view type
  /// VIEW_TYPE_NONE, the three built-in frame states and state
  /// FRAME_STATE_SYSTEM, entered without any plugin call.
  SubFrame(YAV::Viewport* viewport, HWND hWnd);
  /// Deletes the UI components (last first) and the input controllers (in
  /// class-name order), also those that their destructors add meanwhile,
  /// then the frame states and the saved edit state. The active plugin is
  /// not told.
  ~SubFrame() override;

  SubFrame(const SubFrame&) = delete;  // owns its controllers, components and states
  SubFrame& operator=(const SubFrame&) = delete;

  /// Replaces the viewport, sets the object's name (handle) and description,
  /// stores `viewType`, then enters FRAME_STATE_SYSTEM with execute 1. Always 1.
  long initilize(YAV::Viewport* viewport, const std::string& name, const std::string& description, VIEW_TYPE viewType);
  /// The viewport of the constructor or the last initilize(); may be null.
  YAV::Viewport* getFrameViewport();
  /// The view window the sub-frame belongs to, as the constructor got it.
  HWND getParentWnd();
  /// VIEW_TYPE_NONE until the first initilize().
  VIEW_TYPE getViewType();
  /// Whether the active input controller receives messages (UI components
  /// always do).
  bool isEnable() const;
  /// Lets the active input controller receive messages (true, the start) or
  /// not; the controllers stay as they are.
  void setEnable(bool enable);

  /// Takes `input` under its class name and makes it the active controller.
  /// The controller that was active gets onDisActive() first. A class name
  /// that is held already makes the held controller active instead; `input`
  /// is then neither stored nor deleted (it stays the caller's). A new one
  /// gets setParam(window, scene manager, camera), with null for what the
  /// viewport lacks. The now active one gets onActive(). 0 for a null
  /// `input`, else 1; also 0 when the onDisActive() of the controller active
  /// so far removed the window, and `input` then stays the caller's.
  long AddInputBase(CInputBase* input);
  /// Deletes the controller of `className`. When it was the active one, the
  /// controller with the smallest class name becomes active, without
  /// onActive() or setParam(); none when it was the last. 0 when no
  /// controller has that class name.
  long RemoveInputBase(const std::string& className);
  /// Deletes every controller, in class-name order, without onDisActive(),
  /// also those that their destructors add meanwhile. Always 1.
  long RemoveAllInputCls();
  /// Makes the held controller of `className` active, without onActive() or
  /// onDisActive(). A class name not held yet is created through
  /// InputCreator::createByClassName() and taken with AddInputBase(); a
  /// created controller that the sub-frame does not take (its factory makes
  /// another class than it says, which the sub-frame holds already) is
  /// deleted again. 0, and nothing changed, when no factory makes the class
  /// (or the factory removed the window); else 1.
  long ActiveInputCls(const std::string& className);
  /// Whether a controller of `className` is held (exact bytes).
  bool ExistInputBase(const std::string& className);
  /// The active controller, or null.
  CInputBase* GetActiveInput();

  /// Appends `ui`, which the sub-frame then owns. Its 1-based position: the
  /// existing one, and nothing added, for a component already in the list; 0
  /// for null. A sub-frame that is being deleted and still lists `ui` (its
  /// window was registered again meanwhile) gives it up to this one.
  long AddUIBase(CUIBase* ui);
  /// Takes `ui` out of the list without deleting it (it is the caller's
  /// again); the others keep their order. 0 when it is not in the list.
  long RemoveUIBase(CUIBase* ui);
  /// Deletes the components from the last to the first, each taken out of
  /// the list before its destructor runs. A destructor may take out, delete
  /// or add components: each is deleted exactly once, those added meanwhile
  /// included, and the list ends empty. Always 1.
  long RemoveAllUIBase();

  /// Makes `plugin` (not owned) the window's active function plugin: end(1)
  /// to the one active so far, then begin(viewport) to `plugin` when the
  /// sub-frame has a viewport. Setting the active plugin again calls end(1)
  /// and begin() on it. A `plugin` that the end() deleted (the plugin active
  /// so far unloaded it, or it deleted itself when set again) is not begun,
  /// and the window is left without an active plugin. A null `plugin` does
  /// nothing.
  void setActiveFunctionPlugin(FunctionPluginBase* plugin);
  /// The active function plugin, or null.
  FunctionPluginBase* getActiveFunctionPlugin();

  /// Offers the message to the UI components in order until one returns
  /// more than 0, then, when none did and the sub-frame is enabled, to the
  /// active input controller (its result is ignored). Returns the last
  /// component's result: greater than 0 means consumed; 0 without
  /// components. Handlers may add or remove components and controllers: the
  /// list's length is read before each step and the controller after the
  /// walk. When a handler deletes the sub-frame, the walk ends there and the
  /// result so far is returned.
  long MsgProc(unsigned int message, unsigned int wParam, long lParam);

  /// Stores a copy of `*info` under `id`, replacing (and releasing) an
  /// earlier state of that id; the current state does not change, also when
  /// it is `id`. 0 for a null `info`, else 1.
  int addFrameState(unsigned long id, _KRO_FRAME_STATE_INFO* info);
  /// The current frame state. It keeps its value when the states are deleted.
  unsigned long getFrameState();
  /// The sub-frame's own record of state `id`, or null; the caller may change
  /// it in place. Valid until the state is replaced or deleted, or the
  /// sub-frame is destroyed.
  _KRO_FRAME_STATE_INFO* getFrameStateInfo(unsigned long id);
  /// Enters state `id`: its plugin, if it has one, becomes the active plugin
  /// (setActiveFunctionPlugin), `id` becomes the current state, and with
  /// `execute` exactly 1 the active plugin, if there is one, runs
  /// executeFunction(getItemName(item id), wParam, lParam) with the record's
  /// values. The record is read before any plugin call, so the plugin may
  /// switch states or change records meanwhile. 0, and nothing changed, for
  /// an unknown `id`; else 1.
  int setFrameState(unsigned long id, int execute);
  /// Copies all six fields of `*info` into the record of FRAME_STATE_EDIT,
  /// switching nothing. 0 for a null `info` or when that state was deleted.
  int setEditStatePluginInfo(_KRO_FRAME_STATE_INFO* info);
  /// The number of frame states held, the built-in ones included.
  unsigned int getNumFrameStates();
  /// Releases every state, the built-in ones included; the current state and
  /// the active plugin stay as they are.
  void deleteAllStates();
  /// Enters FRAME_STATE_EDIT with execute 1. 0 when that state is missing or
  /// has no plugin.
  long beginEdit();
  /// Enters FRAME_STATE_INTERACT with execute 1, also without a plugin of its
  /// own. 0 when that state is missing.
  long beginInteract();
  /// Enters FRAME_STATE_SYSTEM with execute 1: the active plugin stays active
  /// and runs the (empty-named) function of that state. 1, also when the
  /// state is missing.
  long endUserAction();
  /// Appends every state id in ascending order, without clearing `ids`
  /// first; the length of `ids` afterwards.
  long getAllState(std::vector<unsigned long>& ids);
  /// Saves a copy of the FRAME_STATE_EDIT record. Only one record can be
  /// saved: 0 while one is, and 0 when that state is missing.
  int pushEditState();
  /// Puts the saved record back into FRAME_STATE_EDIT and enters that state
  /// with execute 0 (its plugin becomes active again, its function does not
  /// run again), then releases the saved record. 0 with nothing saved; 0,
  /// keeping the saved record, when FRAME_STATE_EDIT is missing.
  int popEditState();
  /// The saved record, or null. It belongs to the stack: valid until it is
  /// popped or cleared.
  _KRO_FRAME_STATE_INFO* topEditStateInfo();
  /// Releases the saved record, if any.
  void clearStateStack();

protected:
  VIEW_TYPE m_viewType;                                           ///< getViewType()
  YAV::Viewport* m_viewport;                                      ///< getFrameViewport()
  std::map<unsigned long, _KRO_FRAME_STATE_INFO*> m_frameStates;  ///< the frame states by id, owned
  FunctionPluginBase* m_activeFunctionPlugin;                     ///< getActiveFunctionPlugin()
  unsigned long m_frameState;                                     ///< getFrameState()
  std::deque<_KRO_FRAME_STATE_INFO*> m_editStateStack;            ///< the saved edit record, owned
  HWND m_hParentWnd;                                              ///< getParentWnd()
  std::vector<CUIBase*> m_uiList;                                 ///< the UI components in order, owned
  CInputBase* m_activeInput;                                      ///< GetActiveInput()
  std::map<std::string, CInputBase*> m_inputMap;                  ///< the controllers by class name, owned
  bool m_enable;                                                  ///< isEnable()

private:
  friend struct detail::ViewRoad;        // the window procedure's walk over the components
  friend struct detail::PluginHoldings;  // what a leaving plugin or library leaves behind
};

/// Activation trace: the begin() and end() calls that sub-frames make on
/// function plugins (setActiveFunctionPlugin), told to an observer just
/// before each call, for a host or a validator that checks that every begin
/// gets its end. Off by default; it never changes what the sub-frame does,
/// and while no observer is installed it costs each call one pointer test.

/// Which hook of the plugin is about to run.
enum class PluginActivationCall : int {
  Begin,  ///< begin(viewport): the plugin becomes the window's active plugin
  End,    ///< end(1): it stops being the active plugin, another one (or itself again) follows
};

/// One call about to be made.
struct PluginActivationStep {
  SubFrame* frame;             ///< the sub-frame that makes it
  HWND hWnd;                   ///< its window
  FunctionPluginBase* plugin;  ///< the plugin called, alive as the observer runs
  PluginActivationCall call;   ///< begin or end
  long argument;               ///< the viewport as a long for Begin; 1 for End
};

/// Called with each step and the context given at installation, on the GUI
/// thread, before the plugin's hook. It may read but must not change the
/// sub-frame; an exception that leaves it is dropped, and the plugin is
/// called all the same.
typedef void (*PluginActivationObserver)(const PluginActivationStep& step, void* context);

/// Installs `observer`, the one observer of every sub-frame's activations
/// (replacing any earlier one), to be called with `context`; null switches
/// the trace off.
KRO_EXPORT void setPluginActivationObserver(PluginActivationObserver observer, void* context);

}  // namespace KRO
