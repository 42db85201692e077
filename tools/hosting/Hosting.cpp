/*
 * Puts a plug-in host's framework together as one Stage and reports what happens on it. The Stage
 * constructor builds the library's objects and hooks the log, the message boxes and the view road;
 * shutdown() releases plug-ins first, then views, then those objects. Log lines and boxes go to
 * the StageEvents, and while load() runs they are also gathered through m_loading into its
 * LoadResult. The loading, unloading, sizing and teardown steps that announce themselves through
 * calling() do so before the call, so the last announcement names the call in progress.
 */
#include "Hosting.h"

#include <stdexcept>

#include "LibraryPeek.h"

namespace KROHost {
namespace {

constexpr char kViewClass[] = "KROHostView";
// The library's log line for a plug-in without a start entry is "初始化 " +
// path + "失败!".
constexpr char kInitialisePrefix[] = "\xB3\xF5\xCA\xBC\xBB\xAF\x20";  // "初始化 "
// Both texts are GBK bytes, so they must be compared with the raw log message, before toUtf8
// converts it.
constexpr char kFailedSuffix[] = "\xCA\xA7\xB0\xDC!";                 // 失败!

LRESULT CALLBACK viewProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

// Needs at least one character before the ending: a text equal to `end` gives false.
bool endsWith(const std::string& text, const char* end) {
  const std::string tail = end;
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// While set, the system also looks in `directory` for the libraries that a
// loaded plug-in imports: where the host loads a copy of a plug-in, the
// libraries shipped beside the original.
class LibrariesBeside {
public:
  // An empty directory leaves the search path alone, and the destructor then leaves it alone too.
  explicit LibrariesBeside(const std::string& directory) : m_set(!directory.empty()) {
#ifdef _WIN32
    if (m_set) SetDllDirectoryA(directory.c_str());
#endif
  }
  // Passing null restores the system's default search order, not a directory that was set earlier,
  // so these guards do not nest.
  ~LibrariesBeside() {
#ifdef _WIN32
    if (m_set) SetDllDirectoryA(nullptr);
#endif
  }
  LibrariesBeside(const LibrariesBeside&) = delete;
  LibrariesBeside& operator=(const LibrariesBeside&) = delete;

private:
  bool m_set;
};

}  // namespace

namespace LogLines {

bool isStoppedException(const std::string& message) {
  if (endsWith(message, " threw a framework exception") || endsWith(message, " threw an exception of unknown type"))
    return true;
  return message.find(" threw: ") != std::string::npos;
}

// Returns the constant's own pointer, which lets LoadSigns::read compare with == instead of by
// text. rfind(..., 0) == 0 tests for a prefix only, so an entry name further along the line does
// not count.
const char* entryThatThrew(const std::string& message) {
  if (!isStoppedException(message)) return nullptr;
  for (const char* entry : {kStartEntry, kShutdownEntry, kStopEntry})
    if (message.rfind(std::string(entry) + " of ", 0) == 0) return entry;
  return nullptr;
}

bool saysNoStartEntry(const std::string& message) {
  // sizeof counts the terminating zero: it is 6 here, so the last 5 bytes are compared, from
  // offset 25 in a message of 30.
  return message.rfind(kInitialisePrefix, 0) == 0 && message.size() > sizeof kFailedSuffix &&
         message.compare(message.size() - (sizeof kFailedSuffix - 1), std::string::npos, kFailedSuffix) == 0;
}

}  // namespace LogLines

// Signs are only ever set here, so one telling line among many marks the whole load.
void LoadSigns::read(const std::string& message) {
  if (LogLines::entryThatThrew(message) == kStartEntry) startThrew = true;
  if (LogLines::saysNoStartEntry(message)) startMissing = true;
}

// Turns a wanted client area into the outer window size. The adjusted rectangle's left and top
// usually turn negative, hence the subtractions: borders of 8 and a top of 31 make 640x480 into
// {-8, -31, 648, 488}, which is 656x519.
WindowSize windowSizeFor(int width, int height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, kViewStyle, FALSE, 0);
  return WindowSize{static_cast<int>(frame.right - frame.left), static_cast<int>(frame.bottom - frame.top)};
}

Stage::Stage(StageEvents& events) : m_events(events) {
  // Registered before the library's objects are made, so that lines logged during their
  // construction are heard.
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(this);
  m_root = std::make_unique<YAV::Root>();
  m_registry = std::make_unique<KRO::FunctionPluginManager>();
  m_dispatcher = std::make_unique<KRO::WindowMsgDispatcher>();
  m_threads = std::make_unique<KRO::SubDLLThreadManager>();
  KRO::setViewRoadObserver(&Stage::onRoadStep, this);
  // Answers IDOK at once, so no box waits for a user. The handler captures this, which is why
  // shutdown() has to clear it.
  KROPlatform::setMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
    if (m_loading != nullptr) m_loading->said.push_back(LogCollector::boxLine(caption, text));
    m_events.boxShown(caption, text);
    return IDOK;
  });
  m_up = true;
  m_plugins = std::make_unique<KRO::PluginManager>();
}

