#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "InputBase.h"
#include "KROKernel.h"
#include "PluginBase.h"
#include "UIBase.h"
#include "YAVScene.h"

// Real stand-in windows, a scene to show in them, and plug-in objects that
// write what happens to them into one shared list of events, so that a test
// reads the order in which the library called them.
namespace KROTest {

/// The events of the view objects below, oldest first, one line each:
///   "<name> <handler> <wParam> <lParam>"  a handler ran (message handlers)
///   "<name> <hook>"                       onActive, onDisActive, end 1, begin, deleted
///   "<name> exec <item>|<wParam>|<lParam>" a plugin's executeFunction
std::vector<std::string>& viewEvents();
/// The events so far; the list starts empty again.
std::vector<std::string> takeViewEvents();

/// What reached a window's own procedure.
struct Delivery {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

/// A top-level stand-in window whose own procedure records each message
/// that reaches it and answers kAnswer, without DefWindowProcA (so that no
/// message of the window system's default handling follows), unless
/// `passToDefault` is set.
class TestWindow {
public:
  static constexpr LRESULT kAnswer = 77;

  explicit TestWindow(int width = 640, int height = 480, bool passToDefault = false);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND handle() const { return m_hWnd; }
  /// The messages that reached the window's own procedure, oldest first.
  const std::vector<Delivery>& deliveries() const;
  /// How many times `message` reached it.
  int count(UINT message) const;
  void clear();
  /// The window class's procedure: the window's own.
  static WNDPROC ownProcedure();

private:
  HWND m_hWnd;
};

/// A render target into a window that counts notifyWindowResized() calls;
/// its height can be pinned to 0 whatever the window's.
class CountingTarget : public YAV::RenderWindow {
public:
  explicit CountingTarget(HWND hWnd) : YAV::RenderWindow(hWnd) {}
  void notifyWindowResized() override {
    ++resizedCount;
    YAV::RenderWindow::notifyWindowResized();
  }
  unsigned targetHeight() const override { return zeroHeight ? 0 : YAV::RenderWindow::targetHeight(); }

  int resizedCount = 0;
  bool zeroHeight = false;
};

/// A scene manager, a camera in it, a render target into `hWnd` and the
/// viewport that shows the camera there.
struct TestScene {
  explicit TestScene(HWND hWnd) : target(hWnd) {}
  YAV::SceneManager sceneManager{"scene"};
  YAV::Camera camera{"camera", &sceneManager};
  CountingTarget target;
  YAV::Viewport viewport{&camera, &target};
};

/// A UI component that records "<name> _OnMessage <message> <wParam> <lParam>"
/// and answers by message (0 unless scripted); `react` runs inside
/// _OnMessage before the answer. Its destruction is recorded.
class ScriptedUI : public KRO::CUIBase {
public:
  ScriptedUI(HWND hWnd, std::string name);
  ~ScriptedUI() override;
  long _OnMessage(unsigned int message, unsigned int wParam, long lParam) override;

  std::string name;
  std::map<unsigned int, long> answers;
  std::function<void(unsigned int message)> react;
};

/// An input controller of class `className` that records its hooks and
/// "<class> _OnMessage <message> <wParam> <lParam>", answering `answer`.
class ScriptedInput : public KRO::CInputBase {
public:
  explicit ScriptedInput(const std::string& className);
  ~ScriptedInput() override;
  void onActive() override;
  void onDisActive() override;
  void setParam(HWND hWnd, YAV::SceneManager* sceneManager, YAV::Camera* camera) override;
  long _OnMessage(unsigned int message, unsigned int wParam, long lParam) override;

  long answer = 0;
  std::function<void(unsigned int message)> react;
};

/// A function plugin with the handle `handle` and the items "Measure",
/// "Clear" and "Export" at positions 0, 1 and 2 (command ids 10000 to 10002). Every handler records "<handle> <handler>
/// <wParam> <lParam>" (defaultWndProc adds the message number first) and
/// answers by message (1 unless scripted); begin and end record their
/// argument, executeFunction its item name and numbers, then runs `onExecute`.
class ScriptedPlugin : public KRO::FunctionPluginBase {
public:
  explicit ScriptedPlugin(const std::string& handle);
  ~ScriptedPlugin() override;

  void registerFunctions() override;
  void executeFunction(const std::string& name, unsigned wParam, long lParam) override;

  long onLButtonDown(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onLButtonUp(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onRButtonUp(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onMouseMove(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onKeyDown(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onKeyUp(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onMouseWheel(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onRButtonDblClk(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onRButtonDown(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onLButtonDblClk(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  long onCommond(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) override;
  int begin(long viewport) override;
  int end(long reason) override;
  int defaultWndProc(KRO::KRO_WORK_CONTEXT* c, unsigned int message, unsigned int w, long l) override;

  std::map<unsigned int, long> answers;
  std::function<void()> onExecute;
  std::function<void()> onBegin;
  /// The work context of the last handler call, copied.
  KRO::KRO_WORK_CONTEXT lastContext;
  /// The address the last handler received.
  KRO::KRO_WORK_CONTEXT* lastContextAddress = nullptr;

private:
  long handle(const char* handler, unsigned int message, KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l);
};

/// Counts the MSG_VIEW_ACTIVATED posts it hears on the host's bus; `react`
/// runs on each.
class ActivationListener : public TOVRAL_KRO_KERNEL::CMessageListenerBase {
public:
  using TOVRAL_KRO_KERNEL::CMessageListenerBase::OnNotifyMessage;
  long OnNotifyMessage(long msgId, WPARAM wParam, LPARAM lParam) override;

  int count = 0;
  std::function<void()> react;
};

}  // namespace KROTest
