#include "Host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "ScriptLine.h"
#include "WindowMessages.h"

namespace KROHost {
namespace {

constexpr char kViewClass[] = "KROHostView";
constexpr DWORD kViewStyle = WS_OVERLAPPEDWINDOW;
constexpr char kLoginFile[] = "LoginFace.rpk";
constexpr WPARAM kLeftButton = 0x0001;   // MK_LBUTTON: the button is held during the message
constexpr WPARAM kRightButton = 0x0002;  // MK_RBUTTON
constexpr char kStartEntry[] = "dllStartPlugin";
constexpr char kShutdownEntry[] = "dllShutdownPlugin";
constexpr char kStopEntry[] = "dllStopPlugin";
// The library's log line for a plug-in without a start entry is "初始化 " +
// path + "失败!"; its warnings about plug-in mistakes begin with kWarning.
constexpr char kInitialisePrefix[] = "\xB3\xF5\xCA\xBC\xBB\xAF\x20";  // "初始化 "
constexpr char kFailedSuffix[] = "\xCA\xA7\xB0\xDC!";                  // 失败!
constexpr char kWarning[] = "Warning: ";
// The kinds of line that expect can name: the word and the line's tag.
const std::map<std::string, std::string>& lineKinds() {
  static const std::map<std::string, std::string> kinds = {
      {"box", "[box] "},   {"bus", "[bus] "},     {"execute", "[execute] "}, {"host", "[host] "},
      {"load", "[load] "}, {"log", "[log] "},     {"road", "[road] "},       {"unload", "[unload] "},
      {"view", "[view] "}, {"watch", "[watch] "},
  };
  return kinds;
}

/// A command line that cannot run: what is wrong, and what would have done.
struct BadInput {
  std::string problem;
  std::string expected;
};

// SubFrame shows its UI components and its controllers only to classes
// derived from it (a component that left may leave an empty slot in the list). The host reads them through member pointers, which name
// the protected fields without pretending that a sub-frame is something else.
struct FrameFields : KRO::SubFrame {
  static const std::vector<KRO::CUIBase*>& components(const KRO::SubFrame& frame) {
    return frame.*(&FrameFields::m_uiList);
  }
  static const std::map<std::string, KRO::CInputBase*>& controllers(const KRO::SubFrame& frame) {
    return frame.*(&FrameFields::m_inputMap);
  }
};

// The manager's list of libraries, in the order of loading, read the same way.
struct ManagerFields : KRO::PluginManager {
  static const std::vector<YAV::DynLib*>& libraries(const KRO::PluginManager& manager) {
    return manager.*(&ManagerFields::m_loadedLibraries);
  }
};

LRESULT CALLBACK viewProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

// The window size whose client area, where the view renders, is `width` x
// `height`.
struct WindowSize {
  int width;
  int height;
};
WindowSize windowSizeFor(int width, int height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, kViewStyle, FALSE, 0);
  return WindowSize{static_cast<int>(frame.right - frame.left), static_cast<int>(frame.bottom - frame.top)};
}

std::string utf8(const std::string& gbk) { return KROPlatform::toUtf8(gbk); }

std::string inQuotes(const std::string& text) { return "\"" + escapedControls(text) + "\""; }

std::string hex(unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", value);
  return text;
}

std::string degrees(float radians) {
  char text[24];
  std::snprintf(text, sizeof text, "%.1f deg", radians * 57.29577951308232);
  return text;
}

std::string fileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string milliseconds(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", std::chrono::duration<double, std::milli>(elapsed).count());
  return text;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "(none)" : text;
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// How an object of the road or of a list is called: by its class name, by its
// handle when it has none.
std::string label(const KRO::Object& object) {
  if (!object.getClassName().empty()) return utf8(object.getClassName());
  if (!object.getHandle().empty()) return utf8(object.getHandle());
  return "(unnamed)";
}

long long number(const std::string& word, const std::string& what, long long least, long long most) {
  long long value = 0;
  if (!parseNumber(word, value) || value < least || value > most)
    throw BadInput{inQuotes(word) + " is not a valid " + what,
                   what + " as a number from " + std::to_string(least) + " to " + std::to_string(most)};
  return value;
}

long long parameter(const std::string& word, const std::string& what) {
  long long value = 0;
  if (!parseParameter(word, value))
    throw BadInput{inQuotes(word) + " is not a valid " + what,
                   what + " as a number, or as x,y with two numbers from -32768 to 65535"};
  return value;
}

int coordinate(const std::string& word, const char* what) { return static_cast<int>(number(word, what, 0, 65535)); }

// Calls `visit` for every item below `group`, depth first, a group before its
// children.
template <typename Visit>
void eachItem(KRO::FunctionItemGroup* group, Visit&& visit) {
  auto items = group->getFunctionItemIterator();
  while (items.hasMore()) {
    KRO::FunctionItem* item = items.next();
    visit(*item);
    if (item->getType() == KRO::FIT_GROUP) eachItem(static_cast<KRO::FunctionItemGroup*>(item), visit);
  }
}

void printMenuEntries(std::ostream& out, HMENU menu, int depth) {
  const std::string indent(2 * depth, ' ');
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) {
      out << indent << "-----\n";
      continue;
    }
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    if (HMENU popup = GetSubMenu(menu, i)) {
      out << indent << utf8(text) << " >\n";
      printMenuEntries(out, popup, depth + 1);
    } else {
      out << indent << GetMenuItemID(menu, i) << "  " << utf8(text) << '\n';
    }
  }
}

}  // namespace

struct Host::View {
  std::string name;
  HWND hWnd = nullptr;
  // Declared so that they go in reverse: the viewport before what it shows.
  std::unique_ptr<YAV::SceneManager> scene;
  std::unique_ptr<YAV::Camera> camera;
  std::unique_ptr<YAV::RenderWindow> target;
  std::unique_ptr<YAV::Viewport> viewport;
};