Stage::~Stage() {
  shutdown();
  // Removed only after shutdown(), so that lines logged during the teardown still reach m_events,
  // which must therefore outlive the stage.
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListener(this);
}

void Stage::shutdown() {
  // Makes a second call harmless, as when the destructor follows an explicit shutdown().
  if (!m_up) return;
  m_up = false;
  // Plug-ins go while the views, dispatcher and registry still exist, so their shutdown code can
  // still reach them. The observer and the box handler are cleared last, to report on everything
  // before.
  releasePlugins();
  removeViews();
  m_threads.reset();
  m_dispatcher.reset();
  m_registry.reset();
  delete YAV::Singleton<KRO::InputCreator>::getSingletonPtr();  // the one accessor that creates none
  m_root.reset();
  KRO::setViewRoadObserver(nullptr, nullptr);
  KROPlatform::setMessageBoxHandler(nullptr);
}

// --- plug-ins -----------------------------------------------------------------

void Stage::loadPlugins(const std::string& directory, const std::string& besideDirectory) {
  const LibrariesBeside beside(besideDirectory);
  m_plugins->loadPlugins(directory);
}

void Stage::loadPlugin(const std::string& library, const std::string& besideDirectory) {
  const LibrariesBeside beside(besideDirectory);
  m_plugins->loadPlugin(library);
}

LoadResult Stage::load(const std::string& path) {
  LoadResult result;
  // `result` is a local, so m_loading must be cleared on both ways out; otherwise the next log
  // line would be written into a dead object.
  m_loading = &result;
  m_events.calling(std::string(kStartEntry) + " (loading the file)");
  try {
    m_plugins->loadPlugin(path);
  } catch (...) {
    m_loading = nullptr;
    throw;
  }
  m_loading = nullptr;
  result.listed = isLoaded(path);
  return result;
}

void Stage::unload(const std::string& path) {
  m_events.calling(kShutdownEntry);
  // Takes no path, so this step is not confined to the plug-in that is unloaded below.
  m_plugins->shutdownPlugins();
  m_events.calling(std::string(kStopEntry) + " (unloading the file)");
  m_plugins->unloadPlugin(path);
  m_events.calling("(between calls)");
}

LoadResult Stage::reload(const std::string& path) {
  unload(path);
  return load(path);
}

void Stage::unloadPlugin(const std::string& library) { m_plugins->unloadPlugin(library); }

void Stage::shutdownPlugins() { m_plugins->shutdownPlugins(); }

const std::vector<YAV::DynLib*>& Stage::libraries() const {
  static const std::vector<YAV::DynLib*> none;
  return m_plugins != nullptr ? ManagerFields::libraries(*m_plugins) : none;
}

bool Stage::isLoaded(const std::string& path) const {
  // Names are compared as exact text: another spelling of the same file's path does not match.
  for (const YAV::DynLib* lib : libraries())
    if (lib->libraryName() == path) return true;
  return false;
}

void Stage::releasePlugins() {
  if (m_plugins == nullptr) return;
  m_events.calling(std::string("the host's shutdown: ") + kShutdownEntry + ", then " + kStopEntry + " of each plug-in");
  m_plugins.reset();
}

// --- views --------------------------------------------------------------------

