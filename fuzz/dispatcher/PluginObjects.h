// The plug-in objects of the dispatcher fuzzer: UI components, input
// controllers, input factories and function plugins that answer as the input
// says and run their reactions (programs of further operations) from inside
// their handlers, hooks, factories and destructors; the host's bus and log
// listeners; and the windows' own procedures.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Input.h"
#include "KROPluginBase7.h"

namespace KROFuzz {

using KRO::_KRO_FRAME_STATE_INFO;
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

class World;
extern World* currentWorld;  // the world of the input that runs, null between inputs
extern LONG libraryProc;     // the library's window procedure, learnt once

// What a plug-in throws: the library catches every kind where it stops them.
struct FuzzError : std::runtime_error {
  FuzzError() : std::runtime_error("fuzz") {}
};

/// Throws one of the four kinds a plug-in may throw, picked by `kind`.
[[noreturn]] void throwKind(std::uint8_t kind);

// The sub-frame's own record of what it holds, read in place.
struct FramePeek : SubFrame {
  // The components listed, in order: the list's empty slots (components
  // that left while plug-in code ran, not compacted yet) are no component.
  static std::vector<CUIBase*> components(SubFrame& frame) {
    std::vector<CUIBase*> listed;
    for (CUIBase* ui : frame.*(&FramePeek::m_uiList))
      if (ui != nullptr) listed.push_back(ui);
    return listed;
  }
  static const std::map<std::string, CInputBase*>& controllers(SubFrame& frame) {
    return frame.*(&FramePeek::m_inputMap);
  }
  static CInputBase* activeController(SubFrame& frame) { return frame.*(&FramePeek::m_activeInput); }
  static const std::deque<_KRO_FRAME_STATE_INFO*>& saved(SubFrame& frame) {
    return frame.*(&FramePeek::m_editStateStack);
  }
};

// The plug-in object whose reaction is running, for the operations that
// pick "myself".
struct Self {
  enum Kind { None, UI, Input, Plugin, Factory } kind = None;
  unsigned id = 0;
};

class FuzzUI : public CUIBase {
public:
  FuzzUI(HWND hWnd, unsigned id, long answer, unsigned answerMessage, Reaction reaction)
      : CUIBase(hWnd), id(id), m_answer(answer), m_answerMessage(answerMessage), m_reaction(std::move(reaction)) {}
  ~FuzzUI() override;
  FuzzUI(const FuzzUI&) = delete;  // owned once, by its sub-frame or by this program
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

  long _OnMessage(unsigned int message, unsigned int wParam, long lParam) override;

  HWND window() const { return m_hWnd; }
  const unsigned id;

private:
  long handled(unsigned message);

  long m_answer;
  unsigned m_answerMessage;
  unsigned m_handled = kNoHandler;
  Reaction m_reaction;
};

class FuzzInput : public CInputBase {
public:
  FuzzInput(const std::string& className, unsigned id, long answer, Reaction reaction)
      : CInputBase(className), id(id), m_answer(answer), m_reaction(std::move(reaction)) {}
  ~FuzzInput() override;
  FuzzInput(const FuzzInput&) = delete;  // owned once, by its sub-frame or by this program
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
  void onSize(unsigned int wParam, long lParam) override;

  void onActive() override { hook(kAtActive); }
  void onDisActive() override { hook(kAtDisActive); }
  void setParam(HWND hWnd, YAV::SceneManager* sceneManager, YAV::Camera* camera) override;

  long _OnMessage(unsigned int message, unsigned int wParam, long lParam) override;

  const unsigned id;
  bool madeByFactory = false;

private:
  long handled(unsigned message) {
    m_handled = message;
    return 1;  // discarded by the base
  }
  void hook(std::uint8_t site);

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
  FuzzFactory(const FuzzFactory&) = delete;  // registered under its address
  FuzzFactory& operator=(const FuzzFactory&) = delete;

  CInputBase* createObject(const std::string& name) override;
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
  FuzzPlugin(const FuzzPlugin&) = delete;  // registered under its address
  FuzzPlugin& operator=(const FuzzPlugin&) = delete;

  // 0: the default items (a second registration then throws, as appending a
  // name twice does), 1: nothing, 2: forget the old items first.
  void registerFunctions() override;

  void executeFunction(const std::string& name, unsigned wParam, long lParam) override;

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
  int defaultWndProc(KRO_WORK_CONTEXT* c, unsigned int message, unsigned int, long) override;
  int begin(long viewport) override;
  int end(long reason) override;

  void regenerate() { genMenu(); }
  HMENU menuField() const { return m_menu; }
  int lastPosition() const { return m_lastPosition; }

  const int index;
  Reaction reaction;
  long answer = 1;
  unsigned answerMessage = 0;
  std::uint8_t buildMode = 0;

private:
  long handle(KRO_WORK_CONTEXT* context, unsigned message);
  void hook(std::uint8_t site);
};

class FuzzListener : public TOVRAL_KRO_KERNEL::CMessageListenerBase {
public:
  long OnNotifyMessage(long msgId, WPARAM wParam, LPARAM lParam) override;
  long OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) override;
};

class FuzzLog : public TOVRAL_KRO_KERNEL::LogListener {
public:
  void messageLogged(const std::string&, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) override;
};

// ---- window procedures

inline constexpr char kWindowClass[] = "KROFuzzView";

/// Every view window's own procedure: answers kOwnAnswer + its slot.
LRESULT CALLBACK ownProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

/// What a host that subclassed the window before registering it installs.
LRESULT CALLBACK hostProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

inline LONG asLong(WNDPROC proc) { return static_cast<LONG>(reinterpret_cast<LONG_PTR>(proc)); }

void roadObserver(const KRO::ViewRoadStep& step, void*);

}  // namespace KROFuzz