struct Host::Command {
  const char* name;
  const char* arguments;
  const char* meaning;
  std::size_t least;
  std::size_t most;
  void (Host::*run)(const Words& args);
};

const std::vector<Host::Command>& Host::commands() {
  static const std::vector<Command> table = {
      {"view", "<name> [<width> <height>]", "make and register another view (default 800 x 600)", 1, 3,
       &Host::cmdView},
      {"send", "<view> <message> [<wParam> [<lParam>]]",
       "send a window message, by its WM_ name or number; a parameter is a number or x,y", 2, 4, &Host::cmdSend},
      {"click", "<view> <x> <y>", "a left click: WM_LBUTTONDOWN, WM_LBUTTONUP", 3, 3, &Host::cmdClick},
      {"rclick", "<view> <x> <y>", "a right click: WM_RBUTTONDOWN, WM_RBUTTONUP", 3, 3, &Host::cmdRightClick},
      {"drag", "<view> <x1> <y1> <x2> <y2>", "a left-button drag in two moves", 5, 5, &Host::cmdDrag},
      {"wheel", "<view> <turn> [<x> <y>]", "WM_MOUSEWHEEL; 120 is one notch forward", 2, 4, &Host::cmdWheel},
      {"resize", "<view> <width> <height>", "resize the view's client area (WM_SIZE)", 3, 3, &Host::cmdResize},
      {"move", "<view> <x> <y>", "move the view's window, its size kept (WM_MOVE)", 3, 3, &Host::cmdMove},
      {"activate", "<view>", "make the view the active window (WM_ACTIVATE)", 1, 1, &Host::cmdActivate},
      {"controller", "<view> <class>", "activate an input controller by class name", 2, 2, &Host::cmdController},
      {"menu", "[<plugin>]", "show a plugin's popup menu, or every plugin's", 0, 1, &Host::cmdMenu},
      {"execute", "<plugin> <command id|item name> [<wParam> [<lParam>]]",
       "run a menu command through executePluginFunc", 2, 4, &Host::cmdExecute},
      {"plugins", "", "list the plug-in files and the function plugins", 0, 0, &Host::cmdPlugins},
      {"factories", "", "list the input factories", 0, 0, &Host::cmdFactories},
      {"states", "<view>", "list the view's frame states", 1, 1, &Host::cmdStates},
      {"views", "", "list the views with their controllers and UI components", 0, 0, &Host::cmdViews},
      {"load", "<directory>|<file>", "load the plug-ins of a directory, or one plug-in file", 1, 1, &Host::cmdLoad},
      {"unload", "<plug-in file>", "shut down, stop and unload a loaded plug-in; the views stay", 1, 1,
       &Host::cmdUnload},
      {"reload", "<plug-in file>", "unload a plug-in and load its file again; the views stay", 1, 1,
       &Host::cmdReload},
      {"expect", "[no] [<kind>] <text>",
       "fail unless a line that the last command printed holds <text>, the rest of the line as it stands "
       "(no: unless none does); <kind> is one of box, bus, execute, host, load, log, road, unload, view, "
       "watch: a line of that tag",
       0, 1, &Host::cmdExpect},
      {"help", "", "list the commands", 0, 0, &Host::cmdHelp},
      {"quit", "", "stop reading commands", 0, 0, &Host::cmdQuit},
  };
  return table;
}

std::string Host::commandSummary() {
  std::string text;
  for (const Command& command : commands()) {
    std::string usage = std::string(command.name) + (*command.arguments != '\0' ? " " : "") + command.arguments;
    usage.resize(std::max<std::size_t>(usage.size() + 2, 58), ' ');
    text += "  " + usage + command.meaning + "\n";
  }
  return text;
}

LineSink::int_type LineSink::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  if (traits_type::eq_int_type(m_target->sputc(c), traits_type::eof())) return traits_type::eof();
  if (c == '\n') {
    if (m_keep) m_lines.push_back(std::move(m_line));
    m_line.clear();
    m_target->pubsync();
  } else {
    m_line += c;
  }
  return ch;
}

std::streamsize LineSink::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i)
    if (traits_type::eq_int_type(overflow(traits_type::to_int_type(text[i])), traits_type::eof())) return i;
  return count;
}

int LineSink::sync() { return m_target->pubsync(); }

Host::Host(std::ostream& out, std::ostream& err) : m_sink(out.rdbuf()), m_out(&m_sink), m_err(err) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(this);
}

Host::~Host() {
  shutdown();
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListener(this);
}

bool Host::start(const std::string& pluginDir, const std::vector<ViewSetup>& views) {
  m_root = std::make_unique<YAV::Root>();
  m_registry = std::make_unique<KRO::FunctionPluginManager>();
  m_dispatcher = std::make_unique<KRO::WindowMsgDispatcher>();
  m_threads = std::make_unique<KRO::SubDLLThreadManager>();
  KRO::setViewRoadObserver(&Host::onRoadStep, this);
  KROPlatform::setMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
    m_out << "[box] " << utf8(caption) << ": " << utf8(text) << '\n';
    return IDOK;
  });
  m_started = true;

  m_plugins = std::make_unique<KRO::PluginManager>();
  const bool loaded = loadDirectory(pluginDir);
  if (!loaded) {
    m_out.flush();
    m_err << "kro-host: error: no plug-in directory " << inQuotes(pluginDir)
          << "; expected a directory holding .rpk plug-in files" << std::endl;
  }
  for (const ViewSetup& setup : views) createView(setup);
  removeDestroyedViews();
  return loaded;
}

void Host::shutdown() {
  if (!m_started) return;
  m_started = false;
  m_out << "[host] shutting down: plug-ins, views, singletons\n";
  m_plugins.reset();
  m_pluginsOf.clear();
  m_fileTimes.clear();
  m_dispatcher->removeAllWnds();
  for (const std::unique_ptr<View>& view : m_views) DestroyWindow(view->hWnd);
  m_views.clear();
  m_threads.reset();
  m_dispatcher.reset();
  m_registry.reset();
  delete YAV::Singleton<KRO::InputCreator>::getSingletonPtr();  // the one accessor that creates none
  m_root.reset();
  KRO::setViewRoadObserver(nullptr, nullptr);
  KROPlatform::setMessageBoxHandler(nullptr);
  m_out.flush();
}

