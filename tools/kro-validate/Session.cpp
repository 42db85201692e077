#include "Session.h"

#include <algorithm>
#include <stdexcept>

#include "LibraryPeek.h"
#include "WindowMessages.h"

namespace KROValidate {
namespace {

using KROHost::FrameFields;
using KROHost::label;
using KROHost::ManagerFields;

constexpr char kViewClass[] = "KROValidateView";
constexpr DWORD kViewStyle = WS_OVERLAPPEDWINDOW;

LRESULT CALLBACK viewProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

double millisecondsSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

}  // namespace

struct Session::View {
  std::string name;
  HWND hWnd = nullptr;
  // Declared so that they go in reverse: the viewport before what it shows.
  std::unique_ptr<YAV::SceneManager> scene;
  std::unique_ptr<YAV::Camera> camera;
  std::unique_ptr<YAV::RenderWindow> target;
  std::unique_ptr<YAV::Viewport> viewport;
};

Session::Session(CallMark& mark) : m_mark(mark) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(this);
  m_root = std::make_unique<YAV::Root>();
  m_registry = std::make_unique<KRO::FunctionPluginManager>();
  m_dispatcher = std::make_unique<KRO::WindowMsgDispatcher>();
  m_threads = std::make_unique<KRO::SubDLLThreadManager>();
  KROPlatform::setMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
    m_log.push_back("[box] " + KROPlatform::toUtf8(caption) + ": " + KROPlatform::toUtf8(text));
    return IDOK;
  });
  KRO::setViewRoadObserver(&Session::onRoadStep, this);
  m_plugins = std::make_unique<KRO::PluginManager>();
}

Session::~Session() {
  m_mark.mark("the host's shutdown: dllShutdownPlugin, then dllStopPlugin of each plug-in");
  m_plugins.reset();
  removeViews();
  m_threads.reset();
  m_dispatcher.reset();
  m_registry.reset();
  delete YAV::Singleton<KRO::InputCreator>::getSingletonPtr();  // the one accessor that creates none
  m_root.reset();
  KRO::setViewRoadObserver(nullptr, nullptr);
  KROPlatform::setMessageBoxHandler(nullptr);
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListener(this);
}

const std::vector<YAV::DynLib*>& Session::libraries() const { return ManagerFields::libraries(*m_plugins); }

bool Session::isLoaded(const std::string& path) const {
  for (const YAV::DynLib* lib : libraries())
    if (lib->libraryName() == path) return true;
  return false;
}

bool Session::load(const std::string& path, std::string& why) {
  const std::size_t logged = m_log.size();
  m_mark.mark("dllStartPlugin (loading the file)");
  m_plugins->loadPlugin(path);
  // The library's own words for the failure: the message box and the log
  // lines the load wrote.
  std::string said;
  bool threw = false;
  bool noStart = false;
  for (std::size_t i = logged; i < m_log.size(); ++i) {
    const std::string& line = m_log[i];
    if (line.rfind("dllStartPlugin", 0) == 0 && line.find(" threw") != std::string::npos) threw = true;
    if (line.rfind(KROPlatform::toUtf8("\xB3\xF5\xCA\xBC\xBB\xAF\x20") + path, 0) == 0)
      noStart = true;  // "初始化 <path>失败!": the file has no start entry
    said += (said.empty() ? "" : "; ") + line;
  }
  if (!isLoaded(path)) {
    why = "it did not load: " + (said.empty() ? std::string("the library said nothing") : said);
    return false;
  }
  if (threw || noStart) {
    why = threw ? "its dllStartPlugin threw: " + said : "it has no dllStartPlugin: " + said;
    return false;
  }
  return true;
}

void Session::unload(const std::string& path) {
  m_mark.mark("dllShutdownPlugin");
  m_plugins->shutdownPlugins();
  m_mark.mark("dllStopPlugin (unloading the file)");
  m_plugins->unloadPlugin(path);
  m_mark.mark("(between calls)");
}

bool Session::reload(const std::string& path, std::string& why) {
  unload(path);
  return load(path, why);
}

