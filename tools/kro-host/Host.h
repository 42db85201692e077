#pragma once

#include <KROPluginBase7.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "Hosting.h"
#include "PluginCopies.h"

namespace KROHost {

/// The host's output: every byte goes on to `target` at once, each finished
/// line is flushed there (a crash after a line leaves it in a redirected
/// file) and kept, for `expect`, until the next clearLines().
class LineSink : public std::streambuf {
public:
  explicit LineSink(std::streambuf* target) : m_target(target) {}
  /// The lines finished since the last clearLines(), without their newline.
  const std::vector<std::string>& lines() const { return m_lines; }
  void clearLines() { m_lines.clear(); }
  /// While off, lines go on to the target but are not kept.
  void setKeeping(bool keep) { m_keep = keep; }

protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

private:
  std::streambuf* m_target;
  std::string m_line;
  std::vector<std::string> m_lines;
  bool m_keep = true;
};

/// A view to make: its name and its client size in pixels.
struct ViewSetup {
  std::string name;
  int width;
  int height;
};

/// A headless host of the framework library, as the GIS application is one:
/// on a Stage (Hosting.h: the scene engine's root, the library's
/// singletons, a PluginManager and stand-in 3D view windows, each with a
/// camera, a render window and a viewport) it runs commands. What the library
/// and the plug-ins do shows on `out`, one line per event: the bus messages
/// ("[bus]"), the time each plug-in file took to load and start ("[load]"),
/// the log ("[log]"), message boxes ("[box]"), the views ("[view]") and
/// every stage of each window message's road through a view ("[road]").
/// Texts that users see arrive as GBK and are shown as UTF-8.
///
/// Errors in commands go to `err`, one line each: "<source>:<line>: error:
/// <what is wrong>; expected <what would do>".
///
/// The PluginManager loads a private copy of each plug-in file (see
/// PluginCopies.h); the host keeps one record per user's file, by its
/// canonical path, and every line names that file. The load report comes
/// from what the manager did, read from the end of its list of libraries
/// after each file and from its log lines: a file is "loaded and started",
/// loaded but not started (no start entry, or one that threw), "failed to
/// load" (not listed afterwards) or "refused" (the host has it loaded
/// already, under any spelling: the manager is not asked). Each load step
/// costs the same whatever the number of files loaded. Besides the command
/// errors the host counts the problems a plug-in author must see
/// (problemCount()): files that failed to load or to start, exceptions that
/// left an entry point, a handler or a command, the library's warnings (log
/// lines that begin with "Warning: ") and the host's own, and failed lines.
class Host : public TOVRAL_KRO_KERNEL::CMessageListenerBase, private StageEvents {
public:
  Host(std::ostream& out, std::ostream& err);
  /// shutdown(), if it has not run.
  ~Host() override;

  Host(const Host&) = delete;  // its stage installs it as the process's trace, log and message-box listener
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
  /// With `watch`, before each command but `expect` every plug-in file that
  /// changed on disk since it was last loaded, or since its load failed, is
  /// reloaded (see reloadChangedFiles()); the views stay.
  void setWatch(bool watch) { m_watch = watch; }
  /// With `show`, road lines give the pointers that some messages carry
  /// (WM_CREATE, WM_WINDOWPOSCHANGING, ...); without, they say "<address>",
  /// so that one script prints the same transcript every run.
  void setShowAddresses(bool show) { m_showAddresses = show; }
  /// The host's output stream: the `out` given to the constructor, flushed
  /// line by line.
  std::ostream& out() { return m_out; }
  /// Writes `line` and a newline to out(), for the echo of a script's line:
  /// `expect` never sees it.
  void echo(const std::string& line);

  /// Plug-in files that failed to load or to start, exceptions that left an
  /// entry point, a handler or a command of a plug-in (the library logs each
  /// one it stops: "... threw: ..."), warnings of the library or of the
  /// host and command lines that failed, since start().
  int problemCount() const {
    return m_failedLoads + m_entryExceptions + m_handlerExceptions + m_warnings + m_failedLines;
  }
  /// problemCount() in words ("1 plug-in file failed to load or start, 2
  /// warnings"); empty when there is none.
  std::string problemSummary() const;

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

  /// The names of the commands and their arguments, one per line.
  static std::string commandSummary();
  /// The names of the commands, in the order of commandSummary().
  static std::vector<std::string> commandNames();
  /// The names of the views, in the order of making.
  std::vector<std::string> viewNames() const;
  /// Checks every watched plug-in file now and reloads those that changed,
  /// as --watch does before each command.
  void reloadChangedFiles();

private:
  struct Command;
  using Words = std::vector<std::string>;

  // What a load step saw: the length of the manager's list and the number
  // of function plugins when it began, the plugins the bus announced
  // meanwhile, and what its log lines said.
  struct LoadStep {
    std::size_t listed = 0;
    std::size_t plugins = 0;
    std::vector<std::string> announced;
    std::chrono::steady_clock::time_point began;
    LoadSigns signs;
  };
  // A plug-in file the host has loaded, by the key of the user's file: its
  // private copy, which the manager lists, and what the file was when it
  // was copied. The record stays after an unload or a failed load, so that
  // reload and --watch find the file again.
  struct PluginFile {
    std::string given;    // the user's path, as given
    std::string shown;    // the same, as lines show it
    std::string library;  // the copy's path as the manager knows it; empty when not loaded
    std::string copyDirectory;
    YAV::DynLib* lib = nullptr;
    std::set<KRO::FunctionPluginBase*> plugins;
    FileStamp stamp;
    bool watched = false;  // its last load was tried: --watch looks at it
  };

