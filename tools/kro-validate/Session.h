#pragma once

#include <KROPluginBase7.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CallMark.h"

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

/// One host, in the order of the GIS application: the scene engine's root,
/// the library's singletons (FunctionPluginManager, WindowMsgDispatcher,
/// SubDLLThreadManager, InputCreator) and a PluginManager, then stand-in 3D
/// views (window, camera, render window, viewport) registered with the
/// dispatcher. Everything the library logs, and every message box, is kept
/// as a line for the tests (UTF-8). Before each call into the plug-in the
/// session names it on the CallMark. One session per process at a time: it
/// owns the library's singletons.
class Session : public TOVRAL_KRO_KERNEL::LogListener {
public:
  explicit Session(CallMark& mark);
  /// Shuts everything down as the host does (shutdown entries, then stop
  /// entries and unloads, then views and singletons).
  ~Session() override;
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

  KRO::FunctionPluginManager& registry() { return *m_registry; }
  KRO::WindowMsgDispatcher& dispatcher() { return *m_dispatcher; }
  CallMark& mark() { return m_mark; }

  /// The log lines and message boxes since the last call, oldest first.
  std::vector<std::string> takeLog();

  void messageLogged(const std::string& message, TOVRAL_KRO_KERNEL::LogMessageLevel level, bool flag) override;

  /// The name of a window message ("WM_LBUTTONDOWN"), or its number.
  static std::string messageName(UINT message);
  /// The virtual of a plug-in object that a message reaches ("onLButtonDown").
  static std::string handlerName(UINT message);

private:
  struct View;
  static void onRoadStep(const KRO::ViewRoadStep& step, void* session);
  void roadStep(const KRO::ViewRoadStep& step);
  const std::vector<YAV::DynLib*>& libraries() const;

  CallMark& m_mark;
  std::unique_ptr<YAV::Root> m_root;
  std::unique_ptr<KRO::FunctionPluginManager> m_registry;
  std::unique_ptr<KRO::WindowMsgDispatcher> m_dispatcher;
  std::unique_ptr<KRO::SubDLLThreadManager> m_threads;
  std::unique_ptr<KRO::PluginManager> m_plugins;
  std::vector<std::unique_ptr<View>> m_views;
  std::vector<std::string> m_log;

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