HWND Session::addView(const std::string& name, int width, int height) {
  WNDCLASSA viewClass{};
  viewClass.lpfnWndProc = viewProcedure;
  viewClass.hInstance = GetModuleHandleA(nullptr);
  viewClass.lpszClassName = kViewClass;
  RegisterClassA(&viewClass);  // fails harmlessly when an earlier session registered it

  auto view = std::make_unique<View>();
  view->name = name;
  view->hWnd = CreateWindowExA(0, kViewClass, name.c_str(), kViewStyle, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (view->hWnd == nullptr) throw std::runtime_error("the window of view " + name + " was not made");
  view->scene = std::make_unique<YAV::SceneManager>(name);
  view->camera = std::make_unique<YAV::Camera>(name + " camera", view->scene.get());
  view->target = std::make_unique<YAV::RenderWindow>(view->hWnd);
  view->viewport = std::make_unique<YAV::Viewport>(view->camera.get(), view->target.get());
  if (m_dispatcher->addWnd(view->hWnd, view->viewport.get()) != 1) {
    DestroyWindow(view->hWnd);
    throw std::runtime_error("the dispatcher refused the window of view " + name);
  }
  const HWND hWnd = view->hWnd;
  m_views.push_back(std::move(view));
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, kViewStyle, FALSE, 0);
  m_mark.mark("the size of view " + name + " (WM_SIZE to every handler of the view)");
  MoveWindow(hWnd, 0, 0, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  return hWnd;
}

std::vector<HWND> Session::views() const {
  std::vector<HWND> handles;
  for (const std::unique_ptr<View>& view : m_views) handles.push_back(view->hWnd);
  return handles;
}

std::string Session::viewName(HWND hWnd) const {
  for (const std::unique_ptr<View>& view : m_views)
    if (view->hWnd == hWnd) return view->name;
  return "(no view)";
}

void Session::removeViews() {
  if (m_views.empty()) return;
  m_mark.mark("the views' removal (onDisActive, end and destructors of what they hold)");
  if (m_dispatcher) m_dispatcher->removeAllWnds();
  for (const std::unique_ptr<View>& view : m_views) DestroyWindow(view->hWnd);
  m_views.clear();
}

LRESULT Session::send(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
  // Who the road will ask, in its order, so that each stage's end names the
  // next handler before it runs.
  m_road.clear();
  m_roadAt = 0;
  m_message = message;
  m_messageText = KROHost::messageName(message) + " into view " + viewName(view);
  const std::string virtualName = handlerName(message);
  if (KRO::SubFrame* frame = m_dispatcher->getSubFrame(view)) {
    for (KRO::CUIBase* ui : FrameFields::components(*frame))
      if (ui != nullptr)  // an empty slot: a component that left
        m_road.push_back({KRO::ViewRoadStage::UIComponent, "UI component " + label(*ui) + "::_OnMessage"});
    if (KRO::CInputBase* input = frame->GetActiveInput())
      m_road.push_back({KRO::ViewRoadStage::InputController, "controller " + label(*input) + "::" + virtualName});
    if (KRO::FunctionPluginBase* plugin = frame->getActiveFunctionPlugin())
      m_road.push_back({KRO::ViewRoadStage::FunctionPlugin, "function plugin " + label(*plugin) + "::" + virtualName});
  }
  m_mark.mark((m_road.empty() ? std::string("the view's window procedure") : m_road.front().label) + ", " +
              m_messageText);
  m_stageBegan = std::chrono::steady_clock::now();
  const LRESULT result = SendMessageA(view, message, wParam, lParam);
  m_road.clear();
  m_mark.mark("(between calls)");
  return result;
}

void Session::onRoadStep(const KRO::ViewRoadStep& step, void* session) {
  static_cast<Session*>(session)->roadStep(step);
}

void Session::roadStep(const KRO::ViewRoadStep& step) {
  const double took = millisecondsSince(m_stageBegan);
  if (step.handler != nullptr && took > m_budgetMs &&
      (step.stage == KRO::ViewRoadStage::UIComponent || step.stage == KRO::ViewRoadStage::InputController ||
       step.stage == KRO::ViewRoadStage::FunctionPlugin)) {
    std::string who;
    for (const Stop& stop : m_road)
      if (stop.stage == step.stage) {
        who = stop.label;
        if (step.stage != KRO::ViewRoadStage::UIComponent) break;
      }
    if (step.stage == KRO::ViewRoadStage::UIComponent && step.position >= 1 &&
        static_cast<std::size_t>(step.position) <= m_road.size())
      who = m_road[static_cast<std::size_t>(step.position - 1)].label;
    m_slow.push_back({who.empty() ? std::string("a handler") : who, m_messageText, took});
  }
  // The stop after the one that just returned is the call about to run.
  for (std::size_t i = m_roadAt; i < m_road.size(); ++i) {
    const bool same = m_road[i].stage == step.stage &&
                      (step.stage != KRO::ViewRoadStage::UIComponent || static_cast<long>(i) + 1 == step.position);
    if (!same) continue;
    m_roadAt = i + 1;
    m_mark.mark((m_roadAt < m_road.size() ? m_road[m_roadAt].label : std::string("the view's window procedure")) +
                ", " + m_messageText);
    break;
  }
  m_stageBegan = std::chrono::steady_clock::now();
}

std::vector<SlowCall> Session::takeSlowCalls() {
  std::vector<SlowCall> slow;
  slow.swap(m_slow);
  return slow;
}

std::vector<KRO::FunctionPluginBase*> Session::functionPlugins() {
  std::vector<KRO::FunctionPluginBase*> plugins;
  auto entries = m_registry->getFunctionPluginIterator();
  while (entries.hasMore()) plugins.push_back(entries.next().second);
  return plugins;
}

std::vector<KRO::InputFactory*> Session::factories() {
  std::vector<KRO::InputFactory*> list;
  for (const auto& entry : KRO::InputCreator::getSingleton().getFactoryList()) list.push_back(entry.second);
  return list;
}

std::vector<std::string> Session::takeLog() {
  std::vector<std::string> lines;
  lines.swap(m_log);
  return lines;
}

void Session::messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel, bool) {
  m_log.push_back(KROPlatform::toUtf8(message));
}

std::string Session::messageName(UINT message) { return KROHost::messageName(message); }

std::string Session::handlerName(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: return "onLButtonDown";
    case WM_LBUTTONUP: return "onLButtonUp";
    case WM_LBUTTONDBLCLK: return "onLButtonDblClk";
    case WM_RBUTTONDOWN: return "onRButtonDown";
    case WM_RBUTTONUP: return "onRButtonUp";
    case WM_RBUTTONDBLCLK: return "onRButtonDblClk";
    case WM_MOUSEMOVE: return "onMouseMove";
    case WM_MOUSEWHEEL: return "onMouseWheel";
    case WM_KEYDOWN: return "onKeyDown";
    case WM_KEYUP: return "onKeyUp";
    case WM_COMMAND: return "onCommond";
    default: return "defaultWndProc";
  }
}

}  // namespace KROValidate
