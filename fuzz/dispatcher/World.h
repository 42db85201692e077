// The world of one input of the dispatcher fuzzer: the host's dispatcher,
// four view windows with their scenes, the plugins, factories, components and
// controllers alive, and what the observer, the listeners and the plug-in
// objects last reported. Its operations live in Operations.cpp (the byte
// codes) and the *Ops.cpp and TreeEdits.cpp files it names, its checks in
// Checks.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Checks.h"
#include "Input.h"
#include "PluginObjects.h"

namespace KROFuzz {

// The scene of one view window, with the four viewports the input may
// register the window with: whole, without a target, without a camera, and
// rendering into another window.
struct Scene {
  explicit Scene(HWND hWnd, HWND otherWnd)
      : target(hWnd),
        otherTarget(otherWnd),
        full(&camera, &target),
        cameraOnly(&camera, nullptr),
        targetOnly(nullptr, &target),
        foreign(&camera, &otherTarget) {}
  YAV::SceneManager sceneManager{"scene"};
  YAV::Camera camera{"camera", &sceneManager};
  YAV::RenderWindow target;
  YAV::RenderWindow otherTarget;  // renders into another window
  YAV::Viewport full;
  YAV::Viewport cameraOnly;
  YAV::Viewport targetOnly;
  YAV::Viewport foreign;
};

struct Slot {
  HWND hWnd = nullptr;
  LONG ownProc = 0;  // the procedure the window had before any registration
  std::unique_ptr<Scene> scene;
};

// The step the observer was told last; valid while nothing of the plug-ins'
// ran since (so that the next step of the same road follows it directly).
struct Step {
  bool valid = false;
  KRO::ViewRoadStep step{};
};

// The plugin function that ran last, as executeFunction was given it.
struct Exec {
  const FunctionPluginBase* plugin = nullptr;
  std::string name;
  unsigned wParam = 0;
  long lParam = 0;
};

class World {
public:
  explicit World(Reader& input);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void run();

  // Plug-in objects report here. react() runs `reaction`'s program for a call
  // at `site` (about `message`, 0 for none) of the object `self`: 0 when
  // nothing was due, 1 when the program ran, -1 when the caller is to throw
  // as well.
  int react(Reaction& reaction, std::uint8_t site, unsigned message, Self self);
  void forgetUI(unsigned id);
  void forgetInput(unsigned id);
  void noteUIAnswer(const CUIBase* ui, unsigned message, long answer) {
    m_lastUI = ui;
    m_lastUIMessage = message;
    m_lastUIAnswer = answer;
  }
  void noteInputAnswer(const CInputBase* input, long answer) {
    m_lastInput = input;
    m_lastInputAnswer = answer;
  }
  void notePluginAnswer(const FunctionPluginBase* plugin, unsigned message, long answer) {
    m_lastPlugin = plugin;
    m_lastPluginMessage = message;
    m_lastPluginAnswer = answer;
  }
  void noteContext(KRO_WORK_CONTEXT* context);
  void noteExecute(const FunctionPluginBase* plugin, const std::string& name, unsigned wParam, long lParam) {
    ++m_executions;
    m_lastExec = Exec{plugin, name, wParam, lParam};
  }
  void noteBegin(long viewport);
  void noteOwnCall(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT answer) {
    m_own = KRO::ViewRoadStep{hWnd, message, wParam, lParam, KRO::ViewRoadStage::WindowProcedure, 0, nullptr, answer};
    ++m_ownCalls;
  }
  LRESULT ownAnswer(HWND hWnd) const;
  void onStep(const KRO::ViewRoadStep& step);
  void onBox(const std::string& text, const std::string& caption, UINT type);
  void onLog(TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) {
    require(level == TOVRAL_KRO_KERNEL::LML_CRITICAL && !flag, "the library logs at level 3 with the flag false");
    ++m_logLines;
  }
  void onViewActivated(WPARAM wParam, LPARAM lParam);
  void onPluginAdded(WPARAM wParam, LPARAM lParam);
  bool knownWindow(HWND hWnd) const;
  bool ourPlugin(const FunctionPluginBase* plugin) const;
  bool quiet() const { return m_quiet; }
  unsigned nextId() { return ++m_lastId; }
  std::size_t liveControllers() const { return m_inputs.size(); }
  void adoptInput(FuzzInput* input);
  void adoptUI(FuzzUI* ui);
  std::set<std::string> m_namesGiven;   // instance names the factories received
  std::vector<const CUIBase*> m_dying;  // components whose destructor runs

private:
  void runOp(Reader& in);
  void checkAll();
  void checkFrame(int slot, SubFrame& frame, std::map<const CUIBase*, int>& components,
                  std::map<const CInputBase*, int>& controllers);
  void checkTree(FuzzPlugin& plugin);
  void checkMenu(HMENU menu, FunctionItemGroup* group, int depth);

