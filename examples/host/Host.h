#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <KROPluginBase7.h>

namespace KROHost {

/// A view to make: its name and its client size in pixels.
struct ViewSetup {
  std::string name;
  int width;
  int height;
};

/// A headless host of the framework library, as the GIS application is one:
/// it creates the scene engine's root and the library's singletons, a
/// PluginManager and stand-in 3D view windows (each with a camera, a render
/// window and a viewport), and runs commands against them. What the library
/// and the plug-ins do shows on `out`, one line per event: the bus messages
/// ("[bus]"), the time each plug-in file took to load and start ("[load]"),
/// the log ("[log]"), message boxes ("[box]"), the views ("[view]") and
/// every stage of each window message's road through a view ("[road]").
/// Texts that users see arrive as GBK and are shown as UTF-8.
///
/// Errors in commands go to `err`, one line each: "<source>:<line>: error:
/// <what is wrong>; expected <what would do>".
class Host : public TOVRAL_KRO_KERNEL::CMessageListenerBase, public TOVRAL_KRO_KERNEL::LogListener {
public:
  Host(std::ostream& out, std::ostream& err);
  /// shutdown(), if it has not run.
  ~Host() override;

  Host(const Host&) = delete;  // installs itself as the process's trace, log and message-box listener
  Host& operator=(const Host&) = delete;

  /// Brings the host up in the order of the GIS application: engine root and
  /// singletons, the road trace and listeners, the PluginManager, the
  /// plug-ins of `pluginDir` (with or without its trailing separator), then
  /// the views, each sized once so that the library makes it active. False,
  /// after an error line, when `pluginDir` is not a directory: the host is up
  /// all the same, without plug-ins.
  bool start(const std::string& pluginDir, const std::vector<ViewSetup>& views);

  /// Runs one command line (blank and comment lines do nothing). False after
  /// one error line naming `source` and `lineNumber`, when the line does not
  /// parse, names an unknown command, view, plugin, item, message or
  /// controller class, or when the command fails; the host stays usable.
  bool runLine(const std::string& line, const std::string& source, int lineNumber);
  /// True once a "quit" command ran.
  bool quitRequested() const { return m_quit; }

  /// The popup menu of every registered function plugin, as the library
  /// generated it: an indented tree with the command ids.
  void printMenus();

  /// Shuts down in the host's order: the PluginManager (every plug-in shuts
  /// down, stops and is unloaded, taking back its objects), then the views,
  /// then the singletons and the engine root; the listeners go last. A second
  /// call does nothing.
  void shutdown();

  using TOVRAL_KRO_KERNEL::CMessageListenerBase::OnNotifyMessage;
  long OnNotifyMessage(long msgId, WPARAM wParam, LPARAM lParam) override;
  long OnNotifyMessage(const char* msgName, WPARAM wParam, LPARAM lParam) override;
  void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) override;

  /// The names of the commands and their arguments, one per line.
  static std::string commandSummary();

private:
  struct View;
  struct Command;
  using Words = std::vector<std::string>;

  static const std::vector<Command>& commands();
  static void onRoadStep(const KRO::ViewRoadStep& step, void* host);
  void printStep(const KRO::ViewRoadStep& step);
  std::string handlerLabel(const KRO::ViewRoadStep& step);

  bool loadDirectory(std::string dir);
  void createView(const ViewSetup& setup);
  View& view(const std::string& name);
  std::string viewName(HWND hWnd) const;
  KRO::FunctionPluginBase& plugin(const std::string& name);
  unsigned itemId(KRO::FunctionPluginBase& plugin, const std::string& word);
  void printMenu(KRO::FunctionPluginBase& plugin);
  void send(View& view, UINT message, WPARAM wParam, LPARAM lParam);

  void cmdView(const Words& args);
  void cmdSend(const Words& args);
  void cmdClick(const Words& args);
  void cmdRightClick(const Words& args);
  void cmdDrag(const Words& args);
  void cmdWheel(const Words& args);
  void cmdResize(const Words& args);
  void cmdActivate(const Words& args);
  void cmdController(const Words& args);
  void cmdMenu(const Words& args);
  void cmdExecute(const Words& args);
  void cmdPlugins(const Words& args);
  void cmdFactories(const Words& args);
  void cmdStates(const Words& args);
  void cmdViews(const Words& args);
  void cmdLoad(const Words& args);
  void cmdHelp(const Words& args);
  void cmdQuit(const Words& args);

  std::ostream& m_out;
  std::ostream& m_err;
  bool m_started = false;
  bool m_quit = false;

  std::unique_ptr<YAV::Root> m_root;
  std::unique_ptr<KRO::FunctionPluginManager> m_registry;
  std::unique_ptr<KRO::WindowMsgDispatcher> m_dispatcher;
  std::unique_ptr<KRO::SubDLLThreadManager> m_threads;
  std::unique_ptr<KRO::PluginManager> m_plugins;
  std::vector<std::unique_ptr<View>> m_views;

  // The plug-in files the bus announced, and when the last load step ended.
  std::vector<std::string> m_pluginFiles;
  std::chrono::steady_clock::time_point m_loadMark;
};

}  // namespace KROHost