bool Host::runLine(const std::string& line, const std::string& source, int lineNumber) {
  const auto fail = [&](const std::string& problem, const std::string& expected) {
    m_out.flush();
    m_err << source << ':' << lineNumber << ": error: " << problem;
    if (!expected.empty()) m_err << "; expected " << expected;
    m_err << std::endl;
    return false;
  };
  Words words;
  std::string unclosed;
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t afterFirst = first == std::string::npos ? first : line.find_first_of(" \t", first);
  if (first != std::string::npos && line.compare(first, afterFirst - first, "expect") == 0) {
    // expect takes the rest of its line as it stands: quotes and "#" are
    // part of the text it looks for.
    words = {"expect"};
    if (afterFirst != std::string::npos) words.push_back(line.substr(afterFirst));
  } else if (!splitWords(line, words, unclosed)) {
    return fail(unclosed, "a closing \" before the end of the line");
  }
  if (words.empty()) return true;

  const Command* command = nullptr;
  std::vector<std::string> names;
  for (const Command& known : commands()) {
    if (words[0] == known.name) command = &known;
    names.push_back(known.name);
  }
  if (command == nullptr) return fail("unknown command " + inQuotes(words[0]), "one of " + joined(names));
  if (command->run != &Host::cmdExpect) {
    if (m_watch) reloadChangedFiles();
    m_sink.clearLines();  // expect reads what this command prints
    m_commandLine = lineNumber;
  }

  const Words args(words.begin() + 1, words.end());
  const std::string usage = inQuotes(std::string(command->name) + " " + command->arguments);
  if (args.size() < command->least || args.size() > command->most) {
    std::string count = std::to_string(command->least);
    if (command->most != command->least) count += " to " + std::to_string(command->most);
    return fail(std::string(command->name) + " takes " + count + " argument" + (command->most == 1 ? "" : "s") +
                    ", not " + std::to_string(args.size()),
                usage);
  }
  bool ok = true;
  try {
    (this->*command->run)(args);
  } catch (const BadInput& bad) {
    ok = fail(bad.problem, bad.expected);
  } catch (const std::exception& exception) {
    ok = fail(std::string(command->name) + " failed: " + utf8(exception.what()), "");
  } catch (...) {
    ok = fail(std::string(command->name) + " failed with an exception of unknown type", "");
  }
  removeDestroyedViews();
  return ok;
}

std::string Host::problemSummary() const {
  std::vector<std::string> parts;
  const auto count = [&parts](int n, const char* one, const char* many) {
    if (n > 0) parts.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
  };
  count(m_failedLoads, "plug-in file failed to load or start", "plug-in files failed to load or start");
  count(m_entryExceptions, "exception left an entry point", "exceptions left entry points");
  count(m_warnings, "warning", "warnings");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

void Host::echo(const std::string& line) {
  m_sink.setKeeping(false);
  m_out << line << '\n';
  m_sink.setKeeping(true);
}

void Host::warn(const std::string& text) {
  ++m_warnings;
  m_out << "[host] warning: " << text << '\n';
}

// --- bus, log and road trace ------------------------------------------------

long Host::OnNotifyMessage(long msgId, WPARAM wParam, LPARAM lParam) {
  if (msgId == KRO::MSG_VIEW_ACTIVATED) {
    const HWND active = m_dispatcher != nullptr ? m_dispatcher->getActiveWnd() : nullptr;
    m_out << "[bus] MSG_VIEW_ACTIVATED: " << (active != nullptr ? viewName(active) : "no view")
          << " is the active view\n";
  } else {
    m_out << "[bus] message " << hex(static_cast<unsigned long>(msgId) & 0xffffffffu) << ' ' << hex(wParam) << ' '
          << hex(static_cast<unsigned long long>(lParam)) << '\n';
  }
  return 1;
}

long Host::OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) {
  const std::string name = msgName != nullptr ? msgName : "";
  if (name == KRO::MSG_PLUGINS_LOADING) {
    m_out << "[bus] MSG_PLUGINS_LOADING: " << lParam << " plug-in files, " << kLoginFile << " first\n";
    endLoadStep(m_loadingDirectory + KROPlatform::kPathSeparator + kLoginFile);  // the path the manager builds
  } else if (name == KRO::MSG_PLUGIN_LOADED && wParam != 0) {
    const std::string path = *reinterpret_cast<const std::string*>(wParam);
    m_out << "[bus] MSG_PLUGIN_LOADED #" << lParam << ": " << utf8(path) << '\n';
    endLoadStep(path);
  } else if (name == KRO::MSG_FUNCTION_PLUGIN_ADDED && wParam != 0) {
    m_out << "[bus] MSG_FUNCTION_PLUGIN_ADDED: " << inQuotes(utf8(*reinterpret_cast<const std::string*>(wParam)))
          << '\n';
  } else {
    m_out << "[bus] " << inQuotes(utf8(name)) << ' ' << hex(wParam) << ' ' << hex(static_cast<unsigned long long>(lParam))
          << '\n';
  }
  return 1;
}

void Host::messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel, bool) {
  m_out << "[log] " << utf8(message) << '\n';
  if (message.rfind(kWarning, 0) == 0) ++m_warnings;
  // The manager logs an exception that left an entry with the entry's name
  // first ("dllStartPlugin of <path> threw: ...").
  for (const char* entry : {kStartEntry, kShutdownEntry, kStopEntry}) {
    if (message.rfind(std::string(entry) + " ", 0) != 0 || message.find(" threw") == std::string::npos) continue;
    ++m_entryExceptions;
    if (entry == kStartEntry) m_step.startThrew = true;
  }
  if (message.rfind(kInitialisePrefix, 0) == 0 && message.size() > sizeof kFailedSuffix &&
      message.compare(message.size() - (sizeof kFailedSuffix - 1), std::string::npos, kFailedSuffix) == 0)
    m_step.startMissing = true;
}

