// The view spine under a host and plug-ins that do odd but allowed things.
// The input is read, one byte code at a time, as operations over a
// WindowMsgDispatcher with four stand-in view windows: windows are
// registered and removed, UI components, input controllers, input factories
// and function plugins come and go, messages are sent, frame states and the
// edit-state stack are switched, plugin functions run, and the plugins' item
// trees and menus are edited and rebuilt. The plug-in objects carry small
// programs of further operations, read from the input, that they run from
// inside their handlers, hooks, factories and destructors (and so do the
// host's bus listener, message box and road observer): they remove
// themselves or others, remove windows, send messages, switch states, run
// plugin functions, or throw.
//
// Ownership is kept as the contracts give it: a sub-frame owns the
// controllers and components it holds, this program owns its plugins,
// factories, scenes and windows and whatever the library hands back. No
// documented precondition is broken: a window is removed before it is
// destroyed, plugins outlive every view they are active in, and only the
// host deletes the dispatcher.
//
// After every operation every promise of the headers that is cheap to check
// is checked (require() aborts with the promise's text); memory errors,
// leaks and undefined behaviour are the sanitizers'.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "KROPluginBase7.h"

namespace {

using KRO::CInputBase;
using KRO::CUIBase;
using KRO::FunctionItem;
using KRO::FunctionItemGroup;
using KRO::FunctionItemType;
using KRO::FunctionPluginBase;
using KRO::FunctionPluginManager;
using KRO::InputCreator;
using KRO::InputFactory;
using KRO::KRO_WORK_CONTEXT;
using KRO::SubFrame;
using KRO::WindowMsgDispatcher;
using KRO::_KRO_FRAME_STATE_INFO;

// With KRO_FUZZ_TRACE naming a file, every operation and every promise
// checked is written there, one line each: two builds that write the same
// trace for an input run it the same way.
std::FILE* traceFile() {
  static std::FILE* const file = [] {
    const char* path = std::getenv("KRO_FUZZ_TRACE");
    return path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr;
  }();
  return file;
}

[[noreturn]] void broken(const char* promise, const std::string& detail) {
  if (std::FILE* trace = traceFile()) std::fflush(trace);
  std::fprintf(stderr, "broken promise: %s%s%s\n", promise, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

void require(bool holds, const char* promise, const std::string& detail = std::string()) {
  if (std::FILE* trace = traceFile()) std::fprintf(trace, "check %s\n", promise);
  if (!holds) broken(promise, detail);
}

// ---- limits: every input runs in bounded time and memory

constexpr int kWindows = 4;
constexpr int kPlugins = 3;
constexpr int kFactories = 4;
constexpr int kMaxOps = 160;           // top-level operations of one input
constexpr int kMaxDepth = 4;           // plug-in programs running inside one another
constexpr std::size_t kMaxProgram = 12;
constexpr std::size_t kMaxComponents = 16;
constexpr std::size_t kMaxControllers = 16;
constexpr unsigned kMaxItems = 40;     // items of one plugin's tree

constexpr LRESULT kOwnAnswer = 0x700;  // + slot: what a window's own procedure answers
constexpr LRESULT kStrangerAnswer = 0x7FF;

const char* const kClassNames[] = {"A", "B", "C", "D", ""};
const char* const kGuids[] = {"G0", "G1", "G2", "G3", "GX"};
const std::string kLoginHandle = "\xCF\xB5\xCD\xB3\xC6\xF4\xB6\xAF\xB5\xC7\xC2\xBC\xBD\xE7\xC3\xE6";
const std::string kHandles[] = {"P0", "P1", "P2", kLoginHandle, ""};
const char* const kItemNames[] = {"Measure", "Clear", "Export", "More", "Deep", "X", "", "NONE"};
const unsigned long kStateIds[] = {KRO::FRAME_STATE_SYSTEM, KRO::FRAME_STATE_EDIT, KRO::FRAME_STATE_INTERACT,
                                   999, 0, 0xFFFFFFFFul};
const long kUIAnswers[] = {0, 0, 0, 1, 2, -1, 0x7FFF};
const long kPluginAnswers[] = {1, 1, 1, 0, 2, -1};
const unsigned kMessages[] = {WM_SIZE,        WM_ACTIVATE,      WM_SETFOCUS,      WM_KILLFOCUS,     WM_MOUSEMOVE,
                              WM_LBUTTONDOWN, WM_LBUTTONUP,     WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,   WM_RBUTTONUP,
                              WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP,     WM_MBUTTONDBLCLK, WM_MOUSEWHEEL,
                              WM_KEYDOWN,     WM_KEYUP,         WM_COMMAND,       WM_DESTROY,       0x0400};
constexpr unsigned kWindowPosChanged = 0x0047;  // the stand-in's own; never sent by hand
constexpr unsigned kNoHandler = 0xFFFFFFFFu;    // no handler was called

template <typename T, std::size_t N>
constexpr std::size_t countOf(const T (&)[N]) {
  return N;
}

// The messages with a handler of their own in each class's table.
bool uiHandles(unsigned message) {
  switch (message) {
    case WM_KEYDOWN: case WM_COMMAND: case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: case WM_MOUSEWHEEL:
      return true;
    default: return false;
  }
}

bool inputHandles(unsigned message) {
  return message == WM_SIZE || message == WM_KEYDOWN || message == WM_KEYUP ||
         (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL);
}

bool pluginHandles(unsigned message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MOUSEMOVE: case WM_KEYDOWN: case WM_KEYUP:
    case WM_MOUSEWHEEL: case WM_RBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_COMMAND:
      return true;
    default: return false;
  }
}

// ---- the input

class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_pos >= m_size; }
  std::uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
  std::uint32_t word() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return value;
  }
  std::vector<std::uint8_t> bytes(std::size_t n) {
    std::vector<std::uint8_t> out;
    while (n-- > 0 && !empty()) out.push_back(byte());
    return out;
  }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// What a plug-in object does when one of its calls comes: run `program` (at
// most `budget` times in all) and, where its caller allows it, throw. The
// meaning of each bit of `sites` and `throws` is the object kind's.
struct Reaction {
  std::uint8_t sites = 0;
  std::uint8_t throws = 0;
  std::uint8_t throwKind = 0;
  unsigned message = 0;  // 0: any message
  int budget = 0;
  std::vector<std::uint8_t> program;
};

Reaction readReaction(Reader& in) {
  Reaction reaction;
  reaction.sites = in.byte();
  reaction.throws = in.byte();
  reaction.throwKind = in.byte();
  const std::uint8_t filter = in.byte();
  reaction.message = filter < countOf(kMessages) ? kMessages[filter] : 0;
  reaction.budget = 1 + in.byte() % 4;
  reaction.program = in.bytes(in.byte() % (kMaxProgram + 1));
  return reaction;
}

// Sites of UI components, input controllers, plugins and the rest.
constexpr std::uint8_t kAtMessage = 1;
constexpr std::uint8_t kAtDestroy = 2;
constexpr std::uint8_t kAtActive = 4;
constexpr std::uint8_t kAtDisActive = 8;
constexpr std::uint8_t kAtSetParam = 16;
constexpr std::uint8_t kAtBegin = 2;
constexpr std::uint8_t kAtEnd = 4;
constexpr std::uint8_t kAtExecute = 8;
constexpr std::uint8_t kAtRegister = 16;
constexpr std::uint8_t kAtCreate = 1;
constexpr std::uint8_t kAtNotify = 1;

// What a plug-in throws: the library catches every kind where it stops them.
struct FuzzError : std::runtime_error {
  FuzzError() : std::runtime_error("fuzz") {}
};

[[noreturn]] void throwKind(std::uint8_t kind) {
  switch (kind % 4) {
    case 0: throw FuzzError();
    case 1: throw YAV::Exception(YAV::Exception::ERR_INTERNAL_ERROR, "fuzz", "fuzz", __FILE__, __LINE__);
    case 2: throw 13;
    default: throw new CException();
  }
}

// The sub-frame's own record of what it holds, read in place.
struct FramePeek : SubFrame {
  static const std::vector<CUIBase*>& components(SubFrame& frame) { return frame.*(&FramePeek::m_uiList); }
  static const std::map<std::string, CInputBase*>& controllers(SubFrame& frame) {
    return frame.*(&FramePeek::m_inputMap);
  }
  static CInputBase* activeController(SubFrame& frame) { return frame.*(&FramePeek::m_activeInput); }
  static const std::deque<_KRO_FRAME_STATE_INFO*>& saved(SubFrame& frame) {
    return frame.*(&FramePeek::m_editStateStack);
  }
};

class World;
World* currentWorld = nullptr;
LONG libraryProc = 0;  // the library's window procedure, learnt once

struct Self {
  enum Kind { None, UI, Input, Plugin, Factory } kind = None;
  unsigned id = 0;
};

class FuzzUI;
class FuzzInput;
class FuzzFactory;
class FuzzPlugin;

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

struct Exec {
  const FunctionPluginBase* plugin = nullptr;
  std::string name;
  unsigned wParam = 0;
  long lParam = 0;
};

// ---- the world of one input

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
  std::set<std::string> m_namesGiven;  // instance names the factories received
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
  FuzzFactory* pickFactory(std::uint8_t code);
  std::vector<FunctionItem*> itemsOf(FuzzPlugin& plugin);
  std::vector<FunctionItemGroup*> groupsOf(FuzzPlugin& plugin);
  unsigned pickItemId(FuzzPlugin& plugin, Reader& in);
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
  unsigned long m_reactions = 0;  // plug-in programs run and exceptions thrown so far
  unsigned long m_registrations = 0;  // windows registered so far
  unsigned long m_executions = 0;
  unsigned long m_ownCalls = 0;
  unsigned long m_boxes = 0;
  unsigned long m_logLines = 0;
  unsigned long m_activations = 0;
  unsigned long m_pluginAdds = 0;
  std::vector<HWND> m_pinned;  // windows whose sub-frame must not delete its components now
  std::vector<std::string> m_addingHandles;  // handles being added, innermost last
  std::string m_lastBoxText;
  Exec m_lastExec;
  long m_lastBegin = 0;

  std::unique_ptr<FunctionPluginManager> m_registry;
  WindowMsgDispatcher* m_dispatcher = nullptr;
  Slot m_slots[kWindows];
  std::vector<HWND> m_staleWindows;
  std::vector<std::unique_ptr<Scene>> m_retired;  // scenes of destroyed windows
  std::set<const YAV::Viewport*> m_viewports;
  std::unique_ptr<FuzzPlugin> m_plugins[kPlugins];
  std::unique_ptr<FuzzFactory> m_factories[kFactories];
  std::map<unsigned, FuzzUI*> m_uis;          // every live component, by id
  std::set<unsigned> m_looseUIs;              // those that are this program's, in no list
  std::map<unsigned, FuzzInput*> m_inputs;    // every live controller, by id
  std::set<unsigned> m_pendingInputs;         // handed on inside plug-in code, settled at the top level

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

// ---- plug-in objects

class FuzzUI : public CUIBase {
public:
  FuzzUI(HWND hWnd, unsigned id, long answer, unsigned answerMessage, Reaction reaction)
      : CUIBase(hWnd), id(id), m_answer(answer), m_answerMessage(answerMessage), m_reaction(std::move(reaction)) {}
  ~FuzzUI() override {
    World& world = *currentWorld;
    world.forgetUI(id);
    world.m_dying.push_back(this);  // still listed until CUIBase's destructor
    try {
      world.react(m_reaction, kAtDestroy, 0, Self{});
    } catch (CException* e) {
      e->Delete();
    } catch (...) {
      // A destructor lets nothing out.
    }
    world.m_dying.pop_back();
  }
  FuzzUI(const FuzzUI&) = delete;
  FuzzUI& operator=(const FuzzUI&) = delete;

  long onLButtonDown(unsigned int, long) override { return handled(WM_LBUTTONDOWN); }
  long onLButtonUp(unsigned int, long) override { return handled(WM_LBUTTONUP); }
  long onRButtonUp(unsigned int, long) override { return handled(WM_RBUTTONUP); }
  long onMouseMove(unsigned int, long) override { return handled(WM_MOUSEMOVE); }
  long onKeyDown(unsigned int, long) override { return handled(WM_KEYDOWN); }
  long onMouseWheel(unsigned int, long) override { return handled(WM_MOUSEWHEEL); }
  long onRButtonDblClk(unsigned int, long) override { return handled(WM_RBUTTONDBLCLK); }
  long onRButtonDown(unsigned int, long) override { return handled(WM_RBUTTONDOWN); }
  long onLButtonDblClk(unsigned int, long) override { return handled(WM_LBUTTONDBLCLK); }
  long onCommond(unsigned int, long) override { return handled(WM_COMMAND); }

