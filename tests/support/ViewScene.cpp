#include "ViewScene.h"

#include "KROMessages.h"

namespace KROTest {
namespace {

struct WindowLog {
  bool passToDefault = false;
  std::vector<Delivery> deliveries;
};

std::map<HWND, WindowLog>& windowLogs() {
  static std::map<HWND, WindowLog> logs;
  return logs;
}

LRESULT CALLBACK recordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowLog& log = windowLogs()[hWnd];
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    log.passToDefault = create->lpCreateParams != nullptr;
  }
  log.deliveries.push_back(Delivery{message, wParam, lParam});
  // Windows makes WM_SIZE and WM_MOVE out of WM_WINDOWPOSCHANGED in
  // DefWindowProcA (the stand-in sends them itself), so that one always goes
  // there: a resize must reach the window on both.
  constexpr UINT kWindowPosChanged = 0x0047;
  if (log.passToDefault || message == kWindowPosChanged) return DefWindowProcA(hWnd, message, wParam, lParam);
  return TestWindow::kAnswer;
}

const char* windowClass() {
  static const char* name = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &recordingProc;
    wc.lpszClassName = "KROViewTestWindow";
    RegisterClassA(&wc);
    return "KROViewTestWindow";
  }();
  return name;
}

std::string describe(const std::string& name, const char* what, unsigned int wParam, long lParam) {
  return name + " " + what + " " + std::to_string(wParam) + " " + std::to_string(lParam);
}

}  // namespace

std::vector<std::string>& viewEvents() {
  static std::vector<std::string> events;
  return events;
}

std::vector<std::string> takeViewEvents() {
  std::vector<std::string> events;
  events.swap(viewEvents());
  return events;
}

TestWindow::TestWindow(int width, int height, bool passToDefault)
    : m_hWnd(CreateWindowExA(0, windowClass(), "view", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                             nullptr, passToDefault ? reinterpret_cast<LPVOID>(1) : nullptr)) {
  windowLogs()[m_hWnd].deliveries.clear();
}

TestWindow::~TestWindow() {
  DestroyWindow(m_hWnd);
  windowLogs().erase(m_hWnd);
}

const std::vector<Delivery>& TestWindow::deliveries() const { return windowLogs()[m_hWnd].deliveries; }

int TestWindow::count(UINT message) const {
  int n = 0;
  for (const Delivery& delivery : deliveries())
    if (delivery.message == message) ++n;
  return n;
}

void TestWindow::clear() { windowLogs()[m_hWnd].deliveries.clear(); }

WNDPROC TestWindow::ownProcedure() {
  windowClass();
  return &recordingProc;
}

ScriptedUI::ScriptedUI(HWND hWnd, std::string name) : KRO::CUIBase(hWnd), name(std::move(name)) {}

ScriptedUI::~ScriptedUI() { viewEvents().push_back(name + " deleted"); }

long ScriptedUI::_OnMessage(unsigned int message, unsigned int wParam, long lParam) {
  viewEvents().push_back(describe(name, ("_OnMessage " + std::to_string(message)).c_str(), wParam, lParam));
  if (react) react(message);
  const auto scripted = answers.find(message);
  return scripted != answers.end() ? scripted->second : 0;
}

ScriptedInput::ScriptedInput(const std::string& className) : KRO::CInputBase(className) {}

ScriptedInput::~ScriptedInput() { viewEvents().push_back(getClassName() + " deleted"); }

void ScriptedInput::onActive() { viewEvents().push_back(getClassName() + " onActive"); }

void ScriptedInput::onDisActive() { viewEvents().push_back(getClassName() + " onDisActive"); }

void ScriptedInput::setParam(HWND hWnd, YAV::SceneManager* sceneManager, YAV::Camera* camera) {
  viewEvents().push_back(getClassName() + " setParam");
  KRO::CInputBase::setParam(hWnd, sceneManager, camera);
}

long ScriptedInput::_OnMessage(unsigned int message, unsigned int wParam, long lParam) {
  viewEvents().push_back(describe(getClassName(), ("_OnMessage " + std::to_string(message)).c_str(), wParam, lParam));
  if (react) react(message);
  return answer;
}

ScriptedPlugin::ScriptedPlugin(const std::string& handle) {
  setHandle(handle);
  registerFunctions();
}

ScriptedPlugin::~ScriptedPlugin() = default;

void ScriptedPlugin::registerFunctions() {
  getRootItem()->appendItem(KRO::FIT_ITEM, "Measure");
  getRootItem()->appendItem(KRO::FIT_ITEM, "Clear");
  getRootItem()->appendItem(KRO::FIT_ITEM, "Export");
}

void ScriptedPlugin::executeFunction(const std::string& name, unsigned wParam, long lParam) {
  viewEvents().push_back(getHandle() + " exec " + name + "|" + std::to_string(wParam) + "|" + std::to_string(lParam));
  if (onExecute) onExecute();
}

long ScriptedPlugin::handle(const char* handler, unsigned int message, KRO::KRO_WORK_CONTEXT* c, unsigned int w,
                            long l) {
  viewEvents().push_back(describe(getHandle(), handler, w, l));
  lastContextAddress = c;
  if (c != nullptr) lastContext = *c;
  const auto scripted = answers.find(message);
  return scripted != answers.end() ? scripted->second : 1;
}

long ScriptedPlugin::onLButtonDown(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onLButtonDown", WM_LBUTTONDOWN, c, w, l);
}
long ScriptedPlugin::onLButtonUp(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onLButtonUp", WM_LBUTTONUP, c, w, l);
}
long ScriptedPlugin::onRButtonUp(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onRButtonUp", WM_RBUTTONUP, c, w, l);
}
long ScriptedPlugin::onMouseMove(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onMouseMove", WM_MOUSEMOVE, c, w, l);
}
long ScriptedPlugin::onKeyDown(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onKeyDown", WM_KEYDOWN, c, w, l);
}
long ScriptedPlugin::onKeyUp(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onKeyUp", WM_KEYUP, c, w, l);
}
long ScriptedPlugin::onMouseWheel(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onMouseWheel", WM_MOUSEWHEEL, c, w, l);
}
long ScriptedPlugin::onRButtonDblClk(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onRButtonDblClk", WM_RBUTTONDBLCLK, c, w, l);
}
long ScriptedPlugin::onRButtonDown(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onRButtonDown", WM_RBUTTONDOWN, c, w, l);
}
long ScriptedPlugin::onLButtonDblClk(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onLButtonDblClk", WM_LBUTTONDBLCLK, c, w, l);
}
long ScriptedPlugin::onCommond(KRO::KRO_WORK_CONTEXT* c, unsigned int w, long l) {
  return handle("onCommond", WM_COMMAND, c, w, l);
}

int ScriptedPlugin::begin(long viewport) {
  viewEvents().push_back(getHandle() + (viewport != 0 ? " begin viewport" : " begin 0"));
  if (onBegin) onBegin();
  return 1;
}

int ScriptedPlugin::end(long reason) {
  viewEvents().push_back(getHandle() + " end " + std::to_string(reason));
  return 1;
}

int ScriptedPlugin::defaultWndProc(KRO::KRO_WORK_CONTEXT* c, unsigned int message, unsigned int w, long l) {
  return static_cast<int>(handle(("defaultWndProc " + std::to_string(message)).c_str(), message, c, w, l));
}

long ActivationListener::OnNotifyMessage(long msgId, WPARAM, LPARAM) {
  if (msgId != KRO::MSG_VIEW_ACTIVATED) return 1;
  ++count;
  if (react) react();
  return 1;
}

}  // namespace KROTest