View& Stage::addView(const std::string& name) {
  WNDCLASSA viewClass{};
  viewClass.lpfnWndProc = viewProcedure;
  viewClass.hInstance = GetModuleHandleA(nullptr);
  viewClass.lpszClassName = kViewClass;
  RegisterClassA(&viewClass);  // fails harmlessly when an earlier stage of the process registered it

  auto view = std::make_unique<View>();
  view->name = name;
  // Created with no size; placeView() gives it one later.
  view->hWnd = CreateWindowExA(0, kViewClass, name.c_str(), kViewStyle, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (view->hWnd == nullptr) throw std::runtime_error("the window of view \"" + name + "\" was not made");
  view->scene = std::make_unique<YAV::SceneManager>(name);
  view->camera = std::make_unique<YAV::Camera>(name + " camera", view->scene.get());
  view->target = std::make_unique<YAV::RenderWindow>(view->hWnd);
  view->viewport = std::make_unique<YAV::Viewport>(view->camera.get(), view->target.get());
  if (m_dispatcher->addWnd(view->hWnd, view->viewport.get()) != 1) {
    // The window is destroyed by hand before the throw, since no entry in m_views would do it
    // later.
    DestroyWindow(view->hWnd);
    throw std::runtime_error("the dispatcher refused the window of view \"" + name + "\"");
  }
  if (KRO::SubFrame* frame = m_dispatcher->getSubFrame(view->hWnd)) frame->setName(name);
  m_views.push_back(std::move(view));
  // The reference survives later additions, because the vector moves only the owning pointers, not
  // the views.
  return *m_views.back();
}

void Stage::placeView(View& view, int width, int height) {
  const WindowSize size = windowSizeFor(width, height);
  m_events.calling("the size of view " + view.name + " (WM_SIZE to every handler of the view)");
  // WM_SIZE is sent from inside MoveWindow, so the handlers have run when this returns.
  MoveWindow(view.hWnd, 0, 0, size.width, size.height, TRUE);
}

View* Stage::findView(HWND hWnd) const {
  for (const std::unique_ptr<View>& view : m_views)
    if (view->hWnd == hWnd) return view.get();
  return nullptr;
}

std::unique_ptr<View> Stage::removeView(HWND hWnd) {
  for (auto view = m_views.begin(); view != m_views.end(); ++view) {
    if ((*view)->hWnd != hWnd) continue;
    // Taken off the list before removeWnd(), so findView() no longer finds it while its components
    // are torn down, yet its scene and viewport stay alive in `gone`. The window itself is not
    // destroyed; the caller receives it with the view.
    std::unique_ptr<View> gone = std::move(*view);
    m_views.erase(view);
    m_dispatcher->removeWnd(hWnd);
    return gone;
  }
  return nullptr;
}

void Stage::removeViews() {
  if (m_views.empty()) return;
  m_events.calling("the views' removal (onDisActive, end and destructors of what they hold)");
  // Unregistering comes before DestroyWindow, and the views are freed last, so components are
  // destroyed while their window and viewport still exist.
  if (m_dispatcher != nullptr) m_dispatcher->removeAllWnds();
  for (const std::unique_ptr<View>& view : m_views) DestroyWindow(view->hWnd);
  m_views.clear();
}

LRESULT Stage::send(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(hWnd, message, wParam, lParam);
}

// --- the library's singletons and listeners -------------------------------------

std::vector<KRO::FunctionPluginBase*> Stage::functionPlugins() const {
  std::vector<KRO::FunctionPluginBase*> plugins;
  auto entries = m_registry->getFunctionPluginIterator();
  while (entries.hasMore()) plugins.push_back(entries.next().second);
  return plugins;
}

std::vector<KRO::InputFactory*> Stage::factories() const {
  std::vector<KRO::InputFactory*> list;
  for (const auto& entry : KRO::InputCreator::getSingleton().getFactoryList()) list.push_back(entry.second);
  return list;
}

void Stage::messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel, bool) {
  if (m_loading != nullptr) {
    m_loading->said.push_back(KROPlatform::toUtf8(message));
    // The signs are read from the raw bytes, while `said` keeps UTF-8.
    m_loading->signs.read(message);
  }
  m_events.logged(message);
}

// A static function, with the stage passed as the context pointer that the constructor registered.
void Stage::onRoadStep(const KRO::ViewRoadStep& step, void* stage) {
  static_cast<Stage*>(stage)->m_events.roadStep(step);
}

void LogCollector::logged(const std::string& message) { m_lines.push_back(KROPlatform::toUtf8(message)); }

void LogCollector::boxShown(const std::string& caption, const std::string& text) {
  m_lines.push_back(boxLine(caption, text));
}

std::vector<std::string> LogCollector::take() {
  std::vector<std::string> lines;
  // The swap empties m_lines, so each line is handed out once.
  lines.swap(m_lines);
  return lines;
}

// Shared by load() and LogCollector so that a box reads the same in both: caption "KRO" and text
// "done" give "[box] KRO: done".
std::string LogCollector::boxLine(const std::string& caption, const std::string& text) {
  return "[box] " + KROPlatform::toUtf8(caption) + ": " + KROPlatform::toUtf8(text);
}

}  // namespace KROHost