  long _OnMessage(unsigned int message, unsigned int wParam, long lParam) override {
    m_handled = kNoHandler;
    const long answer = CUIBase::_OnMessage(message, wParam, lParam);
    require((uiHandles(message) ? m_handled == message : m_handled == kNoHandler), "CUIBase::_OnMessage calls exactly the handler of its table",
            std::to_string(message));
    require(uiHandles(message) || answer == 0, "CUIBase::_OnMessage gives 0 for a message outside its table");
    World& world = *currentWorld;
    const CUIBase* self = this;
    const std::uint8_t thrown = m_reaction.throwKind;
    int fire = 0;
    try {
      fire = world.react(m_reaction, kAtMessage, message, Self{Self::UI, id});
    } catch (...) {
      world.noteUIAnswer(self, message, 0);  // what the sub-frame takes for a component that throws
      throw;
    }
    // The component may be gone now: nothing of it is read any more.
    world.noteUIAnswer(self, message, fire < 0 ? 0 : answer);
    if (fire < 0) throwKind(thrown);
    return answer;
  }

  HWND window() const { return m_hWnd; }
  const unsigned id;

private:
  long handled(unsigned message) {
    m_handled = message;
    return m_answerMessage == 0 || m_answerMessage == message ? m_answer : 0;
  }

  long m_answer;
  unsigned m_answerMessage;
  unsigned m_handled = kNoHandler;
  Reaction m_reaction;
};

class FuzzInput : public CInputBase {
public:
  FuzzInput(const std::string& className, unsigned id, long answer, Reaction reaction)
      : CInputBase(className), id(id), m_answer(answer), m_reaction(std::move(reaction)) {}
  ~FuzzInput() override {
    currentWorld->forgetInput(id);
    try {
      currentWorld->react(m_reaction, kAtDestroy, 0, Self{});
    } catch (CException* e) {
      e->Delete();
    } catch (...) {
      // A destructor lets nothing out.
    }
  }
  FuzzInput(const FuzzInput&) = delete;
  FuzzInput& operator=(const FuzzInput&) = delete;

  long onKeyDown(unsigned int, long) override { return handled(WM_KEYDOWN); }
  long onKeyUp(unsigned int, long) override { return handled(WM_KEYUP); }
  long onLButtonDblClk(unsigned int, long) override { return handled(WM_LBUTTONDBLCLK); }
  long onLButtonDown(unsigned int, long) override { return handled(WM_LBUTTONDOWN); }
  long onLButtonUp(unsigned int, long) override { return handled(WM_LBUTTONUP); }
  long onMButtonDblClk(unsigned int, long) override { return handled(WM_MBUTTONDBLCLK); }
  long onMButtonDown(unsigned int, long) override { return handled(WM_MBUTTONDOWN); }
  long onMButtonUp(unsigned int, long) override { return handled(WM_MBUTTONUP); }
  long onMouseMove(unsigned int, long) override { return handled(WM_MOUSEMOVE); }
  long onMouseWheel(unsigned int, long) override { return handled(WM_MOUSEWHEEL); }
  long onRButtonDblClk(unsigned int, long) override { return handled(WM_RBUTTONDBLCLK); }
  long onRButtonDown(unsigned int, long) override { return handled(WM_RBUTTONDOWN); }
  long onRButtonUp(unsigned int, long) override { return handled(WM_RBUTTONUP); }
  void onSize(unsigned int wParam, long lParam) override {
    CInputBase::onSize(wParam, lParam);
    handled(WM_SIZE);
    require(m_width == static_cast<int>(static_cast<unsigned long>(lParam) & 0xFFFF) &&
                m_height == static_cast<int>((static_cast<unsigned long>(lParam) >> 16) & 0xFFFF),
            "onSize takes the client size from lParam's words, unsigned");
  }

  void onActive() override { hook(kAtActive); }
  void onDisActive() override { hook(kAtDisActive); }
  void setParam(HWND hWnd, YAV::SceneManager* sceneManager, YAV::Camera* camera) override {
    require(currentWorld->knownWindow(hWnd), "setParam names one of the view windows");
    require(camera == nullptr ? sceneManager == nullptr : sceneManager == camera->getSceneManager(),
            "setParam's scene manager is the camera's");
    CInputBase::setParam(hWnd, sceneManager, camera);
    require(getTargetWindowHandle() == hWnd && getSceneManager() == sceneManager && getCamera() == camera,
            "setParam stores the window, scene manager and camera");
    hook(kAtSetParam);
  }

  long _OnMessage(unsigned int message, unsigned int wParam, long lParam) override {
    m_handled = kNoHandler;
    require(CInputBase::_OnMessage(message, wParam, lParam) == 0, "CInputBase::_OnMessage always gives 0");
    require((inputHandles(message) ? m_handled == message : m_handled == kNoHandler), "CInputBase::_OnMessage calls exactly the handler of its table",
            std::to_string(message));
    World& world = *currentWorld;
    const CInputBase* self = this;
    const std::uint8_t thrown = m_reaction.throwKind;
    const long answer = m_answer;
    int fire = 0;
    try {
      fire = world.react(m_reaction, kAtMessage, message, Self{Self::Input, id});
    } catch (...) {
      world.noteInputAnswer(self, 0);
      throw;
    }
    world.noteInputAnswer(self, fire < 0 ? 0 : answer);
    if (fire < 0) throwKind(thrown);
    return answer;
  }

  const unsigned id;
  bool madeByFactory = false;

private:
  long handled(unsigned message) {
    m_handled = message;
    return 1;  // discarded by the base
  }
  void hook(std::uint8_t site) {
    const std::uint8_t thrown = m_reaction.throwKind;
    if (currentWorld->react(m_reaction, site, 0, Self{Self::Input, id}) < 0) throwKind(thrown);
  }

  long m_answer;
  unsigned m_handled = kNoHandler;
  Reaction m_reaction;
};

class FuzzFactory : public InputFactory {
public:
  // `makes`: 0 nothing, 1 controllers of its own class, 2 of another class.
  FuzzFactory(const std::string& guid, const std::string& className, unsigned id, std::uint8_t makes,
              const std::string& otherClass, Reaction reaction, Reaction productReaction)
      : InputFactory("fuzz", guid, className),
        id(id),
        m_makes(makes % 3),
        m_otherClass(otherClass),
        m_reaction(std::move(reaction)),
        m_productReaction(std::move(productReaction)) {}
  FuzzFactory(const FuzzFactory&) = delete;
  FuzzFactory& operator=(const FuzzFactory&) = delete;

  CInputBase* createObject(const std::string& name) override {
    World& world = *currentWorld;
    world.m_namesGiven.insert(name);
    // The reaction may delete this very factory (as a plug-in may): then
    // nothing of it is touched again, and it has made nothing.
    const std::weak_ptr<const int> alive = m_life;
    const std::uint8_t thrown = m_reaction.throwKind;
    const int reacted = world.react(m_reaction, kAtCreate, 0, Self{Self::Factory, id});
    if (reacted < 0) throwKind(thrown);
    if (alive.expired()) return nullptr;
    if (m_makes == 0 || world.liveControllers() >= kMaxControllers) return nullptr;
    const std::string className = m_makes == 1 ? getClassName() : m_otherClass;
    // Only the first few products act: a product whose destructor makes the
    // next one would otherwise go on for ever.
    auto* input = new FuzzInput(className, world.nextId(), 0, m_actingProducts > 0 ? m_productReaction : Reaction{});
    if (m_actingProducts > 0) --m_actingProducts;
    input->madeByFactory = true;
    world.adoptInput(input);
    return input;
  }
  void destroyObject(CInputBase* object) override { delete object; }

  const unsigned id;

private:
  const std::shared_ptr<const int> m_life = std::make_shared<const int>(0);  // expires with the factory
  std::uint8_t m_makes;
  std::string m_otherClass;
  Reaction m_reaction;
  Reaction m_productReaction;
  int m_actingProducts = 4;
};

class FuzzPlugin : public FunctionPluginBase {
public:
  explicit FuzzPlugin(int index) : index(index) { setHandle(kHandles[index]); }
  FuzzPlugin(const FuzzPlugin&) = delete;
  FuzzPlugin& operator=(const FuzzPlugin&) = delete;

  // 0: the default items (a second registration then throws, as appending a
  // name twice does), 1: nothing, 2: forget the old items first.
  void registerFunctions() override {
    // Its exceptions pass to addFunctionPlugin's caller, like executeFunction's.
    World& world = *currentWorld;
    if (world.react(reaction, kAtRegister, 0, Self{Self::Plugin, static_cast<unsigned>(index)}) < 0)
      throw FuzzError();
    if (buildMode == 1) return;
    if (buildMode == 2) unRegisterFunctions();
    FunctionItemGroup* root = getRootItem();
    root->appendItem(KRO::FIT_ITEM, "Measure");
    root->appendItem(KRO::FIT_SEPARATOR, "X");
    FunctionItem* more = root->appendItem(KRO::FIT_GROUP, "More");
    static_cast<FunctionItemGroup*>(more)->appendItem(KRO::FIT_ITEM, "Deep");
    root->appendItem(KRO::FIT_ITEM, "Export");
  }

  void executeFunction(const std::string& name, unsigned wParam, long lParam) override {
    World& world = *currentWorld;
    require(name.empty() || getItem(name) != nullptr, "executeFunction gets the name of one of the plugin's items",
            name);
    world.noteExecute(this, name, wParam, lParam);
    // executeFunction's exceptions reach the host: only this program's own
    // kind, which the top level expects. The other kinds are tried on hooks.
    if (world.react(reaction, kAtExecute, 0, Self{Self::Plugin, static_cast<unsigned>(index)}) < 0)
      throw FuzzError();
  }

  long onLButtonDown(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_LBUTTONDOWN); }
  long onLButtonUp(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_LBUTTONUP); }
  long onRButtonUp(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_RBUTTONUP); }
  long onMouseMove(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_MOUSEMOVE); }
  long onKeyDown(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_KEYDOWN); }
  long onKeyUp(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_KEYUP); }
  long onMouseWheel(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_MOUSEWHEEL); }
  long onRButtonDblClk(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_RBUTTONDBLCLK); }
  long onRButtonDown(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_RBUTTONDOWN); }
  long onLButtonDblClk(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_LBUTTONDBLCLK); }
  long onCommond(KRO_WORK_CONTEXT* c, unsigned int, long) override { return handle(c, WM_COMMAND); }
  int defaultWndProc(KRO_WORK_CONTEXT* c, unsigned int message, unsigned int, long) override {
    require(!pluginHandles(message), "defaultWndProc gets only the messages without a handler of their own",
            std::to_string(message));
    return static_cast<int>(handle(c, message));
  }
  int begin(long viewport) override {
    currentWorld->noteBegin(viewport);
    hook(kAtBegin);
    return 1;
  }
  int end(long reason) override {
    require(reason == 1, "end() gets 1");
    hook(kAtEnd);
    return 1;
  }

  void regenerate() { genMenu(); }
  HMENU menuField() const { return m_menu; }
  int lastPosition() const { return m_lastPosition; }

  const int index;
  Reaction reaction;
  long answer = 1;
  unsigned answerMessage = 0;
  std::uint8_t buildMode = 0;

private:
  long handle(KRO_WORK_CONTEXT* context, unsigned message) {
    World& world = *currentWorld;
    world.noteContext(context);
    const long result = answerMessage == 0 || answerMessage == message ? answer : 1;
    const std::uint8_t thrown = reaction.throwKind;
    int fire = 0;
    try {
      fire = world.react(reaction, kAtMessage, message, Self{Self::Plugin, static_cast<unsigned>(index)});
    } catch (...) {
      world.notePluginAnswer(this, message, 1);  // a handler that throws counts as the default answer
      throw;
    }
    world.notePluginAnswer(this, message, fire < 0 ? 1 : result);
    if (fire < 0) throwKind(thrown);
    return result;
  }
  void hook(std::uint8_t site) {
    const std::uint8_t thrown = reaction.throwKind;
    if (currentWorld->react(reaction, site, 0, Self{Self::Plugin, static_cast<unsigned>(index)}) < 0) throwKind(thrown);
  }
};

class FuzzListener : public TOVRAL_KRO_KERNEL::CMessageListenerBase {
public:
  long OnNotifyMessage(long msgId, WPARAM wParam, LPARAM lParam) override {
    if (currentWorld != nullptr && msgId == KRO::MSG_VIEW_ACTIVATED) currentWorld->onViewActivated(wParam, lParam);
    return 1;
  }
  long OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) override {
    if (currentWorld != nullptr && msgName != nullptr && KRO::MSG_FUNCTION_PLUGIN_ADDED == msgName)
      currentWorld->onPluginAdded(wParam, lParam);
    return 1;
  }
};

