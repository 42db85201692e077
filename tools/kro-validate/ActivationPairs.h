#pragma once

#include <KROPluginBase7.h>

#include <map>
#include <string>
#include <vector>

#include "Session.h"

// Whether the begin() and end() calls that the library makes on function
// plugins pair up in each view, watched through the library's activation
// trace for as long as an ActivationPairs lives.
namespace KROValidate {

class ActivationPairs {
public:
  /// Installs the trace over the views of `session`.
  explicit ActivationPairs(Session& session);
  /// Switches the trace off.
  ~ActivationPairs();
  ActivationPairs(const ActivationPairs&) = delete;
  ActivationPairs& operator=(const ActivationPairs&) = delete;

  /// Says, from now on, what the host is doing, for the faults.
  void during(const std::string& what) { m_during = what; }
  /// A begin that had no end before the next begin in the same view, an
  /// end with no begin before it, or the end of another plugin than the one
  /// begun, each in one line, oldest first, since the last call.
  std::vector<std::string> takeFaults();
  /// A begin still without its end whose plugin is no longer the active one
  /// of its view: a fault for each, added to the others. A plugin that left
  /// the registry (the library withdraws it from the views) is left out.
  void checkOpenBegins();
  /// How many begin and end calls were seen.
  int calls() const { return m_calls; }

private:
  struct Begun {
    const KRO::FunctionPluginBase* plugin = nullptr;  // null: no begin open in the view
    std::string label;
    std::string when;
  };
  static void observe(const KRO::PluginActivationStep& step, void* self);
  void step(const KRO::PluginActivationStep& step);

  Session& m_session;
  std::map<HWND, Begun> m_open;
  std::vector<std::string> m_faults;
  std::string m_during;
  int m_calls = 0;
};

}  // namespace KROValidate