  bool pinned(HWND hWnd) const { return std::find(m_pinned.begin(), m_pinned.end(), hWnd) != m_pinned.end(); }
  SubFrame* frameOf(HWND hWnd) { return m_dispatcher != nullptr ? m_dispatcher->getSubFrame(hWnd) : nullptr; }
  int slotOf(HWND hWnd) const;
  HWND pickWindow(std::uint8_t code);
  int pickSlot(std::uint8_t code) const { return code % kWindows; }
  YAV::Viewport* pickViewport(int slot, std::uint8_t code);
  FuzzUI* pickUI(std::uint8_t code);
  FuzzPlugin* pickPlugin(std::uint8_t code);
  FunctionPluginBase* pickPluginOrNull(std::uint8_t code);
  _KRO_FRAME_STATE_INFO readRecord(Reader& in);
  void settleInput(unsigned id);
  bool storedAnywhere(const CInputBase* input);
  bool listedAnywhere(const CUIBase* ui);
  void newWindow(int slot, bool hostSubclass);

  void opAddWnd(Reader& in);
  void opRemoveWnd(Reader& in);
  void opRemoveAllWnds();
  void opNewUI(Reader& in);
  void opDeleteUI(Reader& in);
  void opRemoveUI(Reader& in);
  void opAddUI(Reader& in);
  void opRemoveAllUI(Reader& in);
  void opAddInput(Reader& in);
  void opRemoveInput(Reader& in);
  void opRemoveAllInputs(Reader& in);
  void opActivateInput(Reader& in);
  void opEnableInput(Reader& in);
  void opSend(Reader& in);
  void opWindowCall(Reader& in);
  void opSetFrameState(Reader& in);
  void opAddFrameState(Reader& in);
  void opDeleteAllStates(Reader& in);
  void opBeginEnd(Reader& in);
  void opEditStack(Reader& in);
  void opSetEditInfo(Reader& in);
  void opExecute(Reader& in);
  void opSetPlugin(Reader& in);
  void opSetActiveWnd(Reader& in);
  void opInitilize(Reader& in);
  void opTree(Reader& in);
  void opMenu(Reader& in);
  void opRegistry(Reader& in);
  void opFactory(Reader& in);
  void opCreateInput(Reader& in);
  void opRoute(Reader& in);
  void opObserver(Reader& in);
  void opRecreateWindow(Reader& in);
  void opScript(Reader& in);
  void opDispatcher(Reader& in);
  void opController(Reader& in);

  Reader& m_input;
  bool m_quiet = true;  // no plug-in program runs while the world is built or torn down
  int m_depth = 0;
  int m_removingAll = 0;  // removeAllWnds calls (and dispatcher deletions) running
  Self m_self;
  unsigned m_lastId = 0;
  unsigned long m_reactions = 0;      // plug-in programs run and exceptions thrown so far
  unsigned long m_registrations = 0;  // windows registered so far
  unsigned long m_executions = 0;
  unsigned long m_ownCalls = 0;
  unsigned long m_boxes = 0;
  unsigned long m_logLines = 0;
  unsigned long m_activations = 0;
  unsigned long m_pluginAdds = 0;
  std::vector<HWND> m_pinned;                // windows whose sub-frame must not delete its components now
  std::vector<std::string> m_addingHandles;  // handles being added, innermost last
  std::string m_lastBoxText;
  Exec m_lastExec;
  long m_lastBegin = 0;

  std::unique_ptr<FunctionPluginManager> m_registry;
  WindowMsgDispatcher* m_dispatcher = nullptr;
  Slot m_slots[kWindows];
  bool m_destroying[kWindows] = {};  // the slot's window is inside DestroyWindow
  std::vector<HWND> m_staleWindows;
  std::vector<std::unique_ptr<Scene>> m_retired;  // scenes of destroyed windows
  std::set<const YAV::Viewport*> m_viewports;
  std::unique_ptr<FuzzPlugin> m_plugins[kPlugins];
  std::unique_ptr<FuzzFactory> m_factories[kFactories];
  std::map<unsigned, FuzzUI*> m_uis;        // every live component, by id
  std::set<unsigned> m_looseUIs;            // those that are this program's, in no list
  std::map<unsigned, FuzzInput*> m_inputs;  // every live controller, by id
  std::set<unsigned> m_pendingInputs;       // handed on inside plug-in code, settled at the top level

  // The road as the observer saw it.
  bool m_observing = false;
  Reaction m_observerReaction;
  Reaction m_listenerReaction;
  Reaction m_boxReaction;
  Step m_lastStep;
  KRO::ViewRoadStep m_own{};
  const CUIBase* m_lastUI = nullptr;
  unsigned m_lastUIMessage = 0;
  long m_lastUIAnswer = 0;
  const CInputBase* m_lastInput = nullptr;
  long m_lastInputAnswer = 0;
  const FunctionPluginBase* m_lastPlugin = nullptr;
  unsigned m_lastPluginMessage = 0;
  long m_lastPluginAnswer = 0;
  KRO_WORK_CONTEXT* m_routeContext = nullptr;

  std::unique_ptr<TOVRAL_KRO_KERNEL::CMessageListenerBase> m_listener;
};

// ---- picking that needs no world

/// The plugin's items in pre-order: a child, then its subtree, then its next sibling.
std::vector<FunctionItem*> itemsOf(FuzzPlugin& plugin);
/// The root, then every group among itemsOf(plugin).
std::vector<FunctionItemGroup*> groupsOf(FuzzPlugin& plugin);
/// An item id as the input picks it: an item's position or command id, a
/// word, FRAME_STATE_NO_ITEM or a command id near 10000.
unsigned pickItemId(FuzzPlugin& plugin, Reader& in);

}  // namespace KROFuzz