class FuzzLog : public TOVRAL_KRO_KERNEL::LogListener {
public:
  void messageLogged(const std::string&, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) override {
    if (currentWorld != nullptr) currentWorld->onLog(level, flag);
  }
};

// ---- window procedures

LRESULT CALLBACK ownProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = currentWorld != nullptr ? currentWorld->ownAnswer(hWnd) : kStrangerAnswer;
  if (currentWorld != nullptr) currentWorld->noteOwnCall(hWnd, message, wParam, lParam, answer);
  return answer;
}

// What a host that subclassed the window before registering it installs.
LRESULT CALLBACK hostProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(&ownProc, hWnd, message, wParam, lParam);
}

LONG asLong(WNDPROC proc) { return static_cast<LONG>(reinterpret_cast<LONG_PTR>(proc)); }

constexpr char kWindowClass[] = "KROFuzzView";

void roadObserver(const KRO::ViewRoadStep& step, void*) {
  if (currentWorld != nullptr) currentWorld->onStep(step);
}

// ---- World: plug-in reports

int World::react(Reaction& reaction, std::uint8_t site, unsigned message, Self self) {
  if (m_quiet || m_depth >= kMaxDepth || reaction.budget <= 0) return 0;
  if ((reaction.sites & site) == 0 && (reaction.throws & site) == 0) return 0;
  if (reaction.message != 0 && message != 0 && reaction.message != message) return 0;
  --reaction.budget;
  ++m_reactions;
  const bool throws = (reaction.throws & site) != 0;
  if ((reaction.sites & site) != 0) {
    // A copy: the object may be deleted by its own program.
    const std::vector<std::uint8_t> program = reaction.program;
    const Self outer = m_self;
    ++m_depth;
    m_self = self;
    struct Restore {
      World& world;
      Self outer;
      ~Restore() {
        --world.m_depth;
        world.m_self = outer;
      }
    } restore{*this, outer};
    Reader in(program.data(), program.size());
    while (!in.empty()) runOp(in);
  }
  return throws ? -1 : 1;
}

void World::forgetUI(unsigned id) {
  m_uis.erase(id);
  m_looseUIs.erase(id);
  if (m_self.kind == Self::UI && m_self.id == id) m_self = Self{};
}

void World::forgetInput(unsigned id) {
  m_inputs.erase(id);
  if (m_self.kind == Self::Input && m_self.id == id) m_self = Self{};
}

void World::adoptInput(FuzzInput* input) { m_inputs[input->id] = input; }

void World::adoptUI(FuzzUI* ui) { m_uis[ui->id] = ui; }

void World::noteContext(KRO_WORK_CONTEXT* context) {
  require(context != nullptr && context->reserved == 0, "a plugin handler gets a work context whose reserved is 0");
  if (context == m_routeContext) return;
  static KRO_WORK_CONTEXT* const first = context;
  require(context == first,
          "a plugin handler gets the one static work context, or _routeMessage's caller's");
}

void World::noteBegin(long viewport) {
  m_lastBegin = viewport;
  const auto* given = reinterpret_cast<const YAV::Viewport*>(static_cast<LONG_PTR>(viewport));
  require(m_viewports.count(given) != 0, "begin() gets the viewport of the view");
}

LRESULT World::ownAnswer(HWND hWnd) const {
  const int slot = slotOf(hWnd);
  return slot >= 0 ? kOwnAnswer + slot : kStrangerAnswer;
}

bool World::knownWindow(HWND hWnd) const {
  return slotOf(hWnd) >= 0 || std::find(m_staleWindows.begin(), m_staleWindows.end(), hWnd) != m_staleWindows.end();
}

bool World::ourPlugin(const FunctionPluginBase* plugin) const {
  for (const auto& ours : m_plugins)
    if (ours.get() == plugin) return true;
  return false;
}

int World::slotOf(HWND hWnd) const {
  for (int i = 0; i < kWindows; ++i)
    if (hWnd != nullptr && m_slots[i].hWnd == hWnd) return i;
  return -1;
}

// The observer's view of each road: every stage that answered is told with
// that answer, a consumed or swallowed message goes no further, and the
// previous procedure that gets a message is the window's own, with the
// message unchanged.
void World::onStep(const KRO::ViewRoadStep& step) {
  using Stage = KRO::ViewRoadStage;
  require(knownWindow(step.hWnd), "a road is told for a view window");
  const Step last = m_lastStep;
  switch (step.stage) {
    case Stage::UIComponent:
      require(step.position >= 1, "a UI component's position is 1-based");
      require(step.handler == m_lastUI && step.message == m_lastUIMessage && step.result == m_lastUIAnswer,
              "the UI component step tells the component asked and its answer");
      break;
    case Stage::InputController:
      require(step.handler == m_lastInput && step.result == m_lastInputAnswer,
              "the controller step tells the active controller and its answer");
      break;
    case Stage::FunctionPlugin:
      require(step.handler == m_lastPlugin && step.message == m_lastPluginMessage && step.result == m_lastPluginAnswer,
              "the plugin step tells the plugin asked and its answer");
      break;
    case Stage::WindowProcedure:
      require(m_own.hWnd == step.hWnd && m_own.message == step.message && m_own.wParam == step.wParam &&
                  m_own.lParam == step.lParam,
              "the previous procedure is the window's own and gets the message unchanged");
      require(step.result == m_own.result, "the window procedure step tells the previous procedure's answer");
      break;
    case Stage::Swallowed:
      require(step.result == 0, "a swallowed message is answered with 0");
      break;
  }
  if (last.valid && last.step.hWnd == step.hWnd && last.step.message == step.message) {
    if (last.step.stage == Stage::FunctionPlugin)
      require(step.stage == (last.step.result == 1 ? Stage::WindowProcedure : Stage::Swallowed),
              "a plugin's 1 lets the message on to the previous procedure, anything else swallows it");
    if (last.step.stage == Stage::UIComponent && last.step.result > 0)
      require(step.stage == Stage::WindowProcedure, "a consumed message goes straight to the previous procedure");
  }
  if (step.stage == Stage::Swallowed && last.valid)
    require(last.step.stage == Stage::FunctionPlugin && last.step.result != 1 && last.step.hWnd == step.hWnd,
            "only a plugin's answer other than 1 swallows a message");
  // Roads that the observer's own program runs are others: their steps do
  // not follow this one.
  m_lastStep = Step{};
  const unsigned long before = m_reactions;
  try {
    react(m_observerReaction, kAtNotify, step.message, Self{});
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
    // The observer lets nothing out.
  }
  m_lastStep = m_reactions == before ? Step{true, step} : Step{};
}

void World::onBox(const std::string& text, const std::string& caption, UINT type) {
  require(caption == "\xCC\xE1\xCA\xBE", "a notice has the caption 提示");
  require((type & 0xF) == MB_OK, "a notice has only an OK button");
  ++m_boxes;
  m_lastBoxText = text;
  // A modal box pumps messages: plug-in code may run meanwhile.
  try {
    react(m_boxReaction, kAtNotify, 0, Self{});
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
    // The box lets nothing out.
  }
}

void World::onViewActivated(WPARAM wParam, LPARAM lParam) {
  require(wParam == 0 && lParam == 0, "MSG_VIEW_ACTIVATED carries 0 and 0");
  ++m_activations;
  const std::uint8_t thrown = m_listenerReaction.throwKind;
  if (react(m_listenerReaction, kAtNotify, 0, Self{}) < 0) throwKind(thrown);
}

void World::onPluginAdded(WPARAM wParam, LPARAM lParam) {
  require(lParam == 0, "MSG_FUNCTION_PLUGIN_ADDED carries 0 as lParam");
  require(!m_addingHandles.empty(), "MSG_FUNCTION_PLUGIN_ADDED is posted only by addFunctionPlugin");
  const auto* handle = reinterpret_cast<const std::string*>(wParam);
  require(handle != nullptr && *handle == m_addingHandles.back(),
          "MSG_FUNCTION_PLUGIN_ADDED carries the address of the plugin's handle");
  require(*handle != kLoginHandle, "the login plugin is added without MSG_FUNCTION_PLUGIN_ADDED");
  ++m_pluginAdds;
  const std::uint8_t thrown = m_listenerReaction.throwKind;
  if (react(m_listenerReaction, kAtNotify, 0, Self{}) < 0) throwKind(thrown);
}

// ---- World: life

World::World(Reader& input) : m_input(input) {
  currentWorld = this;
  m_registry = std::make_unique<FunctionPluginManager>();
  m_dispatcher = new WindowMsgDispatcher();
  m_listener = std::make_unique<FuzzListener>();
  for (int i = 0; i < kWindows; ++i) newWindow(i, /*hostSubclass=*/(input.byte() & 1) != 0);
  for (int i = 0; i < kPlugins; ++i) {
    m_plugins[i] = std::make_unique<FuzzPlugin>(i);
    m_addingHandles.push_back(m_plugins[i]->getHandle());
    require(m_registry->addFunctionPlugin(m_plugins[i].get()) == 1, "addFunctionPlugin takes a plugin");
    m_addingHandles.pop_back();
  }
  m_observing = (input.byte() & 1) == 0;
  KRO::setViewRoadObserver(m_observing ? &roadObserver : nullptr, nullptr);
  m_quiet = false;
}

void World::newWindow(int slot, bool hostSubclass) {
  Slot& s = m_slots[slot];
  s.hWnd = CreateWindowExA(0, kWindowClass, "view", WS_OVERLAPPEDWINDOW, 0, 0, 320 + 16 * slot, 240, nullptr,
                           nullptr, nullptr, nullptr);
  require(s.hWnd != nullptr, "a stand-in window is created");
  if (hostSubclass) SetWindowLongA(s.hWnd, GWL_WNDPROC, asLong(&hostProc));
  s.ownProc = GetWindowLongA(s.hWnd, GWL_WNDPROC);
  const HWND other = m_slots[(slot + 1) % kWindows].hWnd;
  s.scene = std::make_unique<Scene>(s.hWnd, other != nullptr ? other : reinterpret_cast<HWND>(0x7777));
  m_viewports.insert(&s.scene->full);
  m_viewports.insert(&s.scene->cameraOnly);
  m_viewports.insert(&s.scene->targetOnly);
  m_viewports.insert(&s.scene->foreign);
}

World::~World() {
  m_quiet = true;
  KRO::setViewRoadObserver(nullptr, nullptr);
  if (m_dispatcher != nullptr) {
    m_dispatcher->removeAllWnds();
    for (const Slot& slot : m_slots)
      require(m_dispatcher->getSubFrame(slot.hWnd) == nullptr, "removeAllWnds leaves no window registered");
    delete m_dispatcher;
    m_dispatcher = nullptr;
  }
  for (const Slot& slot : m_slots)
    require(GetWindowLongA(slot.hWnd, GWL_WNDPROC) == slot.ownProc, "a removed window has its own procedure back");
  while (!m_looseUIs.empty()) delete m_uis.at(*m_looseUIs.begin());
  require(m_uis.empty(), "every UI component is deleted by its sub-frame or its owner");
  require(m_inputs.empty(), "every input controller is deleted by its sub-frame or its owner");
  for (auto& factory : m_factories) factory.reset();
  require(InputCreator::getSingleton().getFactoryList().empty() && InputCreator::getSingleton().getClassNameSet().empty(),
          "deleted factories leave no registration");
  for (auto& plugin : m_plugins) m_registry->removeFunctionPlugin(plugin->getHandle());
  m_registry.reset();
  for (auto& plugin : m_plugins) plugin.reset();
  m_listener.reset();
  for (Slot& slot : m_slots) {
    DestroyWindow(slot.hWnd);
    slot.scene.reset();
  }
  currentWorld = nullptr;
}

void World::run() {
  for (int ops = 0; ops < kMaxOps && !m_input.empty(); ++ops) {
    try {
      runOp(m_input);
    } catch (const FuzzError&) {
      // A plugin function's own error, passed to the host as documented.
    }
    // Deleting one may hand on others (its destructor's program).
    while (!m_pendingInputs.empty()) {
      const unsigned id = *m_pendingInputs.begin();
      m_pendingInputs.erase(m_pendingInputs.begin());
      settleInput(id);
    }
    checkAll();
  }
}

// ---- World: picking

HWND World::pickWindow(std::uint8_t code) {
  if (code < 0xF0) return m_slots[code % kWindows].hWnd;
  switch (code) {
    case 0xF0: return nullptr;
    case 0xF1: return reinterpret_cast<HWND>(0x7777);
    default: return m_staleWindows.empty() ? nullptr : m_staleWindows[code % m_staleWindows.size()];
  }
}

YAV::Viewport* World::pickViewport(int slot, std::uint8_t code) {
  Scene& scene = *m_slots[(code & 0x10) != 0 ? (slot + 1) % kWindows : slot].scene;
  switch (code % 6) {
    case 0: case 1: return &scene.full;
    case 2: return &scene.cameraOnly;
    case 3: return &scene.targetOnly;
    case 4: return &scene.foreign;
    default: return nullptr;
  }
}

