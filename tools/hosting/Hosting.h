#pragma once

#include <KROPluginBase7.h>

#include <memory>
#include <string>
#include <vector>

// The hosting that the library's own tools share (kro-host, kro-validate):
// one instance of what the GIS application builds around its plug-ins, the
// plug-ins loaded, unloaded and reloaded through the manager, stand-in 3D
// views, and the messages sent into them along the library's road. What the
// tools make of it (kro-host's script and transcript, kro-validate's tests)
// stays in each tool. The other headers of this library: LibraryPeek.h (the
// library's protected lists), WindowMessages.h (the messages' names) and
// CrashReport.h (a host's last words).
namespace KROHost {

/// The plug-in entries that the manager calls, by the names it looks up.
inline constexpr char kStartEntry[] = "dllStartPlugin";
inline constexpr char kShutdownEntry[] = "dllShutdownPlugin";
inline constexpr char kStopEntry[] = "dllStopPlugin";

/// What a Stage tells its owner, each as it happens, on the GUI thread. The
/// calls come from inside the library's calls, and plug-in code may be on
/// the stack: an owner reads, writes its lines and returns.
class StageEvents {
public:
  /// A line the library logged, as it wrote it (GBK).
  virtual void logged(const std::string& message) = 0;
  /// A message box that library or plug-in code showed (GBK); it is
  /// answered IDOK at once.
  virtual void boxShown(const std::string& caption, const std::string& text) = 0;
  /// A stage of a message's road through a view was passed.
  virtual void roadStep(const KRO::ViewRoadStep& step) = 0;
  /// The stage is about to call into plug-in code: what the call is
  /// ("dllShutdownPlugin"); "(between calls)" once it is back.
  virtual void calling(const std::string& /*call*/) {}

protected:
  ~StageEvents() = default;
};

/// The library's log lines that a host reads for what happened to a
/// plug-in's entries.
namespace LogLines {
/// An exception that the library stopped as it left plug-in code: "<what> of
/// <whose> threw: <text>" ("threw a framework exception", "threw an
/// exception of unknown type").
bool isStoppedException(const std::string& message);
/// For a stopped exception that left an entry ("dllStartPlugin of <path>
/// threw: ..."), that entry (kStartEntry, kShutdownEntry or kStopEntry);
/// null for any other line.
const char* entryThatThrew(const std::string& message);
/// The manager's line for a file without a start entry: "初始化 <path>失败!".
bool saysNoStartEntry(const std::string& message);
}  // namespace LogLines

/// What the log said about the start of the files being loaded.
struct LoadSigns {
  bool startThrew = false;    ///< a start entry threw
  bool startMissing = false;  ///< a file had no start entry
  /// Takes note of one log line (GBK).
  void read(const std::string& message);
};

/// What one load() came to.
struct LoadResult {
  bool listed = false;  ///< the manager lists a library of the path afterwards
  LoadSigns signs;
  /// The log lines and message boxes of the load, oldest first, as
  /// LogCollector keeps them.
  std::vector<std::string> said;
};

/// A stand-in 3D view: its window, and the scene engine's objects that a
/// view of the application holds.
struct View {
  std::string name;
  HWND hWnd = nullptr;
  // Declared so that they go in reverse: the viewport before what it shows.
  std::unique_ptr<YAV::SceneManager> scene;
  std::unique_ptr<YAV::Camera> camera;
  std::unique_ptr<YAV::RenderWindow> target;
  std::unique_ptr<YAV::Viewport> viewport;
};

/// The style of a view's window.
inline constexpr DWORD kViewStyle = WS_OVERLAPPEDWINDOW;

/// The window size whose client area, where a view renders, is `width` x
/// `height`.
struct WindowSize {
  int width;
  int height;
};
WindowSize windowSizeFor(int width, int height);

/// One host, brought up in the order of the GIS application: the scene
/// engine's root, the library's singletons (FunctionPluginManager,
/// WindowMsgDispatcher, SubDLLThreadManager; InputCreator on first use),
/// the road's observer, the message-box handler and the log listener, then
/// a PluginManager. Views are made on demand and registered with the
/// dispatcher. One stage per process at a time: it owns the singletons and
/// the process's observer and handlers.
class Stage : public TOVRAL_KRO_KERNEL::LogListener {
public:
  explicit Stage(StageEvents& events);
  /// shutdown(); the log listener goes last.
  ~Stage() override;
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // --- plug-ins -------------------------------------------------------------