void Host::onRoadStep(const KRO::ViewRoadStep& step, void* host) { static_cast<Host*>(host)->printStep(step); }

void Host::printStep(const KRO::ViewRoadStep& step) {
  m_out << "[road] " << viewName(step.hWnd) << ' ' << messageName(step.message) << ' '
        << describeParameters(step.message, step.wParam, step.lParam) << ": ";
  const long result = static_cast<long>(step.result);
  switch (step.stage) {
    case KRO::ViewRoadStage::UIComponent:
      m_out << "UI component #" << step.position << ' ' << handlerLabel(step) << " -> " << result
            << (result > 0 ? ", consumed" : ", passed on");
      break;
    case KRO::ViewRoadStage::InputController:
      m_out << "input controller " << handlerLabel(step) << " -> " << result << " (ignored)";
      break;
    case KRO::ViewRoadStage::FunctionPlugin:
      m_out << "function plugin " << handlerLabel(step) << " -> " << result
            << (result == 1 ? ", passed on" : ", ends the message");
      break;
    case KRO::ViewRoadStage::WindowProcedure:
      m_out << "window procedure -> " << result;
      break;
    case KRO::ViewRoadStage::Swallowed:
      m_out << "swallowed, the window procedure does not get it";
      break;
  }
  m_out << '\n';
}

// A handler may have deleted itself, or removed its view, before its step is
// told: it is named only while the view or the registry still holds it.
std::string Host::handlerLabel(const KRO::ViewRoadStep& step) {
  KRO::SubFrame* frame = m_dispatcher != nullptr ? m_dispatcher->getSubFrame(step.hWnd) : nullptr;
  if (frame == nullptr) return "(its view is gone)";
  switch (step.stage) {
    case KRO::ViewRoadStage::UIComponent:
      for (KRO::CUIBase* ui : FrameFields::components(*frame))
        if (ui != nullptr && static_cast<KRO::Object*>(ui) == step.handler) return label(*ui);
      break;
    case KRO::ViewRoadStage::InputController:
      for (const auto& entry : FrameFields::controllers(*frame))
        if (static_cast<KRO::Object*>(entry.second) == step.handler) return label(*entry.second);
      break;
    case KRO::ViewRoadStage::FunctionPlugin: {
      if (static_cast<KRO::Object*>(frame->getActiveFunctionPlugin()) == step.handler)
        return utf8(frame->getActiveFunctionPlugin()->getHandle());
      auto plugins = m_registry->getFunctionPluginIterator();
      while (plugins.hasMore()) {
        KRO::FunctionPluginBase* plugin = plugins.next().second;
        if (static_cast<KRO::Object*>(plugin) == step.handler) return utf8(plugin->getHandle());
      }
      break;
    }
    default:
      break;
  }
  return "(deleted)";
}

// --- views, plugins and items -----------------------------------------------

bool Host::loadDirectory(std::string dir) {
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) return false;
  if (dir.back() != KROPlatform::kPathSeparator && dir.back() != '/') dir += KROPlatform::kPathSeparator;
  m_out << "[load] the plug-ins of " << dir << '\n';
  m_loadingDirectory = dir;
  beginLoadStep();  // each bus message of the load ends one step and begins the next
  m_plugins->loadPlugins(dir);
  m_loadingDirectory.clear();
  return true;
}

void Host::loadFile(const std::string& path) {
  beginLoadStep();
  m_plugins->loadPlugin(path);
  endLoadStep(path);
}

const std::vector<YAV::DynLib*>& Host::libraries() const { return ManagerFields::libraries(*m_plugins); }

std::set<KRO::FunctionPluginBase*> Host::registeredPlugins() {
  std::set<KRO::FunctionPluginBase*> plugins;
  auto entries = m_registry->getFunctionPluginIterator();
  while (entries.hasMore()) plugins.insert(entries.next().second);
  return plugins;
}

void Host::beginLoadStep() {
  m_step = LoadStep{libraries(), registeredPlugins(), std::chrono::steady_clock::now()};
}

void Host::endLoadStep(const std::string& path) {
  const std::string took = milliseconds(std::chrono::steady_clock::now() - m_step.began);
  const std::string file = utf8(fileName(path));
  const std::vector<YAV::DynLib*>& before = m_step.listed;
  const auto listedBefore = [&before](const YAV::DynLib* lib) {
    return std::find(before.begin(), before.end(), lib) != before.end();
  };
  const YAV::DynLib* added = nullptr;
  const YAV::DynLib* existing = nullptr;
  for (const YAV::DynLib* lib : libraries()) {
    if (!listedBefore(lib) && lib->libraryName() == path) added = lib;
    if (listedBefore(lib) && (lib->libraryName() == path || sameFile(lib->libraryName(), path))) existing = lib;
  }
  if (added != nullptr) {
    std::set<KRO::FunctionPluginBase*>& plugins = m_pluginsOf[path];
    for (KRO::FunctionPluginBase* plugin : registeredPlugins())
      if (m_step.plugins.count(plugin) == 0) plugins.insert(plugin);
    std::error_code error;
    m_fileTimes[path] = std::filesystem::last_write_time(path, error);
    if (m_step.startMissing) {
      ++m_failedLoads;
      m_out << "[load] " << file << " loaded in " << took << ", but not started: it has no " << kStartEntry << '\n';
    } else if (m_step.startThrew) {
      ++m_failedLoads;
      m_out << "[load] " << file << " loaded in " << took << ", but its " << kStartEntry << " threw\n";
    } else {
      m_out << "[load] " << file << " loaded and started in " << took << '\n';
    }
  } else if (existing != nullptr) {
    m_out << "[load] " << file << " refused: the manager has it loaded already, as "
          << utf8(existing->libraryName()) << '\n';
  } else {
    ++m_failedLoads;
    m_out << "[load] " << file << " failed to load, in " << took << " (the [box] and [log] lines say why)\n";
  }
  beginLoadStep();
}