FuzzUI* World::pickUI(std::uint8_t code) {
  if (code == 0xFF) {
    if (m_self.kind == Self::UI) {
      const auto found = m_uis.find(m_self.id);
      if (found != m_uis.end()) return found->second;
    }
    return nullptr;
  }
  if (m_uis.empty()) return nullptr;
  auto it = m_uis.begin();
  std::advance(it, code % m_uis.size());
  return it->second;
}

FuzzPlugin* World::pickPlugin(std::uint8_t code) {
  if (code == 0xFF && m_self.kind == Self::Plugin) return m_plugins[m_self.id].get();
  return m_plugins[code % kPlugins].get();
}

FunctionPluginBase* World::pickPluginOrNull(std::uint8_t code) {
  return code % (kPlugins + 1) == kPlugins ? nullptr : pickPlugin(code);
}

FuzzFactory* World::pickFactory(std::uint8_t code) { return m_factories[code % kFactories].get(); }

std::vector<FunctionItem*> World::itemsOf(FuzzPlugin& plugin) {
  std::vector<FunctionItem*> items;
  std::vector<FunctionItemGroup*> pending{plugin.getRootItem()};
  // Pre-order: a child, then its subtree, then its next sibling.
  struct Walk {
    static void run(FunctionItemGroup* group, std::vector<FunctionItem*>& out) {
      for (unsigned i = 0; i < group->size(); ++i) {
        FunctionItem* child = (*group)[i];
        out.push_back(child);
        if (child->getType() == KRO::FIT_GROUP) run(static_cast<FunctionItemGroup*>(child), out);
      }
    }
  };
  Walk::run(plugin.getRootItem(), items);
  return items;
}

std::vector<FunctionItemGroup*> World::groupsOf(FuzzPlugin& plugin) {
  std::vector<FunctionItemGroup*> groups{plugin.getRootItem()};
  for (FunctionItem* item : itemsOf(plugin))
    if (item->getType() == KRO::FIT_GROUP) groups.push_back(static_cast<FunctionItemGroup*>(item));
  return groups;
}

unsigned World::pickItemId(FuzzPlugin& plugin, Reader& in) {
  const std::uint8_t mode = in.byte();
  const std::vector<FunctionItem*> items = itemsOf(plugin);
  switch (mode % 5) {
    case 0:
    case 1:
      if (!items.empty()) return items[in.byte() % items.size()]->getPosition() + ((mode % 5) == 1 ? 10000u : 0u);
      return in.byte();
    case 2: return in.word();
    case 3: return KRO::FRAME_STATE_NO_ITEM;
    default: return 10000u + in.byte() % 8;
  }
}

_KRO_FRAME_STATE_INFO World::readRecord(Reader& in) {
  _KRO_FRAME_STATE_INFO record;
  record.plugin = pickPluginOrNull(in.byte());
  record.stateName = kItemNames[in.byte() % countOf(kItemNames)];
  record.itemId = pickItemId(*m_plugins[in.byte() % kPlugins], in);
  record.extraText = kItemNames[in.byte() % countOf(kItemNames)];
  record.wParam = in.word();
  record.lParam = static_cast<long>(static_cast<std::int32_t>(in.word()));
  return record;
}

bool World::storedAnywhere(const CInputBase* input) {
  for (const Slot& slot : m_slots) {
    if (SubFrame* frame = frameOf(slot.hWnd)) {
      for (const auto& entry : FramePeek::controllers(*frame))
        if (entry.second == input) return true;
    }
  }
  return false;
}

bool World::listedAnywhere(const CUIBase* ui) {
  for (const Slot& slot : m_slots) {
    if (SubFrame* frame = frameOf(slot.hWnd)) {
      const auto& list = FramePeek::components(*frame);
      if (std::find(list.begin(), list.end(), ui) != list.end()) return true;
    }
  }
  return false;
}

// A controller this program made and handed on is the sub-frame's if the
// sub-frame kept it, else still this program's, which deletes it. Inside
// plug-in code a sub-frame may be on its way out, no longer registered, and
// hold the controller until its destructor deletes it: the question waits
// until the top level, where no sub-frame is being deleted.
void World::settleInput(unsigned id) {
  if (m_depth > 0) {
    m_pendingInputs.insert(id);
    return;
  }
  const auto found = m_inputs.find(id);
  if (found == m_inputs.end()) return;
  if (!storedAnywhere(found->second)) delete found->second;
}

// ---- World: the operations

enum Op : std::uint8_t {
  kAddWnd,
  kRemoveWnd,
  kRemoveAllWnds,
  kNewUI,
  kDeleteUI,
  kRemoveUI,
  kAddUI,
  kRemoveAllUI,
  kAddInput,
  kRemoveInput,
  kRemoveAllInputs,
  kActivateInput,
  kEnableInput,
  kSend,
  kWindowCall,
  kSetFrameState,
  kAddFrameState,
  kDeleteAllStates,
  kBeginEnd,
  kEditStack,
  kSetEditInfo,
  kExecute,
  kSetPlugin,
  kSetActiveWnd,
  kInitilize,
  kTree,
  kMenu,
  kRegistry,
  kFactory,
  kCreateInput,
  kRoute,
  kObserver,
  kRecreateWindow,
  kScript,
  kDispatcher,
  kController,
  kSendAgain,  // the most common operation twice over
  kOpCount
};

void World::runOp(Reader& in) {
  const auto op = static_cast<Op>(in.byte() % kOpCount);
  if (std::FILE* trace = traceFile()) std::fprintf(trace, "op %d at depth %d\n", static_cast<int>(op), m_depth);
  switch (op) {
    case kAddWnd: return opAddWnd(in);
    case kRemoveWnd: return opRemoveWnd(in);
    case kRemoveAllWnds: return opRemoveAllWnds();
    case kNewUI: return opNewUI(in);
    case kDeleteUI: return opDeleteUI(in);
    case kRemoveUI: return opRemoveUI(in);
    case kAddUI: return opAddUI(in);
    case kRemoveAllUI: return opRemoveAllUI(in);
    case kAddInput: return opAddInput(in);
    case kRemoveInput: return opRemoveInput(in);
    case kRemoveAllInputs: return opRemoveAllInputs(in);
    case kActivateInput: return opActivateInput(in);
    case kEnableInput: return opEnableInput(in);
    case kSend:
    case kSendAgain: return opSend(in);
    case kWindowCall: return opWindowCall(in);
    case kSetFrameState: return opSetFrameState(in);
    case kAddFrameState: return opAddFrameState(in);
    case kDeleteAllStates: return opDeleteAllStates(in);
    case kBeginEnd: return opBeginEnd(in);
    case kEditStack: return opEditStack(in);
    case kSetEditInfo: return opSetEditInfo(in);
    case kExecute: return opExecute(in);
    case kSetPlugin: return opSetPlugin(in);
    case kSetActiveWnd: return opSetActiveWnd(in);
    case kInitilize: return opInitilize(in);
    case kTree: return opTree(in);
    case kMenu: return opMenu(in);
    case kRegistry: return opRegistry(in);
    case kFactory: return opFactory(in);
    case kCreateInput: return opCreateInput(in);
    case kRoute: return opRoute(in);
    case kObserver: return opObserver(in);
    case kRecreateWindow: return opRecreateWindow(in);
    case kScript: return opScript(in);
    case kDispatcher: return opDispatcher(in);
    case kController: return opController(in);
    case kOpCount: break;
  }
}

void World::opAddWnd(Reader& in) {
  const std::uint8_t code = in.byte();
  const HWND hWnd = pickWindow(code);
  YAV::Viewport* viewport = pickViewport(pickSlot(code), in.byte());
  if (m_dispatcher == nullptr) return;
  SubFrame* before = frameOf(hWnd);
  const HWND activeBefore = m_dispatcher->getActiveWnd();
  const long result = m_dispatcher->addWnd(hWnd, viewport);
  SubFrame* after = frameOf(hWnd);
  const int slot = slotOf(hWnd);
  if (viewport == nullptr || before != nullptr || slot < 0) {
    require(result == 0, "addWnd refuses a null viewport, a registered window and a handle that is no window");
    require(after == before, "a refused addWnd changes nothing");
    return;
  }
  require(result == 1 && after != nullptr, "addWnd registers a window with a viewport");
  ++m_registrations;
  require(GetWindowLongA(hWnd, GWL_WNDPROC) == libraryProc, "a registered window carries the library's procedure");
  require(after->getFrameViewport() == viewport && after->getParentWnd() == hWnd,
          "the new sub-frame holds the window and its viewport");
  require(after->getFrameState() == KRO::FRAME_STATE_SYSTEM && after->getNumFrameStates() == 3,
          "a new sub-frame is in state 257 with the three built-in states");
  require(after->GetActiveInput() == nullptr && after->getActiveFunctionPlugin() == nullptr &&
              FramePeek::components(*after).empty() && after->isEnable(),
          "a new sub-frame holds nothing and is enabled");
  require(m_dispatcher->getActiveWnd() == activeBefore, "registering does not activate the window");
}

void World::opRemoveWnd(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  if (m_dispatcher == nullptr || pinned(hWnd)) return;
  const unsigned long registrations = m_registrations;
  m_dispatcher->removeWnd(hWnd);
  if (m_dispatcher == nullptr || m_registrations != registrations) return;
  require(frameOf(hWnd) == nullptr, "getSubFrame is null after removeWnd");
  require(m_dispatcher->getActiveWnd() != hWnd || hWnd == nullptr, "a removed window is not the active one");
  const int slot = slotOf(hWnd);
  if (slot >= 0)
    require(GetWindowLongA(hWnd, GWL_WNDPROC) == m_slots[slot].ownProc, "removeWnd puts the window's own procedure back");
}

void World::opRemoveAllWnds() {
  if (m_dispatcher == nullptr || !m_pinned.empty()) return;
  const unsigned long registrations = m_registrations;
  ++m_removingAll;
  m_dispatcher->removeAllWnds();
  --m_removingAll;
  // A call from inside another removeAllWnds leaves the rest to that one.
  if (m_dispatcher == nullptr || m_registrations != registrations || m_removingAll > 0) return;
  for (const Slot& slot : m_slots) {
    require(frameOf(slot.hWnd) == nullptr, "getSubFrame is null for every window after removeAllWnds");
    require(GetWindowLongA(slot.hWnd, GWL_WNDPROC) == slot.ownProc, "removeAllWnds puts every own procedure back");
  }
  require(m_dispatcher->getActiveWnd() == nullptr, "removeAllWnds leaves no active window");
}

void World::opNewUI(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const long answer = kUIAnswers[in.byte() % countOf(kUIAnswers)];
  const std::uint8_t filter = in.byte();
  const unsigned answerMessage = filter < countOf(kMessages) ? kMessages[filter] : 0;
  Reaction reaction = readReaction(in);
  if (m_uis.size() >= kMaxComponents) return;
  SubFrame* frame = frameOf(hWnd);
  const std::size_t before = frame != nullptr ? FramePeek::components(*frame).size() : 0;
  auto* ui = new FuzzUI(hWnd, nextId(), answer, answerMessage, std::move(reaction));
  adoptUI(ui);
  if (frame != nullptr) {
    const auto& list = FramePeek::components(*frame);
    require(list.size() == before + 1 && list.back() == ui, "a new component joins the end of its window's list");
  } else {
    require(!listedAnywhere(ui), "a component of a window without sub-frame stays unregistered");
    m_looseUIs.insert(ui->id);
  }
}

void World::opDeleteUI(Reader& in) {
  FuzzUI* ui = pickUI(in.byte());
  if (ui == nullptr) return;
  // A component this program deletes stays in its sub-frame's list until
  // CUIBase's destructor runs: its own destructor must not make the
  // sub-frame delete its components meanwhile (UIBase.h).
  const bool listed = listedAnywhere(ui);
  if (listed) m_pinned.push_back(ui->window());
  delete ui;
  if (listed) m_pinned.pop_back();
  // Its own program may have made a new component at the same address;
  // only a list that still names a component this program does not know
  // breaks the rule.
  for (const Slot& slot : m_slots) {
    if (SubFrame* frame = frameOf(slot.hWnd)) {
      for (const CUIBase* listed : FramePeek::components(*frame)) {
        bool known = std::find(m_dying.begin(), m_dying.end(), listed) != m_dying.end();
        for (const auto& entry : m_uis) known = known || entry.second == listed;
        require(known, "a deleted component leaves its sub-frame's list");
      }
    }
  }
}

