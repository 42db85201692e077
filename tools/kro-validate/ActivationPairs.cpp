/*
 * Checks begin and end calls as the library reports them, keeping at most one open begin for each
 * view. Every step reaches the object through a static callback that gets it back from the pointer
 * registered with it. Mismatches gather as lines of text until takeFaults() hands them over;
 * checkOpenBegins() adds to the same list, so it has to run before that call to be included.
 */
#include "ActivationPairs.h"

#include <algorithm>

#include "LibraryPeek.h"

namespace KROValidate {
namespace {

std::string labelOf(const KRO::FunctionPluginBase& plugin) {
  return "function plugin \"" + KROPlatform::toUtf8(plugin.getHandle()) + "\" (class " + KROHost::label(plugin) + ")";
}

}  // namespace

ActivationPairs::ActivationPairs(Session& session) : m_session(session) {
  KRO::setPluginActivationObserver(&ActivationPairs::observe, this);
}

// Without this the library would keep a pointer to a destroyed object.
ActivationPairs::~ActivationPairs() { KRO::setPluginActivationObserver(nullptr, nullptr); }

void ActivationPairs::observe(const KRO::PluginActivationStep& step, void* self) {
  static_cast<ActivationPairs*>(self)->step(step);
}

void ActivationPairs::step(const KRO::PluginActivationStep& step) {
  ++m_calls;
  // The first step in a view creates an entry with a null plugin, meaning no begin is open.
  Begun& open = m_open[step.hWnd];
  const std::string view = "view " + m_session.viewName(step.hWnd);
  const std::string who = labelOf(*step.plugin);
  if (step.call == KRO::PluginActivationCall::Begin) {
    if (open.plugin != nullptr)
      m_faults.push_back(who + " got begin in " + view + " (" + m_during + ") while the begin of " + open.label +
                         " there (" + open.when + ") had no end");
    // The newer begin replaces the open one even after a fault: begin A, begin B, end B gives one
    // fault, not two.
    open.plugin = step.plugin;
    open.label = who;
    open.when = m_during;
    return;
  }
  if (open.plugin == nullptr)
    m_faults.push_back(who + " got end(1) in " + view + " (" + m_during + ") with no begin open there");
  else if (open.plugin != step.plugin)
    m_faults.push_back(who + " got end(1) in " + view + " (" + m_during + ") while the begin open there was " +
                       open.label + "'s (" + open.when + ")");
  open = Begun{};
}

std::vector<std::string> ActivationPairs::takeFaults() {
  std::vector<std::string> faults;
  faults.swap(m_faults);
  return faults;
}

void ActivationPairs::checkOpenBegins() {
  const std::vector<KRO::FunctionPluginBase*> plugins = m_session.functionPlugins();
  for (const auto& [hWnd, open] : m_open) {
    // The stored pointer is only compared, not followed, since its plugin may be gone; the label
    // was saved as text for that reason.
    if (open.plugin == nullptr || std::find(plugins.begin(), plugins.end(), open.plugin) == plugins.end()) continue;
    KRO::SubFrame* frame = m_session.dispatcher().getSubFrame(hWnd);
    if (frame == nullptr) continue;  // the view is gone, and its plugin with it
    if (frame->getActiveFunctionPlugin() != open.plugin)
      m_faults.push_back("the begin of " + open.label + " in view " + m_session.viewName(hWnd) + " (" + open.when +
                         ") had no end, and it is no longer the view's active plugin");
  }
}

}  // namespace KROValidate
