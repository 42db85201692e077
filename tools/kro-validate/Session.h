#pragma once

#include <KROPluginBase7.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CallMark.h"
#include "Hosting.h"

// The host that kro-validate's tests run a plug-in in: what the GIS
// application builds around its plug-ins, and what the tests ask of it.
namespace KROValidate {

/// A slow stage of a message's road: the handler's class, what it was
/// asked, and how long it took.
struct SlowCall {
  std::string handler;
  std::string message;
  double milliseconds;
};

/// One host (a KROHost::Stage: the engine root, the library's singletons, a
/// PluginManager and stand-in 3D views, in the order of the GIS
/// application). Everything the library logs, and every message box, is
/// kept as a line for the tests (UTF-8). Before each call into the plug-in
/// the session names it on the CallMark. One session per process at a time:
/// it owns the library's singletons.
class Session final : private KROHost::StageEvents {
public:
  explicit Session(CallMark& mark);
  /// Shuts everything down as the host does (shutdown entries, then stop
  /// entries and unloads, then views and singletons).
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Loads and starts one plug-in file. False, with the reason in `why` (the
  /// loader's, as the library logged it), when it was not loaded and
  /// started: not loaded, no start entry, or a start entry that threw.
  bool load(const std::string& path, std::string& why);
  /// What the host does when it lets a plug-in go: its shutdown entry
  /// (through the manager, which calls only those not yet called), then its
  /// stop entry and the unload, with the library's sweep of what it left.
  void unload(const std::string& path);
  /// unload(), then load() of the same path, as a host that keeps running
  /// takes a new build: the views stay.
  bool reload(const std::string& path, std::string& why);
  /// Whether the manager lists a library loaded from `path`.
  bool isLoaded(const std::string& path) const;

  /// Makes a view of the client size given, registered with the dispatcher;
  /// its first size makes it the active view.
  HWND addView(const std::string& name, int width, int height);
  /// The views, in the order they were made.
  std::vector<HWND> views() const;
  std::string viewName(HWND hWnd) const;
  /// Destroys every view (the dispatcher lets them go first).
  void removeViews();

  /// Sends a message into a view, naming on the mark each handler the road
  /// reaches before it is called, and timing each stage; stages slower than
  /// `budgetMs` are kept for slowCalls().
  LRESULT send(HWND view, UINT message, WPARAM wParam, LPARAM lParam);
  void setBudget(double budgetMs) { m_budgetMs = budgetMs; }
  std::vector<SlowCall> takeSlowCalls();

  /// The registered function plugins, by handle order.
  std::vector<KRO::FunctionPluginBase*> functionPlugins();
  /// The registered input factories, by GUID.
  std::vector<KRO::InputFactory*> factories();

  KRO::FunctionPluginManager& registry() { return *m_stage.registry(); }
  KRO::WindowMsgDispatcher& dispatcher() { return *m_stage.dispatcher(); }
  CallMark& mark() { return m_mark; }

  /// The log lines and message boxes since the last call, oldest first.
  std::vector<std::string> takeLog();

  /// The name of a window message ("WM_LBUTTONDOWN"), or its number.
  static std::string messageName(UINT message);
  /// The virtual of a plug-in object that a message reaches ("onLButtonDown").
  static std::string handlerName(UINT message);

private:
  void logged(const std::string& message) override;
  void boxShown(const std::string& caption, const std::string& text) override;
  void roadStep(const KRO::ViewRoadStep& step) override;
  void calling(const std::string& call) override;
  static bool judged(const KROHost::LoadResult& result, std::string& why);
  std::string slowHandler(const KRO::ViewRoadStep& step) const;

  CallMark& m_mark;
  KROHost::LogCollector m_log;  // before the stage, which may log as it comes up
  KROHost::Stage m_stage;

  // The road of the message being sent: who is asked, in order, and when the
  // last stage ended.
  struct Stop {
    KRO::ViewRoadStage stage;
    std::string label;
  };
  std::vector<Stop> m_road;
  std::size_t m_roadAt = 0;
  UINT m_message = 0;
  std::string m_messageText;
  std::chrono::steady_clock::time_point m_stageBegan;
  double m_budgetMs = 100;
  std::vector<SlowCall> m_slow;
};

}  // namespace KROValidate