void World::opRemoveUI(Reader& in) {
  FuzzUI* ui = pickUI(in.byte());
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (ui == nullptr || frame == nullptr) return;
  const auto& list = FramePeek::components(*frame);
  const bool listed = std::find(list.begin(), list.end(), ui) != list.end();
  std::vector<CUIBase*> others(list.begin(), list.end());
  others.erase(std::remove(others.begin(), others.end(), ui), others.end());
  const long result = frame->RemoveUIBase(ui);
  require(result == (listed ? 1 : 0), "RemoveUIBase tells whether the component was in the list");
  require(std::find(list.begin(), list.end(), ui) == list.end(), "RemoveUIBase takes the component out");
  require(std::vector<CUIBase*>(list.begin(), list.end()) == others, "RemoveUIBase keeps the others in order");
  if (listed) m_looseUIs.insert(ui->id);
}

void World::opAddUI(Reader& in) {
  FuzzUI* ui = pickUI(in.byte());
  const bool null = (in.byte() & 7) == 0;
  if (ui == nullptr) return;
  SubFrame* frame = frameOf(ui->window());
  if (frame == nullptr) return;
  if (null) {
    require(frame->AddUIBase(nullptr) == 0, "AddUIBase(null) gives 0");
    return;
  }
  const auto& list = FramePeek::components(*frame);
  const auto at = std::find(list.begin(), list.end(), ui);
  const bool listed = at != list.end();
  const long expected = listed ? static_cast<long>(at - list.begin()) + 1 : static_cast<long>(list.size()) + 1;
  const std::size_t sizeBefore = list.size();
  const long result = frame->AddUIBase(ui);
  require(result == expected, "AddUIBase gives the component's 1-based position");
  require(list.size() == sizeBefore + (listed ? 0 : 1), "AddUIBase takes a component at most once");
  m_looseUIs.erase(ui->id);
}

void World::opRemoveAllUI(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr || pinned(hWnd)) return;
  const unsigned long reactions = m_reactions;
  require(frame->RemoveAllUIBase() == 1, "RemoveAllUIBase gives 1");
  if (m_reactions != reactions) return;
  SubFrame* after = frameOf(hWnd);
  require(after == nullptr || FramePeek::components(*after).empty(), "RemoveAllUIBase leaves the list empty");
}

void World::opAddInput(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::string className = kClassNames[in.byte() % countOf(kClassNames)];
  const std::uint8_t how = in.byte();
  const long answer = kUIAnswers[in.byte() % countOf(kUIAnswers)];
  Reaction reaction = readReaction(in);
  if (m_inputs.size() >= kMaxControllers || m_dispatcher == nullptr) return;
  auto* input = new FuzzInput(className, nextId(), answer, std::move(reaction));
  const unsigned id = input->id;
  adoptInput(input);
  SubFrame* frame = frameOf(hWnd);
  const long expected = frame != nullptr ? 1 : 0;
  const unsigned long reactions = m_reactions;
  const long result = (how & 1) != 0 && frame != nullptr ? frame->AddInputBase(input)
                                                         : m_dispatcher->AddInputBase(hWnd, input);
  // 0 also when the hook of the controller active so far removed the window.
  require(result == expected || (result == 0 && m_reactions != reactions),
          "AddInputBase gives 1 for a registered window, else 0");
  settleInput(id);
  if ((how & 2) != 0 && m_dispatcher != nullptr)
    require(m_dispatcher->AddInputBase(hWnd, nullptr) == 0, "AddInputBase(null) gives 0");
}

void World::opRemoveInput(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::string className = kClassNames[in.byte() % countOf(kClassNames)];
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const auto& controllers = FramePeek::controllers(*frame);
  const bool held = controllers.count(className) != 0;
  CInputBase* active = FramePeek::activeController(*frame);
  const bool wasActive = held && controllers.at(className) == active;
  const unsigned long reactions = m_reactions;
  const long result = m_dispatcher->RemoveInputBase(hWnd, className);
  require(result == (held ? 1 : 0), "RemoveInputBase tells whether the class was held");
  if (m_reactions != reactions || !held) return;
  SubFrame* after = frameOf(hWnd);
  require(after == frame, "RemoveInputBase keeps the sub-frame");
  require(controllers.count(className) == 0, "RemoveInputBase takes the class out");
  CInputBase* now = FramePeek::activeController(*frame);
  if (wasActive || active == nullptr)
    require(now == (controllers.empty() ? nullptr : controllers.begin()->second),
            "removing the active controller (or any, while none is active) activates the smallest class name");
  else
    require(now == active, "removing another controller keeps the active one");
}

void World::opRemoveAllInputs(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const unsigned long reactions = m_reactions;
  require(frame->RemoveAllInputCls() == 1, "RemoveAllInputCls gives 1");
  if (m_reactions != reactions) return;
  require(FramePeek::controllers(*frame).empty() && frame->GetActiveInput() == nullptr,
          "RemoveAllInputCls leaves no controller");
}

void World::opActivateInput(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::string className = kClassNames[in.byte() % countOf(kClassNames)];
  if (m_dispatcher == nullptr) return;
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) {
    require(m_dispatcher->ActiveInputCls(hWnd, className) == 0, "ActiveInputCls gives 0 for an unregistered window");
    return;
  }
  const auto& controllers = FramePeek::controllers(*frame);
  const auto held = controllers.find(className);
  if (held != controllers.end()) {
    CInputBase* chosen = held->second;
    const unsigned long reactions = m_reactions;
    require(m_dispatcher->ActiveInputCls(hWnd, className) == 1, "ActiveInputCls of a held class gives 1");
    require(m_reactions == reactions && frame->GetActiveInput() == chosen,
            "ActiveInputCls of a held class activates it without a hook");
    return;
  }
  CInputBase* active = frame->GetActiveInput();
  const std::size_t count = controllers.size();
  const unsigned long reactions = m_reactions;
  const long result = m_dispatcher->ActiveInputCls(hWnd, className);
  if (m_reactions != reactions) return;
  if (result == 0)
    require(frame->GetActiveInput() == active && controllers.size() == count,
            "a failed ActiveInputCls changes nothing");
  else
    require(frame->GetActiveInput() != nullptr, "a successful ActiveInputCls leaves an active controller");
}

void World::opEnableInput(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const bool enable = (in.byte() & 1) != 0;
  if (m_dispatcher == nullptr) return;
  m_dispatcher->setEnabledInputObj(hWnd, enable);
  require(m_dispatcher->isEnabledInputObj(hWnd) == (frameOf(hWnd) != nullptr && enable),
          "the enable flag is the sub-frame's; false for an unregistered window");
}

void World::opSend(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::uint8_t pick = in.byte();
  unsigned message = pick < 2 * countOf(kMessages) ? kMessages[pick % countOf(kMessages)] : (in.word() & 0xFFFF);
  if (message == kWindowPosChanged) message = 0x0400;
  WPARAM wParam = in.word();
  if (message == WM_ACTIVATE) wParam = (wParam & 0xFFFF0000u) | (wParam & 3);
  const LPARAM lParam = static_cast<LPARAM>(static_cast<std::int32_t>(in.word()));
  const bool registered = frameOf(hWnd) != nullptr;
  const int slot = slotOf(hWnd);
  const unsigned long ownCalls = m_ownCalls;
  const LRESULT result = SendMessageA(hWnd, message, wParam, lParam);
  if (slot < 0) {
    require(result == 0, "a message for a handle that is no window is answered with 0");
  } else if (!registered) {
    require(result == kOwnAnswer + slot && m_ownCalls > ownCalls,
            "a message for an unregistered window reaches its own procedure");
  } else {
    // kStrangerAnswer: a handler destroyed the window after removing it.
    require(result == 0 || result == kOwnAnswer + slot || result == kStrangerAnswer,
            "a view window answers with its own procedure's answer, or 0 when the message was swallowed");
  }
}

void World::opWindowCall(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  const int width = in.byte() * 4;
  const int height = in.byte() * 4;
  switch (kind % 4) {
    case 0: SetActiveWindow(hWnd); break;
    case 1: SetFocus(hWnd); break;
    case 2: MoveWindow(hWnd, 0, 0, width, height, TRUE); break;
    default: SetActiveWindow(nullptr); break;
  }
}

void World::opSetFrameState(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const unsigned long id = kStateIds[in.byte() % countOf(kStateIds)];
  const int execute = static_cast<int>(in.byte() % 3);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const _KRO_FRAME_STATE_INFO* info = frame->getFrameStateInfo(id);
  FunctionPluginBase* expected = info != nullptr && info->plugin != nullptr ? info->plugin : frame->getActiveFunctionPlugin();
  const unsigned long stateBefore = frame->getFrameState();
  const bool exists = info != nullptr;
  const unsigned long executions = m_executions;
  const unsigned long reactions = m_reactions;
  const int result = frame->setFrameState(id, execute);
  require(result == (exists ? 1 : 0), "setFrameState gives 1 exactly for a state that exists");
  if (m_reactions != reactions) return;
  require(frame->getFrameState() == (exists ? id : stateBefore), "setFrameState enters the state, and only an existing one");
  require(frame->getActiveFunctionPlugin() == expected, "entering a state activates its plugin, or keeps the active one");
  const bool runs = exists && execute == 1 && expected != nullptr;
  require(m_executions == executions + (runs ? 1 : 0), "setFrameState runs the function exactly with execute 1");
  if (runs) require(m_lastExec.plugin == expected, "the function runs on the active plugin");
}

void World::opAddFrameState(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const unsigned long id = kStateIds[in.byte() % countOf(kStateIds)];
  const std::uint8_t source = in.byte();
  _KRO_FRAME_STATE_INFO record = readRecord(in);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const unsigned count = frame->getNumFrameStates();
  const bool exists = frame->getFrameStateInfo(id) != nullptr;
  const unsigned long state = frame->getFrameState();
  if (source % 8 == 0) {
    require(frame->addFrameState(id, nullptr) == 0 && frame->getNumFrameStates() == count,
            "addFrameState(null) gives 0 and adds nothing");
    return;
  }
  // Also a record of the table itself, which the new one replaces.
  _KRO_FRAME_STATE_INFO* own = frame->getFrameStateInfo(kStateIds[source % countOf(kStateIds)]);
  if (source % 8 == 1 && own != nullptr) record = *own;
  _KRO_FRAME_STATE_INFO* given = source % 8 == 1 && own != nullptr ? own : &record;
  require(frame->addFrameState(id, given) == 1, "addFrameState gives 1");
  const _KRO_FRAME_STATE_INFO* stored = frame->getFrameStateInfo(id);
  require(stored != nullptr && stored != &record, "addFrameState stores a copy");
  require(stored->plugin == record.plugin && stored->stateName == record.stateName && stored->itemId == record.itemId &&
              stored->extraText == record.extraText && stored->wParam == record.wParam && stored->lParam == record.lParam,
          "addFrameState copies all six fields");
  require(frame->getNumFrameStates() == count + (exists ? 0 : 1), "addFrameState adds a state or replaces one");
  require(frame->getFrameState() == state, "addFrameState does not change the current state");
}

void World::opDeleteAllStates(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const unsigned long state = frame->getFrameState();
  FunctionPluginBase* active = frame->getActiveFunctionPlugin();
  frame->deleteAllStates();
  require(frame->getNumFrameStates() == 0 && frame->getFrameState() == state && frame->getActiveFunctionPlugin() == active,
          "deleteAllStates empties the table and keeps the current state and plugin");
  const unsigned long executions = m_executions;
  require(frame->beginEdit() == 0 && frame->beginInteract() == 0, "without states beginEdit and beginInteract give 0");
  require(frame->pushEditState() == 0, "without state 261 nothing is pushed");
  require(frame->endUserAction() == 1 && m_executions == executions && frame->getFrameState() == state,
          "without state 257 endUserAction gives 1 and does nothing");
}

void World::opBeginEnd(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
  const bool interact = frame->getFrameStateInfo(KRO::FRAME_STATE_INTERACT) != nullptr;
  const bool editable = edit != nullptr && edit->plugin != nullptr;
  const bool system = frame->getFrameStateInfo(KRO::FRAME_STATE_SYSTEM) != nullptr;
  const unsigned long state = frame->getFrameState();
  const unsigned long reactions = m_reactions;
  switch (kind % 3) {
    case 0:
      require(frame->beginEdit() == (editable ? 1 : 0), "beginEdit gives 1 exactly when state 261 has a plugin");
      if (m_reactions == reactions)
        require(frame->getFrameState() == (editable ? KRO::FRAME_STATE_EDIT : state), "beginEdit enters state 261");
      break;
    case 1:
      require(frame->beginInteract() == (interact ? 1 : 0), "beginInteract gives 1 exactly when state 262 exists");
      if (m_reactions == reactions)
        require(frame->getFrameState() == (interact ? KRO::FRAME_STATE_INTERACT : state), "beginInteract enters state 262");
      break;
    default:
      require(frame->endUserAction() == 1, "endUserAction gives 1");
      if (m_reactions == reactions)
        require(frame->getFrameState() == (system ? KRO::FRAME_STATE_SYSTEM : state), "endUserAction enters state 257");
      break;
  }
}

