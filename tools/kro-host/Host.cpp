#include "Host.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "Keys.h"
#include "LibraryPeek.h"
#include "LoaderRule.h"
#include "PluginCopies.h"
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
constexpr char kFailedSuffix[] = "\xCA\xA7\xB0\xDC!";                 // 失败!
constexpr char kWarning[] = "Warning: ";
// The kinds of line that expect can name: the word and the line's tag.
const std::map<std::string, std::string>& lineKinds() {
  static const std::map<std::string, std::string> kinds = {
      {"box", "[box] "}, {"bus", "[bus] "},   {"execute", "[execute] "}, {"host", "[host] "}, {"load", "[load] "},
      {"log", "[log] "}, {"road", "[road] "}, {"unload", "[unload] "},   {"view", "[view] "}, {"watch", "[watch] "},
  };
  return kinds;
}

/// A command line that cannot run: what is wrong, and what would have done.
struct BadInput {
  std::string problem;
  std::string expected;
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

// Whether the manager's directory search ("*.rpk", in any case on Windows)
// lists the name; its own rule then takes or skips it.
bool endsInRpk(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".rpk";
}

// The library stops an exception that leaves plug-in code and logs it as
// "<what> of <whose> threw: <text>" (or "threw a framework exception", "threw
// an exception of unknown type").
bool isStoppedException(const std::string& message) {
  for (const char* end : {" threw a framework exception", " threw an exception of unknown type"}) {
    const std::string tail = end;
    if (message.size() > tail.size() && message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return message.find(" threw: ") != std::string::npos;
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
      {"view", "<name> [<width> <height>]", "make and register another view (default 800 x 600)", 1, 3, &Host::cmdView},
      {"send", "<view> <message> [<wParam> [<lParam>]]",
       "send a window message, by its WM_ name or number; a parameter is a number, x,y or a VK_ name", 2, 4,
       &Host::cmdSend},
      {"key", "<view> <VK_name|code> [up]", "a key pressed (WM_KEYDOWN), or with up released (WM_KEYUP)", 2, 3,
       &Host::cmdKey},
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
      {"load", "[--anyway] <directory>|<file>",
       "load the plug-ins of a directory, or one plug-in file (--anyway: one that a directory load would skip)", 1, 2,
       &Host::cmdLoad},
      {"unload", "<plug-in file>", "shut down, stop and unload a loaded plug-in; the views stay", 1, 1,
       &Host::cmdUnload},
      {"reload", "<plug-in file>",
       "unload a plug-in and load its file again (an unloaded one: load it); the views stay", 1, 1, &Host::cmdReload},
      {"watch", "", "reload now every loaded plug-in file that changed on disk, as --watch does before each command", 0,
       0, &Host::cmdWatch},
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

std::vector<std::string> Host::commandNames() {
  std::vector<std::string> names;
  for (const Command& command : commands()) names.push_back(command.name);
  return names;
}

std::vector<std::string> Host::viewNames() const {
  std::vector<std::string> names;
  for (const std::unique_ptr<View>& view : m_views) names.push_back(view->name);
  return names;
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
    m_out << "[box] " << utf8(caption) << ": " << utf8(m_copies.restored(text)) << '\n';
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
  // Every shutdown entry first, last loaded first, as the manager's own
  // shutdown does; then what a plug-in left registered is warned about and
  // taken back as at an unload, before the manager stops and unloads.
  m_plugins->shutdownPlugins();
  syncFiles();
  for (const auto& entry : m_keyOfLibrary) takeBackLeftovers(entry.second, m_files.at(entry.second).plugins);
  m_plugins.reset();
  m_files.clear();
  m_keyOfLibrary.clear();
  m_keyOfNode.clear();
  m_keysByName.clear();
  m_knownPlugins.clear();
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
    ++m_failedLines;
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
    if (m_watch) {
      try {
        reloadChangedFiles();
      } catch (const std::exception& failure) {
        fail(std::string("--watch failed: ") + utf8(failure.what()), "");
      }
    }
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
  count(m_failedLines, "command line failed", "command lines failed");
  count(m_entryExceptions, "exception left an entry point", "exceptions left entry points");
  count(m_handlerExceptions, "exception left a handler or a command of a plug-in",
        "exceptions left handlers or commands of plug-ins");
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
    const auto pending = m_pendingCopies.find(path);
    m_out << "[bus] MSG_PLUGIN_LOADED #" << lParam << ": "
          << utf8(pending != m_pendingCopies.end() ? m_files[pending->second].shown : shownPath(path)) << '\n';
    endLoadStep(path);
  } else if (name == KRO::MSG_FUNCTION_PLUGIN_ADDED && wParam != 0) {
    const std::string& handle = *reinterpret_cast<const std::string*>(wParam);
    m_step.announced.push_back(handle);
    m_out << "[bus] MSG_FUNCTION_PLUGIN_ADDED: " << inQuotes(utf8(handle)) << '\n';
  } else {
    m_out << "[bus] " << inQuotes(utf8(name)) << ' ' << hex(wParam) << ' '
          << hex(static_cast<unsigned long long>(lParam)) << '\n';
  }
  return 1;
}

void Host::messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel, bool) {
  m_out << "[log] " << utf8(m_copies.restored(message)) << '\n';
  if (message.rfind(kWarning, 0) == 0) ++m_warnings;
  // The manager logs an exception that left an entry with the entry's name
  // first ("dllStartPlugin of <path> threw: ..."); every other one left a
  // handler ("_OnMessage of UI component HudPanel threw: ...") or a command.
  if (isStoppedException(message)) {
    bool entryPoint = false;
    for (const char* entry : {kStartEntry, kShutdownEntry, kStopEntry}) {
      if (message.rfind(std::string(entry) + " of ", 0) != 0) continue;
      entryPoint = true;
      if (entry == kStartEntry) m_step.startThrew = true;
    }
    ++(entryPoint ? m_entryExceptions : m_handlerExceptions);
  }
  if (message.rfind(kInitialisePrefix, 0) == 0 && message.size() > sizeof kFailedSuffix &&
      message.compare(message.size() - (sizeof kFailedSuffix - 1), std::string::npos, kFailedSuffix) == 0)
    m_step.startMissing = true;
}

void Host::onRoadStep(const KRO::ViewRoadStep& step, void* host) { static_cast<Host*>(host)->printStep(step); }

void Host::printStep(const KRO::ViewRoadStep& step) {
  m_out << "[road] " << viewName(step.hWnd) << ' ' << messageName(step.message) << ' '
        << describeParameters(step.message, step.wParam, step.lParam, m_showAddresses) << ": ";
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
    case KRO::ViewRoadStage::WindowProcedure: m_out << "window procedure -> " << result; break;
    case KRO::ViewRoadStage::Swallowed: m_out << "swallowed, the window procedure does not get it"; break;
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
    default: break;
  }
  return "(deleted)";
}

// --- views, plugins and items -----------------------------------------------

bool Host::loadDirectory(const std::string& dir) {
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) return false;
  m_out << "[load] the plug-ins of " << utf8(shownPath(dir)) << KROPlatform::kPathSeparator << '\n';
  syncFiles();
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (endsInRpk(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> fresh;
  for (const std::string& name : names) {
    if (const PluginFile* loaded = loadedAs((std::filesystem::path(dir) / name).string())) {
      m_out << "[load] " << utf8(name) << " refused: it is loaded already, as " << utf8(loaded->shown)
            << "; nothing of it runs again\n";
      continue;
    }
    fresh.push_back(name);
  }
  loadCopies(dir, fresh, true);
  return true;
}

bool Host::loadFile(const std::string& path) {
  const std::filesystem::path file(path);
  return loadCopies(file.has_parent_path() ? file.parent_path().string() : std::string(), {file.filename().string()},
                    false);
}

// The manager loads a private copy of each file (see PluginCopies.h), as its
// directory load when `wholeDirectory` is set: the names found in the copy's
// directory, LoginFace.rpk first, with the bus messages of that load. Lines
// name the user's files. True when every file loaded.
bool Host::loadCopies(const std::string& dir, const std::vector<std::string>& names, bool wholeDirectory) {
  std::vector<PrivateCopies::Copied> copied;
  const std::string copyDir = m_copies.copy(dir, names, copied);
  const std::string libraryDir = copyDir + KROPlatform::kPathSeparator;
  std::vector<std::string> libraries;
  bool ok = true;
  for (const PrivateCopies::Copied& copy : copied) {
    const std::string given = dir.empty() ? copy.name : (std::filesystem::path(dir) / copy.name).string();
    const std::string key = fileKey(given);
    PluginFile& file = m_files[key];
    if (file.given.empty()) m_keysByName.emplace(copy.name, key);
    file.given = given;
    file.shown = shownPath(given);
    file.stamp = copy.stamp;
    file.watched = true;
    file.copyDirectory = copyDir;
    if (!copy.ok) {
      ++m_failedLoads;
      ok = false;
      m_out << "[load] " << utf8(copy.name) << " failed to load: kro-host could not read the file to copy it\n";
      continue;
    }
    // The manager's directory load puts its own separator after the directory's.
    const std::string library =
        wholeDirectory ? libraryDir + KROPlatform::kPathSeparator + copy.name : libraryDir + copy.name;
    m_pendingCopies[library] = key;
    libraries.push_back(library);
  }
#ifdef _WIN32
  // The libraries shipped beside the plug-in are linked beside its copy; where
  // a link could not be made the system finds them in the original directory.
  std::error_code error;
  const std::string original = std::filesystem::absolute(dir.empty() ? "." : dir, error).string();
  SetDllDirectoryA(original.c_str());
#endif
  if (wholeDirectory) {
    m_loadingDirectory = libraryDir;
    beginLoadStep(true);  // each bus message of the load ends one step and begins the next
    m_plugins->loadPlugins(libraryDir);
    m_loadingDirectory.clear();
  } else if (!libraries.empty()) {
    beginLoadStep(true);
    m_plugins->loadPlugin(libraries.front());
    endLoadStep(libraries.front());
  }
#ifdef _WIN32
  SetDllDirectoryA(nullptr);
#endif
  // A copy the manager did not load (or did not reach) leaves no trace. A
  // file that the directory search skipped by its name is no plug-in of the
  // directory: it is not watched, nor known to reload.
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    const auto pending = m_pendingCopies.find(libraries[i]);
    if (pending == m_pendingCopies.end()) continue;
    const std::string key = pending->second;
    m_pendingCopies.erase(pending);
    if (m_files[key].library == libraries[i]) continue;
    m_copies.release(copyDir);
    ok = false;
    const std::string name = fileName(libraries[i]);
    if (!wholeDirectory || loaderSkipReason(name).empty()) continue;
    m_files.erase(key);
    const auto range = m_keysByName.equal_range(name);
    for (auto entry = range.first; entry != range.second; ++entry)
      if (entry->second == key) {
        m_keysByName.erase(entry);
        break;
      }
  }
  return ok;
}

const std::vector<YAV::DynLib*>& Host::libraries() const { return ManagerFields::libraries(*m_plugins); }

std::set<KRO::FunctionPluginBase*> Host::registeredPlugins() {
  std::set<KRO::FunctionPluginBase*> plugins;
  auto entries = m_registry->getFunctionPluginIterator();
  while (entries.hasMore()) plugins.insert(entries.next().second);
  return plugins;
}

// A step costs the same whatever the number of files loaded: the steps of a
// directory load follow one another without a look at the whole registry.
void Host::beginLoadStep(bool resync) {
  if (resync) {
    syncFiles();
    m_knownPlugins = registeredPlugins();
  }
  m_step = LoadStep{};
  m_step.listed = libraries().size();
  m_step.plugins = m_registry->getNumFunctionPlugins();
  m_step.began = std::chrono::steady_clock::now();
}

void Host::endLoadStep(const std::string& path) {
  const std::string took = milliseconds(std::chrono::steady_clock::now() - m_step.began);
  const auto pending = m_pendingCopies.find(path);
  const std::string key = pending != m_pendingCopies.end() ? pending->second : fileKey(path);
  PluginFile& file = m_files[key];
  if (file.given.empty()) {  // a file that plug-in code had the manager load
    file.given = path;
    file.shown = shownPath(path);
    m_keysByName.emplace(fileName(file.shown), key);
  }
  const std::string name = utf8(fileName(file.shown));
  const std::vector<YAV::DynLib*>& listed = libraries();
  YAV::DynLib* added = nullptr;
  if (listed.size() > m_step.listed && listed.back()->libraryName() == path) {
    added = listed.back();
  } else if (listed.size() != m_step.listed) {  // an entry loaded or unloaded others meanwhile
    for (YAV::DynLib* lib : listed)
      if (lib->libraryName() == path) added = lib;
  }
  if (added != nullptr) {
    file.library = path;
    file.lib = added;
    m_keyOfLibrary[path] = key;
    if (file.stamp.node != 0) m_keyOfNode[file.stamp.node] = key;
    file.plugins.clear();
    if (m_registry->getNumFunctionPlugins() == m_step.plugins + m_step.announced.size()) {
      for (const std::string& handle : m_step.announced)
        if (KRO::FunctionPluginBase* plugin = m_registry->getFunctionPlugin(handle)) file.plugins.insert(plugin);
      m_knownPlugins.insert(file.plugins.begin(), file.plugins.end());
    } else {  // registered without a bus message, or others went: the registry tells
      const std::set<KRO::FunctionPluginBase*> now = registeredPlugins();
      for (KRO::FunctionPluginBase* plugin : now)
        if (m_knownPlugins.count(plugin) == 0) file.plugins.insert(plugin);
      m_knownPlugins = now;
    }
    if (m_step.startMissing) {
      ++m_failedLoads;
      m_out << "[load] " << name << " loaded in " << took << ", but not started: it has no " << kStartEntry << '\n';
    } else if (m_step.startThrew) {
      ++m_failedLoads;
      m_out << "[load] " << name << " loaded in " << took << ", but its " << kStartEntry << " threw\n";
    } else {
      m_out << "[load] " << name << " loaded and started in " << took << '\n';
    }
  } else {
    ++m_failedLoads;
    file.library.clear();
    file.lib = nullptr;
    m_out << "[load] " << name << " failed to load, in " << took << " (the [box] and [log] lines say why)\n";
  }
  beginLoadStep(false);
}

// Plug-in code may unload libraries through the manager: a record whose copy
// is no longer listed is then marked unloaded. Looked at whenever the number
// of listed libraries differs from the host's records.
void Host::syncFiles() {
  if (m_plugins == nullptr || m_keyOfLibrary.size() == libraries().size()) return;
  const std::set<const YAV::DynLib*> listed(libraries().begin(), libraries().end());
  for (auto entry = m_keyOfLibrary.begin(); entry != m_keyOfLibrary.end();) {
    PluginFile& file = m_files[entry->second];
    if (file.library == entry->first && listed.count(file.lib) != 0) {
      ++entry;
      continue;
    }
    if (file.library == entry->first) {
      file.library.clear();
      file.lib = nullptr;
      m_copies.release(file.copyDirectory);
      m_keyOfNode.erase(file.stamp.node);
    }
    entry = m_keyOfLibrary.erase(entry);
  }
}

// The loaded file that `path` names: by any spelling of its path, or by its
// node as another link to the same file, which the system would map as the
// same module.
const Host::PluginFile* Host::loadedAs(const std::string& path) {
  if (const PluginFile* file = loadedFile(fileKey(path))) return file;
  const FileStamp stamp = stampOf(path);
  const auto same = m_keyOfNode.find(stamp.node);
  return stamp.node != 0 && same != m_keyOfNode.end() ? loadedFile(same->second) : nullptr;
}

Host::PluginFile* Host::loadedFile(const std::string& key) {
  const auto found = m_files.find(key);
  return found != m_files.end() && !found->second.library.empty() ? &found->second : nullptr;
}

// The key of the file that `word` names: by its path, as any spelling of the
// same file, or by its file name alone when one file has it; with
// `loadedOnly`, only among the files loaded now.
std::string Host::keyOf(const std::string& word, bool loadedOnly) {
  syncFiles();
  const std::string key = fileKey(word);
  const auto found = m_files.find(key);
  if (found != m_files.end() && (!loadedOnly || !found->second.library.empty())) return key;
  std::vector<std::string> named;
  const auto range = m_keysByName.equal_range(word);
  for (auto entry = range.first; entry != range.second; ++entry)
    if (!loadedOnly || loadedFile(entry->second) != nullptr) named.push_back(entry->second);
  if (named.size() == 1) return named.front();
  if (named.size() > 1) throw BadInput{"more than one plug-in file is called " + inQuotes(word), "the file's path"};
  std::vector<std::string> files;
  if (loadedOnly) {
    for (const YAV::DynLib* lib : libraries()) {
      const auto known = m_keyOfLibrary.find(lib->libraryName());
      if (known != m_keyOfLibrary.end()) files.push_back(utf8(fileName(m_files[known->second].shown)));
    }
  } else {
    for (const auto& entry : m_files) files.push_back(utf8(fileName(entry.second.shown)));
  }
  throw BadInput{std::string(loadedOnly ? "no loaded plug-in file " : "no plug-in file ") + inQuotes(word),
                 std::string(loadedOnly ? "one of the loaded plug-in files: " : "a plug-in file's path, or one of ") +
                     joined(files)};
}

// The manager's unloadPlugin() calls only the stop entry; a host that keeps
// its views gives the library its shutdown entry first, as the manager's own
// shutdown does, so that the plug-in takes back what the views hold.
void Host::unloadLibrary(const std::string& key) {
  PluginFile& file = m_files.at(key);
  const std::string path = file.library;
  const std::string name = utf8(fileName(file.shown));
  const std::set<KRO::FunctionPluginBase*> plugins = file.plugins;
  const std::map<HWND, KRO::FunctionPluginBase*> activeBefore = activePlugins();
  const std::size_t countBefore = m_registry->getNumFunctionPlugins();
  if (auto entry = reinterpret_cast<void (*)()>(file.lib->getFunction(kShutdownEntry))) {
    try {
      entry();
    } catch (const std::exception& failure) {
      ++m_entryExceptions;
      m_out << "[host] " << kShutdownEntry << " of " << utf8(file.shown) << " threw: " << utf8(failure.what()) << '\n';
    } catch (...) {
      ++m_entryExceptions;
      m_out << "[host] " << kShutdownEntry << " of " << utf8(file.shown) << " threw an exception of unknown type\n";
    }
  }
  // Each of the file's plugins gone, and no other: the registry need not be walked.
  if (m_registry->getNumFunctionPlugins() + plugins.size() != countBefore) takeBackLeftovers(key, plugins);
  reportWithdrawn(activeBefore, plugins, name);
  for (KRO::FunctionPluginBase* plugin : plugins) m_knownPlugins.erase(plugin);
  // What the shutdown entry did may have reached this record: looked up anew.
  PluginFile& after = m_files.at(key);
  after.plugins.clear();
  if (!after.library.empty()) {
    m_plugins->unloadPlugin(path);
    m_keyOfLibrary.erase(path);
    m_keyOfNode.erase(after.stamp.node);
    after.library.clear();
    after.lib = nullptr;
    m_copies.release(after.copyDirectory);
  }
  m_out << "[unload] " << name << ": shut down, stopped and unloaded\n";
}

// The function plugins of the file `key` that are still registered after its
// shutdown entry: each is removed with a warning, at an unload as at the
// host's shutdown.
void Host::takeBackLeftovers(const std::string& key, const std::set<KRO::FunctionPluginBase*>& plugins) {
  const std::set<KRO::FunctionPluginBase*> registered = registeredPlugins();
  const std::string name = utf8(fileName(m_files.at(key).shown));
  for (KRO::FunctionPluginBase* plugin : plugins) {
    if (registered.count(plugin) == 0) continue;
    warn(name + " left its function plugin " + inQuotes(utf8(plugin->getHandle())) + " registered after " +
         kShutdownEntry + "; the host removed it");
    m_registry->removeFunctionPlugin(plugin);
  }
}

// The plugin that each view has active.
std::map<HWND, KRO::FunctionPluginBase*> Host::activePlugins() {
  std::map<HWND, KRO::FunctionPluginBase*> active;
  for (const std::unique_ptr<View>& view : m_views)
    if (KRO::SubFrame* frame = m_dispatcher->getSubFrame(view->hWnd))
      active[view->hWnd] = frame->getActiveFunctionPlugin();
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

// A file whose reload failed stays watched: the next build that loads is
// picked up.
void Host::reloadChangedFiles() {
  syncFiles();
  std::vector<std::string> changed;
  for (auto& entry : m_files)
    if (entry.second.watched && changedSince(entry.second.stamp, entry.second.given)) changed.push_back(entry.first);
  for (const std::string& key : changed) {
    const auto found = m_files.find(key);
    if (found == m_files.end()) continue;
    const std::string name = utf8(fileName(found->second.shown));
    const std::string given = found->second.given;
    m_out << "[watch] " << name << " changed on disk: reloading it\n";
    if (!found->second.library.empty()) unloadLibrary(key);
    if (loadFile(given))
      m_out << "[watch] " << name << " reloaded\n";
    else
      m_out << "[watch] " << name << ": the reload failed; kro-host watches it still and loads the next build\n";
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
    if (view->name == setup.name)
      throw BadInput{"a view named " + inQuotes(setup.name) + " exists already", "a new name"};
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
  // The sub-frame is named after its view, as the application names its
  // frames: the library's warnings say which view holds a leftover.
  if (KRO::SubFrame* frame = m_dispatcher->getSubFrame(view->hWnd)) frame->setName(setup.name);
  const HWND hWnd = view->hWnd;
  m_views.push_back(std::move(view));
  m_out << "[view] " << setup.name << ": registered, " << setup.width << " x " << setup.height << '\n';
  const WindowSize size = windowSizeFor(setup.width, setup.height);
  MoveWindow(hWnd, 0, 0, size.width, size.height, TRUE);  // its WM_SIZE makes it the active view
  reportSize(setup.name, hWnd, setup.width, setup.height);
}

// The system limits a window to what the screen can show (its tracking
// size): a view asked for larger gets less, and says so.
void Host::reportSize(const std::string& name, HWND hWnd, int width, int height) {
  RECT client{};
  GetClientRect(hWnd, &client);
  if (client.right == width && client.bottom == height) return;
  m_out << "[view] " << name << ": the window cannot take " << width << " x " << height
        << " on this screen; its client area is " << client.right << " x " << client.bottom << '\n';
}

// The point (x, y) of the view's client area; a point outside it is refused.
POINT Host::pointIn(View& view, const std::string& x, const std::string& y, const char* xName, const char* yName) {
  POINT point{coordinate(x, xName), coordinate(y, yName)};
  RECT client{};
  GetClientRect(view.hWnd, &client);
  if (point.x >= client.right || point.y >= client.bottom)
    throw BadInput{"(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ") is outside the client area of " +
                       view.name + ", " + std::to_string(client.right) + " x " + std::to_string(client.bottom),
                   std::string(xName) + " from 0 to " + std::to_string(client.right - 1) + " and " + yName +
                       " from 0 to " + std::to_string(client.bottom - 1)};
  return point;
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
  const std::string expected =
      "a command id or an item name of " + inQuotes(utf8(plugin.getHandle())) + ": " + joined(commands);
  if (named) return found;
  long long id = 0;
  if (!parseNumber(word, id))
    throw BadInput{inQuotes(utf8(plugin.getHandle())) + " has no item " + inQuotes(word), expected};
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
  if (args.size() == 2)
    throw BadInput{"view takes a width and a height, or neither", "\"view <name> [<width> <height>]\""};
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
  unsigned key = 0;
  WPARAM wParam = 0;
  if (args.size() > 2 && args[2].rfind("VK_", 0) == 0) {
    if (!virtualKey(args[2], key))
      throw BadInput{"unknown virtual key " + inQuotes(args[2]), "one of " + knownKeyNames()};
    wParam = key;
  } else if (args.size() > 2) {
    wParam = static_cast<WPARAM>(parameter(args[2], "wParam"));
  }
  const LPARAM lParam = args.size() > 3 ? static_cast<LPARAM>(parameter(args[3], "lParam")) : 0;
  send(target, message, wParam, lParam);
}

void Host::cmdKey(const Words& args) {
  View& target = view(args[0]);
  unsigned key = 0;
  if (!virtualKey(args[1], key))
    throw BadInput{"unknown virtual key " + inQuotes(args[1]), "a key code from 0 to 255 or one of " + knownKeyNames()};
  if (args.size() == 3 && args[2] != "up") throw BadInput{inQuotes(args[2]) + " after the key", "\"up\", or nothing"};
  // lParam as the system gives it: a repeat count of 1; a release also has
  // the previous-state and transition bits set.
  if (args.size() == 3)
    send(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  else
    send(target, WM_KEYDOWN, key, 1);
}

void Host::cmdClick(const Words& args) {
  View& target = view(args[0]);
  const POINT point = pointIn(target, args[1], args[2], "x", "y");
  const LPARAM at = MAKELPARAM(point.x, point.y);
  send(target, WM_LBUTTONDOWN, kLeftButton, at);
  send(target, WM_LBUTTONUP, 0, at);
}

void Host::cmdRightClick(const Words& args) {
  View& target = view(args[0]);
  const POINT point = pointIn(target, args[1], args[2], "x", "y");
  const LPARAM at = MAKELPARAM(point.x, point.y);
  send(target, WM_RBUTTONDOWN, kRightButton, at);
  send(target, WM_RBUTTONUP, 0, at);
}

void Host::cmdDrag(const Words& args) {
  View& target = view(args[0]);
  const POINT from = pointIn(target, args[1], args[2], "x1", "y1");
  const POINT to = pointIn(target, args[3], args[4], "x2", "y2");
  const int x1 = static_cast<int>(from.x);
  const int y1 = static_cast<int>(from.y);
  const int x2 = static_cast<int>(to.x);
  const int y2 = static_cast<int>(to.y);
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
    const POINT point = pointIn(target, args[2], args[3], "x", "y");
    x = static_cast<int>(point.x);
    y = static_cast<int>(point.y);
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
  if (IsWindow(target.hWnd)) reportSize(target.name, target.hWnd, width, height);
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
        << inQuotes(utf8(target.getItemName(id)))
        << (active != nullptr ? " in the view " + viewName(active) : " directly, no view is active") << '\n';
  m_registry->executePluginFunc(target.getHandle(), id, static_cast<unsigned>(wParam), lParam);
}

void Host::cmdPlugins(const Words&) {
  syncFiles();
  std::vector<std::string> files;
  for (const YAV::DynLib* lib : libraries()) {
    const auto known = m_keyOfLibrary.find(lib->libraryName());
    files.push_back(utf8(fileName(known != m_keyOfLibrary.end() ? m_files[known->second].shown : lib->libraryName())));
  }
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
          << ", camera heading " << degrees(view->camera->getYaw().valueRadians())
          << "; input controllers: " << joined(controllers) << "; UI components: " << joined(components) << '\n';
  }
}

void Host::cmdLoad(const Words& args) {
  const bool anyway = args.size() == 2 && args[0] == "--anyway";
  if (args.size() == 2 && !anyway) throw BadInput{inQuotes(args[0]) + " before the path", "\"load [--anyway] <path>\""};
  const std::string& path = args.back();
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string skipped = loaderSkipReason(name);
    if (!skipped.empty() && !anyway)
      throw BadInput{"the plug-in manager's directory load skips " + inQuotes(name) + ": " + skipped,
                     "a file named <base without dots>.rpk, or \"load --anyway " + path + "\" to load it all the same"};
    syncFiles();
    if (const PluginFile* loaded = loadedAs(path)) {
      m_out << "[load] " << utf8(name) << " refused: it is loaded already, as " << utf8(loaded->shown)
            << "; nothing of it runs again\n";
      return;
    }
    m_out << "[load] the plug-in file " << utf8(shownPath(path)) << '\n';
    if (!skipped.empty())
      m_out << "[load] " << utf8(name) << ": a directory load would skip it (" << skipped << "); loaded as asked\n";
    loadFile(path);
  } else if (!loadDirectory(path)) {
    throw BadInput{"no plug-in directory " + inQuotes(path), "a directory holding .rpk plug-in files"};
  }
}

void Host::cmdUnload(const Words& args) {
  const std::string key = keyOf(args[0], true);
  m_files.at(key).watched = false;
  unloadLibrary(key);
}

// A file that is not loaded (unloaded, or its last load failed) is loaded.
void Host::cmdReload(const Words& args) {
  std::string key;
  try {
    key = keyOf(args[0], false);
  } catch (const BadInput&) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(args[0], error)) throw;
    cmdLoad(args);
    return;
  }
  const std::string given = m_files.at(key).given;
  if (!m_files.at(key).library.empty()) unloadLibrary(key);
  loadFile(given);
}

void Host::cmdWatch(const Words&) { reloadChangedFiles(); }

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
  const std::string since =
      m_commandLine > 0 ? "the output of line " + std::to_string(m_commandLine) : "the start-up output";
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