// The listed library that `word` names: by its path exactly, as the same
// file, or by its file name alone when one library has it.
YAV::DynLib& Host::library(const std::string& word) {
  std::vector<std::string> files;
  std::vector<YAV::DynLib*> byName;
  for (YAV::DynLib* lib : libraries()) {
    if (lib->libraryName() == word || sameFile(lib->libraryName(), word)) return *lib;
    if (fileName(lib->libraryName()) == word) byName.push_back(lib);
    files.push_back(utf8(fileName(lib->libraryName())));
  }
  if (byName.size() == 1) return *byName.front();
  if (byName.size() > 1)
    throw BadInput{"more than one loaded plug-in is called " + inQuotes(word), "the file's path"};
  throw BadInput{"no loaded plug-in file " + inQuotes(word), "one of the loaded plug-in files: " + joined(files)};
}

// The manager's unloadPlugin() calls only the stop entry; a host that keeps
// its views gives the library its shutdown entry first, as the manager's own
// shutdown does, so that the plug-in takes back what the views hold.
void Host::unloadLibrary(YAV::DynLib& lib) {
  const std::string path = lib.libraryName();
  const std::string file = utf8(fileName(path));
  const std::set<KRO::FunctionPluginBase*> before = registeredPlugins();
  std::set<KRO::FunctionPluginBase*> plugins = m_pluginsOf[path];
  const std::map<HWND, KRO::FunctionPluginBase*> activeBefore = activePlugins();
  if (auto entry = reinterpret_cast<void (*)()>(lib.getFunction(kShutdownEntry))) {
    try {
      entry();
    } catch (const std::exception& failure) {
      ++m_entryExceptions;
      m_out << "[host] " << kShutdownEntry << " of " << utf8(path) << " threw: " << utf8(failure.what()) << '\n';
    } catch (...) {
      ++m_entryExceptions;
      m_out << "[host] " << kShutdownEntry << " of " << utf8(path) << " threw an exception of unknown type\n";
    }
  }
  const std::set<KRO::FunctionPluginBase*> after = registeredPlugins();
  for (KRO::FunctionPluginBase* plugin : before)
    if (after.count(plugin) == 0) plugins.insert(plugin);
  for (KRO::FunctionPluginBase* plugin : plugins) {
    if (after.count(plugin) == 0) continue;
    warn(file + " left its function plugin " + inQuotes(utf8(plugin->getHandle())) + " registered after " +
         kShutdownEntry + "; the host removed it");
    m_registry->removeFunctionPlugin(plugin);
  }
  reportWithdrawn(activeBefore, plugins, file);
  m_pluginsOf.erase(path);
  m_fileTimes.erase(path);
  m_plugins->unloadPlugin(path);
  m_out << "[unload] " << file << ": shut down, stopped and unloaded\n";
}

// The plugin that each view has active.
std::map<HWND, KRO::FunctionPluginBase*> Host::activePlugins() {
  std::map<HWND, KRO::FunctionPluginBase*> active;
  for (const std::unique_ptr<View>& view : m_views)
    if (KRO::SubFrame* frame = m_dispatcher->getSubFrame(view->hWnd)) active[view->hWnd] = frame->getActiveFunctionPlugin();
  return active;
}

// A plugin that leaves the registry leaves every view with it (and what the
// library still holds of the file when it unloads it is taken out with a
// warning): the views whose active plugin came from the file have none now.
void Host::reportWithdrawn(const std::map<HWND, KRO::FunctionPluginBase*>& activeBefore,
                           const std::set<KRO::FunctionPluginBase*>& plugins, const std::string& file) {
  for (const std::unique_ptr<View>& view : m_views) {
    const auto before = activeBefore.find(view->hWnd);
    KRO::SubFrame* frame = m_dispatcher->getSubFrame(view->hWnd);
    if (frame == nullptr || before == activeBefore.end() || plugins.count(before->second) == 0) continue;
    if (frame->getActiveFunctionPlugin() == nullptr)
      m_out << "[view] " << view->name << ": no active function plugin, " << file << " goes\n";
  }
}

void Host::reloadChangedFiles() {
  std::vector<std::string> changed;
  for (const YAV::DynLib* lib : libraries()) {
    const auto known = m_fileTimes.find(lib->libraryName());
    std::error_code error;
    const auto time = std::filesystem::last_write_time(lib->libraryName(), error);
    if (!error && known != m_fileTimes.end() && time > known->second) changed.push_back(lib->libraryName());
  }
  for (const std::string& path : changed) {
    m_out << "[watch] " << utf8(fileName(path)) << " changed on disk: reloading it\n";
    auto listed = std::find_if(libraries().begin(), libraries().end(),
                               [&path](const YAV::DynLib* lib) { return lib->libraryName() == path; });
    if (listed == libraries().end()) continue;  // an earlier reload's entries unloaded it
    unloadLibrary(**listed);
    loadFile(path);
  }
}

// A view whose window was destroyed (WM_CLOSE, DestroyWindow) leaves the
// registry and the list, so that later commands name it as unknown.
void Host::removeDestroyedViews() {
  for (std::size_t i = 0; i < m_views.size();) {
    if (IsWindow(m_views[i]->hWnd)) {
      ++i;
      continue;
    }
    const std::unique_ptr<View> gone = std::move(m_views[i]);
    m_views.erase(m_views.begin() + static_cast<long>(i));
    m_dispatcher->removeWnd(gone->hWnd);
    m_out << "[view] " << gone->name << ": its window was destroyed; the view is removed\n";
  }
}