void World::opEditStack(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
  const bool savedBefore = frame->topEditStateInfo() != nullptr;
  switch (kind % 3) {
    case 0: {
      const int result = frame->pushEditState();
      require(result == (!savedBefore && edit != nullptr ? 1 : 0),
              "pushEditState saves exactly when nothing is saved and state 261 exists");
      if (result == 1) {
        const _KRO_FRAME_STATE_INFO* top = frame->topEditStateInfo();
        require(top != nullptr && top != edit && top->plugin == edit->plugin && top->itemId == edit->itemId &&
                    top->stateName == edit->stateName && top->extraText == edit->extraText &&
                    top->wParam == edit->wParam && top->lParam == edit->lParam,
                "pushEditState saves a copy of state 261");
      }
      break;
    }
    case 1: {
      const _KRO_FRAME_STATE_INFO saved = savedBefore ? *frame->topEditStateInfo() : _KRO_FRAME_STATE_INFO{};
      FunctionPluginBase* active = frame->getActiveFunctionPlugin();
      const unsigned long executions = m_executions;
      const unsigned long reactions = m_reactions;
      const int result = frame->popEditState();
      require(result == (savedBefore && edit != nullptr ? 1 : 0),
              "popEditState gives 1 exactly when a record is saved and state 261 exists");
      // end() and begin() are plug-in code that may run functions itself.
      require(m_reactions != reactions || m_executions == executions, "popEditState runs no function");
      if (m_reactions != reactions) break;
      if (result == 1) {
        const _KRO_FRAME_STATE_INFO* restored = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
        require(frame->topEditStateInfo() == nullptr, "popEditState empties the stack");
        require(restored != nullptr && restored->plugin == saved.plugin && restored->itemId == saved.itemId &&
                    restored->stateName == saved.stateName && restored->wParam == saved.wParam &&
                    restored->lParam == saved.lParam && restored->extraText == saved.extraText,
                "popEditState puts the saved record back into state 261");
        require(frame->getFrameState() == KRO::FRAME_STATE_EDIT, "popEditState enters state 261");
        require(frame->getActiveFunctionPlugin() == (saved.plugin != nullptr ? saved.plugin : active),
                "popEditState makes the saved plugin active again");
      } else {
        require((frame->topEditStateInfo() != nullptr) == savedBefore, "a refused popEditState keeps what is saved");
      }
      break;
    }
    default:
      frame->clearStateStack();
      require(frame->topEditStateInfo() == nullptr, "clearStateStack empties the stack");
      require(frame->popEditState() == 0, "popEditState on an empty stack gives 0");
      break;
  }
}

void World::opSetEditInfo(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const bool null = (in.byte() & 7) == 0;
  _KRO_FRAME_STATE_INFO record = readRecord(in);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const bool exists = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT) != nullptr;
  const unsigned long state = frame->getFrameState();
  const int result = frame->setEditStatePluginInfo(null ? nullptr : &record);
  require(result == (exists && !null ? 1 : 0), "setEditStatePluginInfo gives 1 exactly with a record and state 261");
  require(frame->getFrameState() == state, "setEditStatePluginInfo switches nothing");
  if (result == 1) {
    const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
    require(edit->plugin == record.plugin && edit->stateName == record.stateName && edit->itemId == record.itemId &&
                edit->extraText == record.extraText && edit->wParam == record.wParam && edit->lParam == record.lParam,
            "setEditStatePluginInfo copies all six fields");
  }
}

void World::opExecute(Reader& in) {
  const std::uint8_t form = in.byte();
  FuzzPlugin* plugin = pickPlugin(in.byte());
  const std::string handle = kHandles[in.byte() % countOf(kHandles)];
  const unsigned itemId = pickItemId(*plugin, in);
  const unsigned wParam = in.word();
  const long lParam = static_cast<long>(static_cast<std::int32_t>(in.word()));
  const std::string key = (form & 1) != 0 ? plugin->getHandle() : handle;
  FunctionPluginBase* runs = m_registry->getFunctionPlugin(key);
  SubFrame* frame = m_dispatcher != nullptr ? m_dispatcher->getActiveSubFrame() : nullptr;
  const bool editState = frame != nullptr && frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT) != nullptr;
  const std::string name = runs != nullptr ? runs->getItemName(itemId) : std::string();
  const unsigned long executions = m_executions;
  const unsigned long reactions = m_reactions;
  long result = 0;
  try {
    result = (form & 2) != 0 && (form & 1) != 0 ? m_registry->executePluginFunc(plugin, itemId, wParam, lParam)
             : (form & 1) != 0                  ? m_registry->executePluginFunc(plugin->getHandle(), itemId, wParam, lParam)
                                                : m_registry->executePluginFunc(handle, itemId, wParam, lParam);
  } catch (const FuzzError&) {
    require(runs != nullptr, "only a function that runs throws");
    throw;
  }
  require(result == (runs != nullptr ? 1 : 0), "executePluginFunc gives 1 exactly for a registered handle");
  if (runs == nullptr) {
    require(m_executions == executions, "executePluginFunc of an unregistered handle runs nothing");
    return;
  }
  if (m_reactions != reactions) return;
  const bool ran = frame == nullptr || editState;
  require(m_executions == executions + (ran ? 1 : 0), "executePluginFunc runs the function once, through the view if one is active");
  if (ran)
    require(m_lastExec.plugin == runs && m_lastExec.name == name && m_lastExec.wParam == wParam &&
                m_lastExec.lParam == lParam,
            "executeFunction gets the item's name and the two numbers");
  if (frame != nullptr && editState) {
    const _KRO_FRAME_STATE_INFO* edit = frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT);
    require(edit->plugin == runs && edit->itemId == itemId && edit->wParam == wParam && edit->lParam == lParam &&
                edit->stateName.empty() && edit->extraText.empty(),
            "the user edit state names the plugin, the item and the numbers");
    require(frame->getFrameState() == KRO::FRAME_STATE_EDIT && frame->getActiveFunctionPlugin() == runs,
            "executePluginFunc enters state 261 with the plugin active");
  }
}

void World::opSetPlugin(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  FunctionPluginBase* plugin = pickPluginOrNull(in.byte());
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  FunctionPluginBase* before = frame->getActiveFunctionPlugin();
  const unsigned long reactions = m_reactions;
  m_lastBegin = 0;
  frame->setActiveFunctionPlugin(plugin);
  if (m_reactions != reactions) return;
  require(frame->getActiveFunctionPlugin() == (plugin != nullptr ? plugin : before),
          "setActiveFunctionPlugin makes the plugin active; null changes nothing");
  if (plugin != nullptr && frame->getFrameViewport() != nullptr)
    require(m_lastBegin == static_cast<long>(reinterpret_cast<LONG_PTR>(frame->getFrameViewport())),
            "begin() gets the sub-frame's viewport");
}

void World::opSetActiveWnd(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  if (m_dispatcher == nullptr) return;
  const HWND before = m_dispatcher->getActiveWnd();
  const bool registered = frameOf(hWnd) != nullptr;
  require(m_dispatcher->setActiveWnd(hWnd) == (registered ? 1 : 0), "setActiveWnd gives 1 exactly for a registered window");
  require(m_dispatcher->getActiveWnd() == (registered ? hWnd : before), "setActiveWnd activates only a registered window");
}

void World::opInitilize(Reader& in) {
  const std::uint8_t code = in.byte();
  const HWND hWnd = pickWindow(code);
  YAV::Viewport* viewport = pickViewport(pickSlot(code), in.byte());
  const std::string name = kItemNames[in.byte() % countOf(kItemNames)];
  const auto type = static_cast<KRO::VIEW_TYPE>(in.byte() % 3);
  SubFrame* frame = frameOf(hWnd);
  if (frame == nullptr) return;
  const bool system = frame->getFrameStateInfo(KRO::FRAME_STATE_SYSTEM) != nullptr;
  const unsigned long state = frame->getFrameState();
  const unsigned long reactions = m_reactions;
  require(frame->initilize(viewport, name, "fuzz", type) == 1, "initilize gives 1");
  if (m_reactions != reactions) return;
  require(frame->getFrameViewport() == viewport && frame->getName() == name && frame->getHandle() == name &&
              frame->getViewType() == type && frame->getDescription() == "fuzz",
          "initilize sets the viewport, the name, the description and the view type");
  require(frame->getFrameState() == (system ? KRO::FRAME_STATE_SYSTEM : state), "initilize enters state 257");
}

// The tree edits, with the exceptions each rule predicts.
void World::opTree(Reader& in) {
  FuzzPlugin& plugin = *pickPlugin(in.byte());
  const std::uint8_t kind = in.byte();
  const std::vector<FunctionItemGroup*> groups = groupsOf(plugin);
  FunctionItemGroup* group = groups[in.byte() % groups.size()];
  const std::string name = kItemNames[in.byte() % countOf(kItemNames)];
  const std::string other = kItemNames[in.byte() % countOf(kItemNames)];
  const std::uint8_t typeCode = in.byte();
  const FunctionItemType type = static_cast<FunctionItemType>(typeCode % 5 == 4 ? -1 : typeCode % 5);
  std::vector<FunctionItem*> items = itemsOf(plugin);
  FunctionItem* item = items.empty() ? nullptr : items[in.byte() % items.size()];
  auto indexOf = [group](const std::string& child) -> int {
    for (unsigned i = 0; i < group->size(); ++i)
      if ((*group)[i]->getName() == child) return static_cast<int>(i);
    return -1;
  };
  const unsigned size = group->size();
  const int last = plugin.lastPosition();
  auto expectThrow = [&](int number, auto&& edit) {
    try {
      edit();
    } catch (const YAV::Exception& e) {
      require(number != 0 && e.getNumber() == number, "a tree edit throws the number its rule gives",
              std::to_string(e.getNumber()));
      require(e.getSource() == "FunctionItemGroup::getItem", "tree edits name FunctionItemGroup::getItem");
      require(group->size() == size && plugin.lastPosition() == last, "a tree edit that throws changes nothing");
      return;
    }
    require(number == 0, "a tree edit throws where its rule says", std::to_string(number));
  };
  switch (kind % 12) {
    case 0:
      if (items.size() >= kMaxItems) break;
      expectThrow(indexOf(name) >= 0 ? 6 : 0, [&] {
        FunctionItem* added = group->appendItem(type, name);
        require(group->size() == size + 1 && (*group)[size] == added, "appendItem adds at the end");
        require(added->getName() == name && added->getType() == (type == KRO::FIT_GROUP ? KRO::FIT_GROUP : type),
                "appendItem names and types the item");
        require(static_cast<int>(added->getPosition()) == last + 1, "appendItem takes the manager's next position");
      });
      break;
    case 1:
      if (items.size() >= kMaxItems) break;
      expectThrow(indexOf(other) < 0 ? 7 : indexOf(name) >= 0 ? 6 : 0, [&] {
        const int at = indexOf(other);
        FunctionItem* added = group->insertItem(other, type, name);
        require((*group)[static_cast<unsigned>(at)] == added && (*group)[static_cast<unsigned>(at) + 1]->getName() == other,
                "insertItem places the item before its sibling");
      });
      break;
    case 2:
      expectThrow(indexOf(name) < 0 ? 7 : 0, [&] {
        group->removeItem(name);
        require(group->size() == size - 1, "removeItem deletes one direct child");
      });
      break;
    case 3:
      if (item == nullptr) break;
      expectThrow(indexOf(item->getName()) < 0 ? 7 : 0, [&] {
        group->removeItem(item);
        require(group->size() == size - 1, "removeItem(item) deletes the direct child of that name");
      });
      break;
    case 4: {
      const int from = indexOf(name);
      const int to = indexOf(other);
      expectThrow(from < 0 || to < 0 ? 7 : 0, [&] {
        group->removeRangeItems(name, other);
        require(group->size() == (from < to ? size - static_cast<unsigned>(to - from) : size),
                "removeRangeItems deletes the half-open range");
      });
      break;
    }
    case 5:
      group->clear();
      require(group->size() == 0 && plugin.lastPosition() == last, "clear empties the group and keeps the numbering");
      break;
    case 6: {
      const HMENU old = plugin.menuField();
      plugin.unRegisterFunctions();
      require(plugin.getRootItem()->size() == 0 && plugin.menuField() == nullptr && plugin.lastPosition() == last,
              "unRegisterFunctions empties the tree, drops the menu and keeps the numbering");
      if (old != nullptr) require(!IsMenu(old), "unRegisterFunctions destroys the menu");
      break;
    }
    case 7:
      if (item != nullptr) item->setName(name);
      break;
    case 8:
      if (item == nullptr) break;
      if ((typeCode & 1) != 0) {
        const bool state = item->getState();
        plugin.switchItemState(item->getPosition());
        require(item->getState() != state, "switchItemState inverts the item's state");
      } else {
        item->setState((typeCode & 2) != 0);
      }
      break;
    case 9:
      if (item == nullptr) break;
      {
        const FunctionItemType before = item->getType();
        item->setType(type);
        const FunctionItemType expected = before == KRO::FIT_GROUP || type == KRO::FIT_GROUP ? before : type;
        require(item->getType() == expected, "setType never makes a group of an item or an item of a group");
      }
      break;
    case 10:
      if (item == nullptr) break;
      item->setDescription(name);
      item->setFunctionType(other);
      require(plugin.getItemFunctionType(item->getPosition()) == other, "getItemFunctionType reads the item at a position");
      break;
    default: {
      const unsigned id = pickItemId(plugin, in);
      FunctionItem* byPosition = nullptr;
      FunctionItem* byCommand = nullptr;
      for (FunctionItem* candidate : items) {
        if (byPosition == nullptr && candidate->getPosition() == id) byPosition = candidate;
        if (byCommand == nullptr && candidate->getPosition() == id - 10000u) byCommand = candidate;
      }
      std::string expected = byPosition != nullptr ? byPosition->getName() : std::string();
      if (expected.empty() && byCommand != nullptr) expected = byCommand->getName();
      require(plugin.getItemName(id) == expected, "getItemName looks up the position, then the command id");
      require(plugin.getRootItem()->getItem(id) == byPosition, "getItem(position) finds the first item in pre-order");
      break;
    }
  }
  checkTree(plugin);
}