  /// The manager's directory load of `directory` (its search and order,
  /// LoginFace.rpk first, with the bus messages of that load).
  /// `besideDirectory`, when given, is where the system also looks for the
  /// libraries that the plug-ins import (Windows; nothing on POSIX).
  void loadPlugins(const std::string& directory, const std::string& besideDirectory = "");
  /// The manager's load of the one file `library`, whatever its name.
  void loadPlugin(const std::string& library, const std::string& besideDirectory = "");
  /// loadPlugin() of `path`, with what the log said of it.
  LoadResult load(const std::string& path);
  /// How a host lets its one plug-in go: the shutdown entries through the
  /// manager (each plug-in's once; the manager has no shutdown of one file),
  /// then the stop entry of `path` and its unload, with the library's sweep
  /// of what it left.
  void unload(const std::string& path);
  /// unload(), then load() of the same path, as a host that keeps running
  /// takes a new build: the views stay.
  LoadResult reload(const std::string& path);
  /// The manager's unloadPlugin(): the stop entry, the sweep and the unload.
  void unloadPlugin(const std::string& library);
  /// The manager's shutdownPlugins(): every shutdown entry not yet called,
  /// last loaded first.
  void shutdownPlugins();
  /// The manager's list of libraries, in the order of loading.
  const std::vector<YAV::DynLib*>& libraries() const;
  /// Whether the manager lists a library loaded from `path`.
  bool isLoaded(const std::string& path) const;
  /// The manager goes: every plug-in shuts down, stops and is unloaded,
  /// taking back its objects. Nothing is loaded after it.
  void releasePlugins();

  // --- views ----------------------------------------------------------------

  /// Makes a view and registers it with the dispatcher, its sub-frame named
  /// after it (the library's warnings then say which view holds a
  /// leftover); its window has no size yet. Throws std::runtime_error when
  /// the window is not made or the dispatcher refuses it.
  View& addView(const std::string& name);
  /// Puts a view at the screen's top-left corner with a client area of
  /// `width` x `height`: its first size makes it the active view.
  void placeView(View& view, int width, int height);
  /// The views, in the order they were made.
  const std::vector<std::unique_ptr<View>>& views() const { return m_views; }
  /// The view of the window `hWnd`; null for none.
  View* findView(HWND hWnd) const;
  /// A view whose window was destroyed leaves the dispatcher and the list;
  /// the caller lets it go. Null when no view has the window.
  std::unique_ptr<View> removeView(HWND hWnd);
  /// Every view goes: the dispatcher lets them go, then their windows are
  /// destroyed.
  void removeViews();
  /// Sends a message into a window along the library's road (the stages
  /// arrive at StageEvents::roadStep()).
  LRESULT send(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

  // --- the library's singletons ----------------------------------------------

  /// Null once shutdown() ran.
  KRO::FunctionPluginManager* registry() const { return m_registry.get(); }
  KRO::WindowMsgDispatcher* dispatcher() const { return m_dispatcher.get(); }
  /// The registered function plugins, in handle order.
  std::vector<KRO::FunctionPluginBase*> functionPlugins() const;
  /// The registered input factories, by GUID.
  std::vector<KRO::InputFactory*> factories() const;

  /// Shuts down in the host's order: the manager (releasePlugins()), the
  /// views, the singletons, the engine root; the road's observer and the
  /// message-box handler last. A second call does nothing.
  void shutdown();

  void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) override;

private:
  static void onRoadStep(const KRO::ViewRoadStep& step, void* stage);

  StageEvents& m_events;
  bool m_up = false;
  std::unique_ptr<YAV::Root> m_root;
  std::unique_ptr<KRO::FunctionPluginManager> m_registry;
  std::unique_ptr<KRO::WindowMsgDispatcher> m_dispatcher;
  std::unique_ptr<KRO::SubDLLThreadManager> m_threads;
  std::unique_ptr<KRO::PluginManager> m_plugins;
  std::vector<std::unique_ptr<View>> m_views;
  LoadResult* m_loading = nullptr;  // the load() under way, which takes note of the log
};

/// Keeps the log lines and message boxes for a host that reads them later,
/// as UTF-8: a log line as it stands, a box as "[box] <caption>: <text>".
class LogCollector {
public:
  void logged(const std::string& message);
  void boxShown(const std::string& caption, const std::string& text);
  /// The lines since the last take(), oldest first.
  std::vector<std::string> take();

  /// How a box shows among the lines.
  static std::string boxLine(const std::string& caption, const std::string& text);

private:
  std::vector<std::string> m_lines;
};

}  // namespace KROHost