void Host::createView(const ViewSetup& setup) {
  for (const std::unique_ptr<View>& view : m_views)
    if (view->name == setup.name) throw BadInput{"a view named " + inQuotes(setup.name) + " exists already", "a new name"};
  WNDCLASSA viewClass{};
  viewClass.lpfnWndProc = viewProcedure;
  viewClass.hInstance = GetModuleHandleA(nullptr);
  viewClass.lpszClassName = kViewClass;
  RegisterClassA(&viewClass);  // fails harmlessly when an earlier host of the process registered it

  auto view = std::make_unique<View>();
  view->name = setup.name;
  view->hWnd = CreateWindowExA(0, kViewClass, setup.name.c_str(), kViewStyle, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (view->hWnd == nullptr) throw std::runtime_error("the window of view " + inQuotes(setup.name) + " was not made");
  view->scene = std::make_unique<YAV::SceneManager>(setup.name);
  view->camera = std::make_unique<YAV::Camera>(setup.name + " camera", view->scene.get());
  view->target = std::make_unique<YAV::RenderWindow>(view->hWnd);
  view->viewport = std::make_unique<YAV::Viewport>(view->camera.get(), view->target.get());
  if (m_dispatcher->addWnd(view->hWnd, view->viewport.get()) != 1) {
    DestroyWindow(view->hWnd);
    throw std::runtime_error("the dispatcher refused the window of view " + inQuotes(setup.name));
  }
  const HWND hWnd = view->hWnd;
  m_views.push_back(std::move(view));
  m_out << "[view] " << setup.name << ": registered, " << setup.width << " x " << setup.height << '\n';
  const WindowSize size = windowSizeFor(setup.width, setup.height);
  MoveWindow(hWnd, 0, 0, size.width, size.height, TRUE);  // its WM_SIZE makes it the active view
}

Host::View& Host::view(const std::string& name) {
  std::vector<std::string> names;
  for (const std::unique_ptr<View>& view : m_views) {
    if (view->name == name) return *view;
    names.push_back(view->name);
  }
  throw BadInput{"unknown view " + inQuotes(name), "one of the views: " + joined(names)};
}

std::string Host::viewName(HWND hWnd) const {
  for (const std::unique_ptr<View>& view : m_views)
    if (view->hWnd == hWnd) return view->name;
  return "window " + hex(reinterpret_cast<std::uintptr_t>(hWnd));
}

KRO::FunctionPluginBase& Host::plugin(const std::string& name) {
  if (KRO::FunctionPluginBase* exact = m_registry->getFunctionPlugin(name)) return *exact;
  std::vector<std::string> handles;
  auto plugins = m_registry->getFunctionPluginIterator();
  while (plugins.hasMore()) {
    KRO::FunctionPluginBase* plugin = plugins.next().second;
    if (utf8(plugin->getHandle()) == name) return *plugin;  // the script spells GBK handles in UTF-8
    handles.push_back(utf8(plugin->getHandle()));
  }
  throw BadInput{"no function plugin " + inQuotes(name), "one of the plugins: " + joined(handles)};
}

unsigned Host::itemId(KRO::FunctionPluginBase& plugin, const std::string& word) {
  std::vector<std::string> commands;
  unsigned found = 0;
  bool named = false;
  eachItem(plugin.getRootItem(), [&](KRO::FunctionItem& item) {
    if (item.getType() != KRO::FIT_ITEM) return;
    const unsigned id = item.getPosition() + 10000;
    commands.push_back(std::to_string(id) + " " + utf8(item.getName()));
    if (!named && (utf8(item.getName()) == word || item.getName() == word)) {  // UTF-8, or the GBK bytes
      found = id;
      named = true;
    }
  });
  const std::string expected = "a command id or an item name of " + inQuotes(utf8(plugin.getHandle())) + ": " +
                               joined(commands);
  if (named) return found;
  long long id = 0;
  if (!parseNumber(word, id)) throw BadInput{inQuotes(utf8(plugin.getHandle())) + " has no item " + inQuotes(word), expected};
  if (id < 0 || id > 0xFFFFFFFFll || plugin.getItemName(static_cast<unsigned>(id)).empty())
    throw BadInput{inQuotes(utf8(plugin.getHandle())) + " has no item of the command id " + word, expected};
  return static_cast<unsigned>(id);
}

void Host::send(View& view, UINT message, WPARAM wParam, LPARAM lParam) {
  SendMessageA(view.hWnd, message, wParam, lParam);
}

void Host::printMenus() {
  auto plugins = m_registry->getFunctionPluginIterator();
  std::vector<KRO::FunctionPluginBase*> all;
  while (plugins.hasMore()) all.push_back(plugins.next().second);
  for (KRO::FunctionPluginBase* plugin : all) printMenu(*plugin);  // menus are made on the way: no iterator across
}

void Host::printMenu(KRO::FunctionPluginBase& plugin) {
  HMENU menu = plugin.getHMenu();
  if (menu == nullptr) throw std::runtime_error("the menu of " + inQuotes(utf8(plugin.getHandle())) + " was not made");
  m_out << "menu of " << inQuotes(utf8(plugin.getHandle())) << ":\n";
  printMenuEntries(m_out, menu, 1);
}

// --- commands ---------------------------------------------------------------

void Host::cmdView(const Words& args) {
  if (args.size() == 2) throw BadInput{"view takes a width and a height, or neither", "\"view <name> [<width> <height>]\""};
  ViewSetup setup{args[0], 800, 600};
  if (args.size() == 3) {
    setup.width = static_cast<int>(number(args[1], "width", 1, 32767));
    setup.height = static_cast<int>(number(args[2], "height", 1, 32767));
  }
  createView(setup);
}

void Host::cmdSend(const Words& args) {
  View& target = view(args[0]);
  UINT message = 0;
  if (!messageByName(args[1], message)) {
    long long value = 0;
    if (!parseNumber(args[1], value) || value < 0 || value > 0xFFFFFFFFll)
      throw BadInput{"unknown message " + inQuotes(args[1]), "a message number or one of " + knownMessageNames()};
    message = static_cast<UINT>(value);
  }
  const WPARAM wParam = args.size() > 2 ? static_cast<WPARAM>(parameter(args[2], "wParam")) : 0;
  const LPARAM lParam = args.size() > 3 ? static_cast<LPARAM>(parameter(args[3], "lParam")) : 0;
  send(target, message, wParam, lParam);
}

void Host::cmdClick(const Words& args) {
  View& target = view(args[0]);
  const LPARAM at = MAKELPARAM(coordinate(args[1], "x"), coordinate(args[2], "y"));
  send(target, WM_LBUTTONDOWN, kLeftButton, at);
  send(target, WM_LBUTTONUP, 0, at);
}

void Host::cmdRightClick(const Words& args) {
  View& target = view(args[0]);
  const LPARAM at = MAKELPARAM(coordinate(args[1], "x"), coordinate(args[2], "y"));
  send(target, WM_RBUTTONDOWN, kRightButton, at);
  send(target, WM_RBUTTONUP, 0, at);
}

void Host::cmdDrag(const Words& args) {
  View& target = view(args[0]);
  const int x1 = coordinate(args[1], "x1");
  const int y1 = coordinate(args[2], "y1");
  const int x2 = coordinate(args[3], "x2");
  const int y2 = coordinate(args[4], "y2");
  send(target, WM_LBUTTONDOWN, kLeftButton, MAKELPARAM(x1, y1));
  send(target, WM_MOUSEMOVE, kLeftButton, MAKELPARAM((x1 + x2) / 2, (y1 + y2) / 2));
  send(target, WM_MOUSEMOVE, kLeftButton, MAKELPARAM(x2, y2));
  send(target, WM_LBUTTONUP, 0, MAKELPARAM(x2, y2));
}

void Host::cmdWheel(const Words& args) {
  View& target = view(args[0]);
  const int turn = static_cast<int>(number(args[1], "wheel turn", -32768, 32767));
  if (args.size() == 3) throw BadInput{"wheel takes both x and y, or neither", "\"wheel <view> <turn> [<x> <y>]\""};
  RECT client{};
  GetClientRect(target.hWnd, &client);
  int x = static_cast<int>(client.right / 2);
  int y = static_cast<int>(client.bottom / 2);
  if (args.size() == 4) {
    x = coordinate(args[2], "x");
    y = coordinate(args[3], "y");
  }
  send(target, WM_MOUSEWHEEL, MAKEWPARAM(0, turn), MAKELPARAM(x, y));
}

void Host::cmdResize(const Words& args) {
  View& target = view(args[0]);
  const int width = static_cast<int>(number(args[1], "width", 1, 32767));
  const int height = static_cast<int>(number(args[2], "height", 1, 32767));
  RECT frame{};
  GetWindowRect(target.hWnd, &frame);
  const WindowSize size = windowSizeFor(width, height);
  MoveWindow(target.hWnd, static_cast<int>(frame.left), static_cast<int>(frame.top), size.width, size.height, TRUE);
}

void Host::cmdMove(const Words& args) {
  View& target = view(args[0]);
  const int x = static_cast<int>(number(args[1], "x", -32768, 32767));
  const int y = static_cast<int>(number(args[2], "y", -32768, 32767));
  RECT frame{};
  GetWindowRect(target.hWnd, &frame);
  MoveWindow(target.hWnd, x, y, static_cast<int>(frame.right - frame.left), static_cast<int>(frame.bottom - frame.top),
             TRUE);
}

void Host::cmdActivate(const Words& args) { SetActiveWindow(view(args[0]).hWnd); }

void Host::cmdController(const Words& args) {
  View& target = view(args[0]);
  if (m_dispatcher->ActiveInputCls(target.hWnd, args[1]) != 1)
    throw BadInput{"no input factory makes controllers of the class " + inQuotes(args[1]),
                   "one of the classes: " + joined(KRO::InputCreator::getSingleton().getClassNameSet())};
  m_out << "[view] " << target.name << ": input controller " << args[1] << " is active\n";
}

void Host::cmdMenu(const Words& args) {
  if (args.empty())
    printMenus();
  else
    printMenu(plugin(args[0]));
}

void Host::cmdExecute(const Words& args) {
  KRO::FunctionPluginBase& target = plugin(args[0]);
  const unsigned id = itemId(target, args[1]);
  const WPARAM wParam = args.size() > 2 ? static_cast<WPARAM>(number(args[2], "wParam", 0, 0xFFFFFFFFll)) : 0;
  const long lParam = args.size() > 3 ? static_cast<long>(number(args[3], "lParam", -2147483648ll, 2147483647ll)) : 0;
  const HWND active = m_dispatcher->getActiveWnd();
  m_out << "[execute] " << inQuotes(utf8(target.getHandle())) << " command " << id << " "
        << inQuotes(utf8(target.getItemName(id))) << (active != nullptr ? " in the view " + viewName(active) : " directly, no view is active")
        << '\n';
  m_registry->executePluginFunc(target.getHandle(), id, static_cast<unsigned>(wParam), lParam);
}

void Host::cmdPlugins(const Words&) {
  std::vector<std::string> files;
  for (const YAV::DynLib* lib : libraries()) files.push_back(utf8(fileName(lib->libraryName())));
  m_out << "plug-in files (" << files.size() << "): " << joined(files) << '\n';
  m_out << "function plugins (" << m_registry->getNumFunctionPlugins() << "):\n";
  auto plugins = m_registry->getFunctionPluginIterator();
  while (plugins.hasMore()) {
    KRO::FunctionPluginBase* plugin = plugins.next().second;
    unsigned commandCount = 0;
    eachItem(plugin->getRootItem(), [&commandCount](KRO::FunctionItem& item) {
      if (item.getType() == KRO::FIT_ITEM) ++commandCount;
    });
    m_out << "  " << inQuotes(utf8(plugin->getHandle())) << ": class " << label(*plugin) << ", version "
          << (plugin->getVersion().empty() ? "(none)" : utf8(plugin->getVersion())) << ", " << commandCount
          << " commands\n";
  }
}

void Host::cmdFactories(const Words&) {
  const auto& factories = KRO::InputCreator::getSingleton().getFactoryList();
  m_out << "input factories (" << factories.size() << "):\n";
  for (const auto& entry : factories)
    m_out << "  " << utf8(entry.first) << ": type " << inQuotes(utf8(entry.second->getType())) << ", class "
          << utf8(entry.second->getClassName()) << '\n';
}

void Host::cmdStates(const Words& args) {
  View& target = view(args[0]);
  KRO::SubFrame* frame = m_dispatcher->getSubFrame(target.hWnd);
  const auto pluginLabel = [this, frame](KRO::FunctionPluginBase* plugin) -> std::string {
    if (plugin == nullptr) return "none";
    auto plugins = m_registry->getFunctionPluginIterator();
    while (plugins.hasMore())
      if (plugins.next().second == plugin) return inQuotes(utf8(plugin->getHandle()));
    if (plugin == frame->getActiveFunctionPlugin()) return inQuotes(utf8(plugin->getHandle()));
    return "(not registered)";
  };
  std::vector<unsigned long> ids;
  frame->getAllState(ids);
  m_out << "frame states of " << target.name << " (" << ids.size() << ", current " << hex(frame->getFrameState())
        << "):\n";
  for (unsigned long id : ids) {
    const KRO::_KRO_FRAME_STATE_INFO* info = frame->getFrameStateInfo(id);
    m_out << (id == frame->getFrameState() ? "  * " : "    ") << hex(id) << ' ' << inQuotes(utf8(info->stateName));
    if (info->plugin != nullptr) {
      m_out << ": plugin " << pluginLabel(info->plugin) << ", item " << info->itemId;
      if (info->itemId != KRO::FRAME_STATE_NO_ITEM && pluginLabel(info->plugin).front() == '"')
        m_out << ' ' << inQuotes(utf8(info->plugin->getItemName(info->itemId)));
      m_out << ", numbers " << info->wParam << ' ' << info->lParam;
    }
    m_out << '\n';
  }
  m_out << "  active function plugin: " << pluginLabel(frame->getActiveFunctionPlugin())
        << "; saved edit state: " << (frame->topEditStateInfo() != nullptr ? "one" : "none") << '\n';
}

void Host::cmdViews(const Words&) {
  const HWND active = m_dispatcher->getActiveWnd();
  m_out << "views (" << m_views.size() << "):\n";
  for (const std::unique_ptr<View>& view : m_views) {
    KRO::SubFrame* frame = m_dispatcher->getSubFrame(view->hWnd);
    RECT client{};
    GetClientRect(view->hWnd, &client);
    std::vector<std::string> controllers;
    for (const auto& entry : FrameFields::controllers(*frame))
      controllers.push_back(utf8(entry.first) + (entry.second == frame->GetActiveInput() ? " (active)" : ""));
    std::vector<std::string> components;
    for (KRO::CUIBase* ui : FrameFields::components(*frame))
      if (ui != nullptr) components.push_back(label(*ui));  // an empty slot: a component that left
    m_out << (view->hWnd == active ? "  * " : "    ") << view->name << ' ' << client.right << " x " << client.bottom
          << ", camera heading " << degrees(view->camera->getYaw().valueRadians()) << "; input controllers: "
          << joined(controllers) << "; UI components: " << joined(components) << '\n';
  }
}

void Host::cmdLoad(const Words& args) {
  std::error_code error;
  if (std::filesystem::is_regular_file(args[0], error)) {
    m_out << "[load] the plug-in file " << args[0] << '\n';
    loadFile(args[0]);
  } else if (!loadDirectory(args[0])) {
    throw BadInput{"no plug-in directory " + inQuotes(args[0]), "a directory holding .rpk plug-in files"};
  }
}

void Host::cmdUnload(const Words& args) { unloadLibrary(library(args[0])); }

void Host::cmdReload(const Words& args) {
  const std::string path = library(args[0]).libraryName();
  unloadLibrary(library(path));
  loadFile(path);
}

void Host::cmdExpect(const Words& args) {
  std::string text = args.empty() ? std::string() : args[0];
  // Takes the next blank-separated word off `text` when it is `wanted`.
  const auto take = [&text](const auto& wanted) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    const std::string word = text.substr(start, end - start);
    if (!wanted(word)) return std::string();
    text.erase(0, end);
    return word;
  };
  const bool none = !take([](const std::string& word) { return word == "no"; }).empty();
  const std::string kind = take([](const std::string& word) { return lineKinds().count(word) != 0; });
  const std::string tag = kind.empty() ? std::string() : lineKinds().at(kind);
  const std::size_t start = text.find_first_not_of(" \t\r");
  text = start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  if (tag.empty() && text.empty()) throw BadInput{"expect without a text", "\"expect [no] [<kind>] <text>\""};

  const std::string what = (tag.empty() ? std::string("line") : tag.substr(0, tag.size() - 1) + " line") +
                           (text.empty() ? "" : " containing " + inQuotes(text));
  const std::string since = m_commandLine > 0 ? "the output of line " + std::to_string(m_commandLine) : "the start-up output";
  for (const std::string& line : m_sink.lines()) {
    if (line.rfind(tag, 0) != 0 || line.find(text) == std::string::npos) continue;
    if (none) throw BadInput{"expect failed: " + since + " has a " + what + ": " + inQuotes(line), ""};
    return;
  }
  if (!none) throw BadInput{"expect failed: " + since + " has no " + what, ""};
}

void Host::cmdHelp(const Words&) { m_out << "commands:\n" << commandSummary(); }

void Host::cmdQuit(const Words&) { m_quit = true; }

}  // namespace KROHost