void World::opMenu(Reader& in) {
  FuzzPlugin& plugin = *pickPlugin(in.byte());
  const std::uint8_t kind = in.byte();
  const HMENU before = plugin.menuField();
  switch (kind % 2) {
    case 0: {
      const HMENU menu = plugin.getHMenu();
      if (before != nullptr) {
        require(menu == before, "getHMenu gives the same menu until it is rebuilt");
      } else {
        require(menu != nullptr && menu == plugin.menuField(), "getHMenu generates the menu on first use");
        checkMenu(menu, plugin.getRootItem(), 0);
      }
      require(plugin.getHMenu() == menu, "a second getHMenu gives the same handle");
      break;
    }
    default:
      plugin.regenerate();
      if (before != nullptr) require(!IsMenu(before), "regenerating destroys the old menu");
      require(plugin.menuField() != nullptr, "the menu is generated from the template");
      checkMenu(plugin.menuField(), plugin.getRootItem(), 0);
      break;
  }
}

void World::opRegistry(Reader& in) {
  const std::uint8_t kind = in.byte();
  FuzzPlugin& plugin = *pickPlugin(in.byte());
  const std::string handle = kHandles[in.byte() % countOf(kHandles)];
  switch (kind % 4) {
    case 0: {
      const std::string key = plugin.getHandle();
      FunctionPluginBase* before = m_registry->getFunctionPlugin(key);
      const unsigned long adds = m_pluginAdds;
      const unsigned long reactions = m_reactions;
      m_addingHandles.push_back(key);
      struct Pop {
        std::vector<std::string>& handles;
        ~Pop() { handles.pop_back(); }
      } pop{m_addingHandles};
      bool threw = true;
      try {
        require(m_registry->addFunctionPlugin(&plugin) == 1, "addFunctionPlugin gives 1");
        threw = false;
      } catch (const YAV::Exception& e) {
        require(e.getNumber() == YAV::Exception::ERR_DUPLICATE_ITEM, "a second registration's duplicate throws 6");
      } catch (const FuzzError&) {
        // registerFunctions' own error passes to the caller.
      }
      checkTree(plugin);
      if (m_reactions != reactions) break;
      require(m_pluginAdds == adds + (key == kLoginHandle ? 0 : 1),
              "addFunctionPlugin posts MSG_FUNCTION_PLUGIN_ADDED, except for the login plugin");
      require(m_registry->getFunctionPlugin(plugin.getHandle()) == (threw ? before : &plugin),
              "a plugin is stored under its handle, unless registerFunctions threw");
      break;
    }
    case 1:
      if ((kind & 4) != 0)
        m_registry->removeFunctionPlugin(&plugin);
      else
        m_registry->removeFunctionPlugin(plugin.getHandle());
      require(m_registry->getFunctionPlugin(plugin.getHandle()) == nullptr, "removeFunctionPlugin forgets the handle");
      break;
    case 2:
      plugin.setHandle(handle);
      break;
    default:
      m_registry->removeFunctionPlugin(static_cast<FunctionPluginBase*>(nullptr));
      require(m_registry->addFunctionPlugin(nullptr) == 0, "addFunctionPlugin(null) gives 0");
      require(m_registry->executePluginFunc(static_cast<FunctionPluginBase*>(nullptr), 0, 0, 0) == 0,
              "executePluginFunc(null) gives 0");
      break;
  }
}

void World::opFactory(Reader& in) {
  const std::uint8_t kind = in.byte();
  const std::uint8_t which = in.byte();
  const std::string guid = kGuids[in.byte() % 4];
  const std::string className = kClassNames[in.byte() % countOf(kClassNames)];
  const std::string otherClass = kClassNames[in.byte() % countOf(kClassNames)];
  const std::uint8_t makes = in.byte();
  std::unique_ptr<FuzzFactory>& slot = m_factories[which % kFactories];
  InputCreator& creator = InputCreator::getSingleton();
  switch (kind % 3) {
    case 0: {
      Reaction reaction = readReaction(in);
      Reaction product = readReaction(in);
      if (slot != nullptr) break;
      InputFactory* earlier = creator.getFactory(guid);
      const unsigned long lines = m_logLines;
      slot = std::make_unique<FuzzFactory>(guid, className, nextId(), makes, otherClass, std::move(reaction),
                                           std::move(product));
      require(creator.getFactory(guid) == (earlier != nullptr ? earlier : slot.get()),
              "a factory registers under its GUID unless that GUID is taken");
      require(m_logLines == lines + (earlier != nullptr ? 1 : 0), "a taken GUID is logged once");
      break;
    }
    case 1:
      if (slot == nullptr) break;
      slot.reset();
      break;
    default: {
      if (slot == nullptr) break;
      InputFactory* earlier = creator.getFactory(slot->getGuid());
      const std::size_t count = creator.getFactoryList().size();
      try {
        creator.addFactory(slot.get());
        require(earlier == nullptr && creator.getFactory(slot->getGuid()) == slot.get(),
                "addFactory registers under a free GUID");
      } catch (const YAV::Exception& e) {
        require(earlier != nullptr && e.getNumber() == YAV::Exception::ERR_ITEM_NOT_FOUND &&
                    creator.getFactoryList().size() == count && creator.getFactory(slot->getGuid()) == earlier,
                "addFactory of a taken GUID throws 7 and changes nothing");
      }
      creator.addFactory(nullptr);
      creator.addFactory(nullptr, "G0");
      break;
    }
  }
}

void World::opCreateInput(Reader& in) {
  const std::uint8_t kind = in.byte();
  const std::uint8_t code = in.byte();
  const std::string guid = kGuids[code % countOf(kGuids)];
  const std::string className = kClassNames[code % countOf(kClassNames)];
  const HWND hWnd = pickWindow(in.byte());
  InputCreator& creator = InputCreator::getSingleton();
  InputFactory* factory = creator.getFactory(guid);
  const unsigned long boxes = m_boxes;
  const unsigned long reactions = m_reactions;
  m_namesGiven.clear();
  CInputBase* made = nullptr;
  switch (kind % 3) {
    case 0:
      made = creator.create(guid);
      if (factory == nullptr && m_reactions == reactions)
        require(m_boxes == boxes + 1 && m_lastBoxText == std::string("Cannot find an Input factory to deal with Container") + guid,
                "an unknown GUID shows one notice naming it");
      if (factory != nullptr && m_reactions == reactions)
        require(m_namesGiven.size() == 1 && m_namesGiven.begin()->rfind("Inputer::::", 0) == 0,
                "a generated name starts with Inputer::::");
      break;
    case 1:
      made = creator.create("named", guid);
      if (factory != nullptr && m_reactions == reactions)
        require(m_namesGiven.size() == 1 && *m_namesGiven.begin() == "named", "create(name, guid) passes the name on");
      break;
    default:
      made = creator.createByClassName(className);
      if (m_reactions == reactions) require(m_boxes == boxes, "createByClassName shows no notice");
      break;
  }
  if (made == nullptr) return;
  auto* input = dynamic_cast<FuzzInput*>(made);
  require(input != nullptr, "a created controller is the factory's product");
  const unsigned id = input->id;
  if (m_dispatcher != nullptr && (kind & 4) != 0) m_dispatcher->AddInputBase(hWnd, input);
  settleInput(id);
}

void World::opRoute(Reader& in) {
  const std::uint8_t kind = in.byte();
  const HWND hWnd = pickWindow(in.byte());
  const unsigned message = kMessages[in.byte() % countOf(kMessages)];
  const unsigned wParam = in.word();
  if (m_dispatcher == nullptr) return;
  if ((kind & 1) != 0) {
    KRO_WORK_CONTEXT context;
    context.viewport = reinterpret_cast<YAV::Viewport*>(0x1);
    context.hWnd = reinterpret_cast<HWND>(0x2);
    context.sceneManager = reinterpret_cast<YAV::SceneManager*>(0x3);
    context.camera = reinterpret_cast<YAV::Camera*>(0x4);
    context.renderTarget = reinterpret_cast<YAV::RenderTarget*>(0x5);
    context.reserved = 6;
    SubFrame* frame = frameOf(hWnd);
    const long result = m_dispatcher->GetKROWorkContext(hWnd, context);
    if (frame == nullptr) {
      require(result == 0 && context.viewport == reinterpret_cast<YAV::Viewport*>(0x1) &&
                  context.hWnd == reinterpret_cast<HWND>(0x2) && context.reserved == 6,
              "GetKROWorkContext of an unregistered window gives 0 and leaves the record alone");
      return;
    }
    YAV::Viewport* viewport = frame->getFrameViewport();
    YAV::Camera* camera = viewport != nullptr ? viewport->getCamera() : nullptr;
    YAV::RenderTarget* target = viewport != nullptr ? viewport->getTarget() : nullptr;
    if (target != nullptr && target->nativeWindow() != hWnd) target = nullptr;
    require(result == 1 && context.viewport == viewport && context.hWnd == hWnd && context.camera == camera &&
                context.sceneManager == (camera != nullptr ? camera->getSceneManager() : nullptr) &&
                context.renderTarget == target && context.reserved == 0,
            "GetKROWorkContext fills the record from the window's viewport");
    return;
  }
  KRO_WORK_CONTEXT context;
  const bool enabled = m_dispatcher->isEnabled();
  const unsigned long reactions = m_reactions;
  KRO_WORK_CONTEXT* const outer = m_routeContext;
  m_routeContext = &context;
  const long result = m_dispatcher->_routeMessage(context, message, wParam, 0);
  m_routeContext = outer;
  if (!enabled) require(result == 0 && m_reactions == reactions, "a disabled _routeMessage gives 0 and calls nothing");
}

void World::opObserver(Reader& in) {
  m_observing = (in.byte() & 1) != 0;
  m_lastStep = Step{};
  KRO::setViewRoadObserver(m_observing ? &roadObserver : nullptr, nullptr);
}

void World::opRecreateWindow(Reader& in) {
  const int slot = pickSlot(in.byte());
  const bool hostSubclass = (in.byte() & 1) != 0;
  if (frameOf(m_slots[slot].hWnd) != nullptr) return;  // a view window is removed before it is destroyed
  for (auto& entry : m_uis)
    if (entry.second->window() == m_slots[slot].hWnd && !m_looseUIs.count(entry.first)) return;
  m_staleWindows.push_back(m_slots[slot].hWnd);
  DestroyWindow(m_slots[slot].hWnd);
  std::unique_ptr<Scene> old = std::move(m_slots[slot].scene);
  // Scenes are kept until the end: registered windows' viewports and the
  // records of plugins may still name them.
  m_retired.push_back(std::move(old));
  newWindow(slot, hostSubclass);
}

void World::opScript(Reader& in) {
  const std::uint8_t target = in.byte();
  const std::uint8_t answer = in.byte();
  const std::uint8_t filter = in.byte();
  const std::uint8_t build = in.byte();
  Reaction reaction = readReaction(in);
  switch (target % 6) {
    case 0: case 1: case 2: {
      FuzzPlugin& plugin = *m_plugins[target % 6];
      plugin.reaction = std::move(reaction);
      plugin.answer = kPluginAnswers[answer % countOf(kPluginAnswers)];
      plugin.answerMessage = filter < countOf(kMessages) ? kMessages[filter] : 0;
      plugin.buildMode = build % 3;
      break;
    }
    case 3: m_listenerReaction = std::move(reaction); break;
    case 4: m_boxReaction = std::move(reaction); break;
    default: m_observerReaction = std::move(reaction); break;
  }
}