  static const std::vector<Command>& commands();
  // StageEvents: the log, the boxes and the road, each printed as it comes.
  void logged(const std::string& message) override;
  void boxShown(const std::string& caption, const std::string& text) override;
  void roadStep(const KRO::ViewRoadStep& step) override;
  std::string handlerLabel(const KRO::ViewRoadStep& step);
  bool fail(const std::string& source, int lineNumber, const std::string& problem, const std::string& expected);
  bool runCommand(const Command& command, const Words& args, const std::string& source, int lineNumber);
  KRO::FunctionPluginManager& registry() const { return *m_stage->registry(); }
  KRO::WindowMsgDispatcher* dispatcher() const { return m_stage != nullptr ? m_stage->dispatcher() : nullptr; }

  bool loadDirectory(const std::string& dir);
  bool loadFile(const std::string& path);
  bool loadCopies(const std::string& dir, const std::vector<std::string>& names, bool wholeDirectory);
  std::vector<std::string> noteCopies(const std::string& dir, const std::vector<PrivateCopies::Copied>& copied,
                                      const std::string& copyDir, bool wholeDirectory);
  bool settleCopies(const std::vector<std::string>& libraries, const std::string& copyDir, bool wholeDirectory);
  void beginLoadStep(bool resync);
  void endLoadStep(const std::string& path);
  void notePlugins(PluginFile& file);
  void reportLoad(const PluginFile& file, bool added, const std::string& took);
  std::set<KRO::FunctionPluginBase*> registeredPlugins();
  const std::vector<YAV::DynLib*>& libraries() const;
  void syncFiles();
  PluginFile* loadedFile(const std::string& key);
  const PluginFile* loadedAs(const std::string& path);
  std::string keyOf(const std::string& word, bool loadedOnly);
  void unloadLibrary(const std::string& key);
  void takeBackLeftovers(const std::string& key, const std::set<KRO::FunctionPluginBase*>& plugins);
  std::map<HWND, KRO::FunctionPluginBase*> activePlugins();
  void reportWithdrawn(const std::map<HWND, KRO::FunctionPluginBase*>& activeBefore,
                       const std::set<KRO::FunctionPluginBase*>& plugins, const std::string& file);
  void removeDestroyedViews();
  void reportSize(const std::string& name, HWND hWnd, int width, int height);
  POINT pointIn(View& view, const std::string& x, const std::string& y, const char* xName, const char* yName);
  void warn(const std::string& text);
  void createView(const ViewSetup& setup);
  View& view(const std::string& name) const;
  std::string viewName(HWND hWnd) const;
  KRO::FunctionPluginBase& plugin(const std::string& name);
  unsigned itemId(KRO::FunctionPluginBase& plugin, const std::string& word);
  void printMenu(KRO::FunctionPluginBase& plugin);
  void send(View& view, UINT message, WPARAM wParam, LPARAM lParam);
  void click(const Words& args, UINT down, UINT up, WPARAM button);

  void cmdView(const Words& args);
  void cmdSend(const Words& args);
  void cmdKey(const Words& args);
  void cmdClick(const Words& args);
  void cmdRightClick(const Words& args);
  void cmdDrag(const Words& args);
  void cmdWheel(const Words& args);
  void cmdResize(const Words& args);
  void cmdMove(const Words& args);
  void cmdActivate(const Words& args);
  void cmdController(const Words& args);
  void cmdMenu(const Words& args);
  void cmdExecute(const Words& args);
  void cmdPlugins(const Words& args);
  void cmdFactories(const Words& args);
  void cmdStates(const Words& args);
  void cmdViews(const Words& args);
  void cmdLoad(const Words& args);
  void cmdUnload(const Words& args);
  void cmdReload(const Words& args);
  void cmdWatch(const Words& args);
  void cmdExpect(const Words& args);
  void cmdHelp(const Words& args);
  void cmdQuit(const Words& args);

  LineSink m_sink;
  std::ostream m_out;
  std::ostream& m_err;
  bool m_started = false;
  bool m_quit = false;
  bool m_watch = false;
  bool m_showAddresses = false;
  int m_failedLoads = 0;
  int m_entryExceptions = 0;
  int m_handlerExceptions = 0;
  int m_warnings = 0;
  int m_failedLines = 0;
  // The line of the last command other than expect, whose output expect reads.
  int m_commandLine = 0;

  std::unique_ptr<Stage> m_stage;  // from start() until the host goes

  LoadStep m_step;
  std::string m_loadingDirectory;                     // the directory of the running loadPlugins, with its separator
  std::set<KRO::FunctionPluginBase*> m_knownPlugins;  // the registry as the last load step left it
  PrivateCopies m_copies;
  std::map<std::string, PluginFile> m_files;              // by fileKey() of the user's file
  std::map<std::string, std::string> m_keyOfLibrary;      // the key of each listed copy, by its path
  std::map<std::string, std::string> m_pendingCopies;     // the same for the copies of the running load
  std::map<unsigned long long, std::string> m_keyOfNode;  // the key of each loaded file, by its node
  std::multimap<std::string, std::string> m_keysByName;   // the keys of the files of each file name
};

}  // namespace KROHost