void World::opDispatcher(Reader& in) {
  const std::uint8_t kind = in.byte();
  switch (kind % 4) {
    case 0:
      if (m_dispatcher != nullptr) m_dispatcher->setEnabled(!m_dispatcher->isEnabled());
      break;
    case 1:
    case 2:
      // Only the host deletes the dispatcher, never a plug-in.
      if (m_depth > 0 || m_dispatcher == nullptr) break;
      {
        WindowMsgDispatcher* dispatcher = m_dispatcher;
        ++m_removingAll;
        delete dispatcher;
        --m_removingAll;
        m_dispatcher = nullptr;
        require(WindowMsgDispatcher::getSingletonPtr() == nullptr, "a deleted dispatcher leaves no instance");
        for (const Slot& slot : m_slots)
          require(GetWindowLongA(slot.hWnd, GWL_WNDPROC) == slot.ownProc, "deleting the dispatcher removes every window");
        if (kind % 4 == 1) m_dispatcher = new WindowMsgDispatcher();
      }
      break;
    default:
      if (m_depth == 0 && m_dispatcher == nullptr) m_dispatcher = new WindowMsgDispatcher();
      break;
  }
}

void World::opController(Reader& in) {
  const HWND hWnd = pickWindow(in.byte());
  const std::uint8_t kind = in.byte();
  if (m_dispatcher == nullptr) return;
  CInputBase* input = m_dispatcher->GetActiveInputCls(hWnd);
  if (input == nullptr) return;
  switch (kind % 3) {
    case 0: input->updateTargetWindow(); break;
    case 1: {
      const YAV::AxisAlignedBox box(YAV::Vector3(0, 0, 0), YAV::Vector3(1, 1, 1));
      input->setBoundingBox(box);
      break;
    }
    default:
      require(input->getAzimuth().valueRadians() == 0.0f && input->getElevation().valueRadians() == 0.0f,
              "the base controller's azimuth and elevation are 0");
      break;
  }
}

// ---- World: the checks

void World::checkAll() {
  std::map<const CUIBase*, int> components;
  std::map<const CInputBase*, int> controllers;
  for (int i = 0; i < kWindows; ++i) {
    const Slot& slot = m_slots[i];
    SubFrame* frame = frameOf(slot.hWnd);
    const LONG proc = GetWindowLongA(slot.hWnd, GWL_WNDPROC);
    if (frame != nullptr) {
      require(proc == libraryProc, "a registered window carries the library's procedure");
      checkFrame(i, *frame, components, controllers);
    } else {
      require(proc == slot.ownProc, "a window that is not registered carries its own procedure");
    }
  }
  if (m_dispatcher != nullptr) {
    const HWND active = m_dispatcher->getActiveWnd();
    require(active == nullptr || frameOf(active) != nullptr, "the active window is registered or null");
    require(m_dispatcher->getActiveSubFrame() == frameOf(active), "getActiveSubFrame is the active window's sub-frame");
    require(m_dispatcher->getSubFrame(nullptr) == nullptr, "no sub-frame for a null window");
  }
  for (const auto& entry : m_uis) {
    const auto found = components.find(entry.second);
    const int listed = found != components.end() ? found->second : 0;
    require(listed <= 1, "a UI component is in at most one list");
    require((listed == 1) != (m_looseUIs.count(entry.first) != 0),
            "a live UI component is either in its window's list or its owner's", std::to_string(entry.first));
  }
  for (const auto& entry : m_inputs) {
    const auto found = controllers.find(entry.second);
    require(found != controllers.end() && found->second == 1, "a live controller belongs to exactly one sub-frame",
            std::to_string(entry.first) + (entry.second->madeByFactory ? ", made by a factory" : ""));
  }
  // The registries.
  InputCreator& creator = InputCreator::getSingleton();
  std::multiset<std::string> registeredNames;
  for (const auto& entry : creator.getFactoryList()) {
    bool ours = false;
    for (const auto& factory : m_factories) ours = ours || factory.get() == entry.second;
    require(ours, "every registered factory is alive");
    require(entry.first == entry.second->getGuid(), "a factory is registered under its GUID");
    registeredNames.insert(entry.second->getClassName());
  }
  const std::vector<std::string>& names = creator.getClassNameSet();
  require(std::multiset<std::string>(names.begin(), names.end()) == registeredNames,
          "the class-name set holds one name per registered factory");
  unsigned plugins = 0;
  for (auto it = m_registry->getFunctionPluginIterator(); it.hasMore(); it.next()) {
    require(ourPlugin(it.peekNextValue()), "the registry holds only plugins that were added");
    ++plugins;
  }
  require(plugins == m_registry->getNumFunctionPlugins(), "getNumFunctionPlugins counts the entries");
}

void World::checkFrame(int slot, SubFrame& frame, std::map<const CUIBase*, int>& components,
                       std::map<const CInputBase*, int>& controllers) {
  const HWND hWnd = m_slots[slot].hWnd;
  require(frame.getParentWnd() == hWnd, "a sub-frame names its window");
  std::set<const CUIBase*> seen;
  for (const CUIBase* ui : FramePeek::components(frame)) {
    require(seen.insert(ui).second, "a UI component is at most once in the list");
    bool live = false;
    for (const auto& entry : m_uis) {
      if (entry.second == ui) {
        live = true;
        require(entry.second->window() == hWnd, "a UI component is in its own window's list");
      }
    }
    require(live, "the list holds only live UI components");
    ++components[ui];
  }
  const auto& inputs = FramePeek::controllers(frame);
  CInputBase* active = FramePeek::activeController(frame);
  bool activeHeld = active == nullptr;
  for (const auto& entry : inputs) {
    bool live = false;
    for (const auto& mine : m_inputs) live = live || mine.second == entry.second;
    require(live, "the controller map holds only live controllers");
    require(entry.first == entry.second->getClassName(), "a controller is held under its class name");
    activeHeld = activeHeld || entry.second == active;
    ++controllers[entry.second];
  }
  require(activeHeld, "the active controller is one of the map's values");
  require(frame.GetActiveInput() == active && m_dispatcher->GetActiveInputCls(hWnd) == active,
          "GetActiveInput is the active controller");
  for (const char* name : kClassNames)
    require(frame.ExistInputBase(name) == (inputs.count(name) != 0) &&
                m_dispatcher->ExistInputBase(hWnd, name) == (inputs.count(name) != 0),
            "ExistInputBase tells whether the class is held");
  require(frame.isEnable() == m_dispatcher->isEnabledInputObj(hWnd), "isEnabledInputObj is the sub-frame's flag");
  std::vector<unsigned long> ids{42};
  const long length = frame.getAllState(ids);
  require(length == static_cast<long>(ids.size()) && ids.size() == frame.getNumFrameStates() + 1u && ids[0] == 42,
          "getAllState appends one id per state and gives the length");
  for (std::size_t i = 1; i < ids.size(); ++i) {
    require(i == 1 || ids[i - 1] < ids[i], "getAllState gives the ids in ascending order");
    const _KRO_FRAME_STATE_INFO* info = frame.getFrameStateInfo(ids[i]);
    require(info != nullptr && (info->plugin == nullptr || ourPlugin(info->plugin)), "a state's plugin is a live plugin");
  }
  const auto& saved = FramePeek::saved(frame);
  require(saved.size() <= 1, "the edit-state stack holds at most one record");
  require(frame.topEditStateInfo() == (saved.empty() ? nullptr : saved.back()), "topEditStateInfo is the saved record");
  if (!saved.empty()) require(saved.back()->plugin == nullptr || ourPlugin(saved.back()->plugin), "the saved plugin is live");
  FunctionPluginBase* plugin = frame.getActiveFunctionPlugin();
  require(plugin == nullptr || ourPlugin(plugin), "the active function plugin is a live plugin");
  require(m_viewports.count(frame.getFrameViewport()) != 0 || frame.getFrameViewport() == nullptr,
          "a sub-frame shows one of the host's viewports");
}

void World::checkTree(FuzzPlugin& plugin) {
  const std::vector<FunctionItem*> items = itemsOf(plugin);
  std::set<unsigned> positions;
  for (FunctionItemGroup* group : groupsOf(plugin)) {
    require(group->getFunctionItemManager() == &plugin, "every group of a tree has the tree's manager");
    require((*group)[group->size()] == nullptr, "operator[] past the end gives null");
  }
  for (FunctionItem* item : items) {
    require((item->getType() == KRO::FIT_GROUP) == (dynamic_cast<FunctionItemGroup*>(item) != nullptr),
            "FIT_GROUP marks group objects and nothing else");
    const unsigned position = item->getPosition();
    require(positions.insert(position).second, "no two items share a position");
    require(static_cast<int>(position) <= plugin.lastPosition(), "positions come from the manager");
  }
  for (FunctionItem* item : items) {
    const unsigned position = item->getPosition();
    require(plugin.getRootItem()->getItem(position) == item, "getItem(position) finds the item at any depth");
    FunctionItem* firstNamed = nullptr;
    for (FunctionItem* candidate : items)
      if (firstNamed == nullptr && candidate->getName() == item->getName()) firstNamed = candidate;
    require(plugin.getItem(item->getName()) == firstNamed, "getItem(name) finds the first item in pre-order");
    std::string expected = item->getName();
    if (expected.empty()) {
      FunctionItem* byCommand = plugin.getRootItem()->getItem(position - 10000u);
      if (byCommand != nullptr) expected = byCommand->getName();
    }
    require(plugin.getItemName(position) == expected, "getItemName of a position names its item");
    if (position + 10000u > position && plugin.getRootItem()->getItem(position + 10000u) == nullptr)
      require(plugin.getItemName(position + 10000u) == item->getName(), "getItemName of a command id names its item");
    require(plugin.getItemFunctionType(position) == item->getFunctionType(), "getItemFunctionType reads the item");
  }
}

// The menu a manager generated holds one entry per child that has one, in
// the children's order, nested as the groups are.
void World::checkMenu(HMENU menu, FunctionItemGroup* group, int depth) {
  require(depth < 64 && menu != nullptr && IsMenu(menu), "a generated (sub-)menu is a menu");
  int entry = 0;
  for (unsigned i = 0; i < group->size(); ++i) {
    FunctionItem* child = (*group)[i];
    switch (child->getType()) {
      case KRO::FIT_ITEM: {
        if (child->getState()) break;
        require(GetMenuItemID(menu, entry) == child->getPosition() + 10000u, "an item's entry carries position + 10000");
        char text[64] = {};
        GetMenuStringA(menu, static_cast<UINT>(entry), text, sizeof text, MF_BYPOSITION);
        require(child->getName() == text, "an item's entry shows its name");
        ++entry;
        break;
      }
      case KRO::FIT_GROUP: {
        require(GetMenuItemID(menu, entry) == static_cast<UINT>(-1), "a group's entry is a popup");
        checkMenu(GetSubMenu(menu, entry), static_cast<FunctionItemGroup*>(child), depth + 1);
        ++entry;
        break;
      }
      case KRO::FIT_SEPARATOR:
        require((GetMenuState(menu, static_cast<UINT>(entry), MF_BYPOSITION) & MF_SEPARATOR) != 0,
                "a separator's entry is a separator");
        ++entry;
        break;
      default: break;
    }
  }
  require(GetMenuItemCount(menu) == entry, "the menu has exactly the children's entries (no placeholder)");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &ownProc;
  wc.lpszClassName = kWindowClass;
  RegisterClassA(&wc);
  static FuzzLog log;
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(&log);
  KROPlatform::setMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT type) {
    if (currentWorld != nullptr) currentWorld->onBox(text, caption, type);
    return IDOK;
  });
  static YAV::Root root;
  // The library's window procedure, as a registered window carries it.
  const HWND probe = CreateWindowExA(0, kWindowClass, "probe", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                     nullptr, nullptr);
  YAV::Viewport viewport(nullptr, nullptr);
  {
    WindowMsgDispatcher dispatcher;
    require(dispatcher.addWnd(probe, &viewport) == 1, "a window can be registered");
    libraryProc = GetWindowLongA(probe, GWL_WNDPROC);
    require(libraryProc != asLong(&ownProc), "registering replaces the window's procedure");
  }
  DestroyWindow(probe);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* const trace = traceFile();
  if (trace != nullptr) std::fprintf(trace, "input of %zu bytes\n", size);
  {
    Reader input(data, size);
    World world(input);
    world.run();
  }
  if (trace != nullptr) std::fflush(trace);
  return 0;
}
