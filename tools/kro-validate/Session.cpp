#include "Session.h"

#include <algorithm>

#include "LibraryPeek.h"
#include "WindowMessages.h"

namespace KROValidate {
namespace {

using KROHost::FrameFields;
using KROHost::label;

double millisecondsSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

}  // namespace

Session::Session(CallMark& mark) : m_mark(mark), m_stage(*this) {}

Session::~Session() { m_stage.shutdown(); }

bool Session::isLoaded(const std::string& path) const { return m_stage.isLoaded(path); }

bool Session::load(const std::string& path, std::string& why) { return judged(m_stage.load(path), why); }

// The library's own words for a failure: the message boxes and the log lines
// of the load.
bool Session::judged(const KROHost::LoadResult& result, std::string& why) {
  const std::string said = joined(result.said);
  if (!result.listed) {
    why = "it did not load: " + (said.empty() ? std::string("the library said nothing") : said);
    return false;
  }
  if (result.signs.startThrew || result.signs.startMissing) {
    why = result.signs.startThrew ? "its dllStartPlugin threw: " + said : "it has no dllStartPlugin: " + said;
    return false;
  }
  return true;
}

void Session::unload(const std::string& path) { m_stage.unload(path); }

bool Session::reload(const std::string& path, std::string& why) { return judged(m_stage.reload(path), why); }

HWND Session::addView(const std::string& name, int width, int height) {
  KROHost::View& view = m_stage.addView(name);
  m_stage.placeView(view, width, height);
  return view.hWnd;
}

std::vector<HWND> Session::views() const {
  std::vector<HWND> handles;
  for (const std::unique_ptr<KROHost::View>& view : m_stage.views()) handles.push_back(view->hWnd);
  return handles;
}

std::string Session::viewName(HWND hWnd) const {
  const KROHost::View* view = m_stage.findView(hWnd);
  return view != nullptr ? view->name : "(no view)";
}

void Session::removeViews() { m_stage.removeViews(); }

LRESULT Session::send(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
  // Who the road will ask, in its order, so that each stage's end names the
  // next handler before it runs.
  m_road.clear();
  m_roadAt = 0;
  m_message = message;
  m_messageText = KROHost::messageName(message) + " into view " + viewName(view);
  const std::string virtualName = handlerName(message);
  if (KRO::SubFrame* frame = m_stage.dispatcher()->getSubFrame(view)) {
    for (KRO::CUIBase* ui : FrameFields::components(*frame))
      if (ui != nullptr)  // an empty slot: a component that left
        m_road.push_back({KRO::ViewRoadStage::UIComponent, "UI component " + label(*ui) + "::_OnMessage"});
    if (KRO::CInputBase* input = frame->GetActiveInput())
      m_road.push_back({KRO::ViewRoadStage::InputController, "controller " + label(*input) + "::" + virtualName});
    if (KRO::FunctionPluginBase* plugin = frame->getActiveFunctionPlugin())
      m_road.push_back({KRO::ViewRoadStage::FunctionPlugin, "function plugin " + label(*plugin) + "::" + virtualName});
  }
  m_mark.mark((m_road.empty() ? std::string("the view's window procedure") : m_road.front().label) + ", " +
              m_messageText);
  m_stageBegan = std::chrono::steady_clock::now();
  const LRESULT result = m_stage.send(view, message, wParam, lParam);
  m_road.clear();
  m_mark.mark("(between calls)");
  return result;
}

void Session::roadStep(const KRO::ViewRoadStep& step) {
  const double took = millisecondsSince(m_stageBegan);
  if (step.handler != nullptr && took > m_budgetMs &&
      (step.stage == KRO::ViewRoadStage::UIComponent || step.stage == KRO::ViewRoadStage::InputController ||
       step.stage == KRO::ViewRoadStage::FunctionPlugin))
    m_slow.push_back({slowHandler(step), m_messageText, took});
  // The stop after the one that just returned is the call about to run.
  for (std::size_t i = m_roadAt; i < m_road.size(); ++i) {
    const bool same = m_road[i].stage == step.stage &&
                      (step.stage != KRO::ViewRoadStage::UIComponent || static_cast<long>(i) + 1 == step.position);
    if (!same) continue;
    m_roadAt = i + 1;
    m_mark.mark((m_roadAt < m_road.size() ? m_road[m_roadAt].label : std::string("the view's window procedure")) +
                ", " + m_messageText);
    break;
  }
  m_stageBegan = std::chrono::steady_clock::now();
}

// The stop of the road that `step` ended.
std::string Session::slowHandler(const KRO::ViewRoadStep& step) const {
  std::string who;
  for (const Stop& stop : m_road)
    if (stop.stage == step.stage) {
      who = stop.label;
      if (step.stage != KRO::ViewRoadStage::UIComponent) break;
    }
  if (step.stage == KRO::ViewRoadStage::UIComponent && step.position >= 1 &&
      static_cast<std::size_t>(step.position) <= m_road.size())
    who = m_road[static_cast<std::size_t>(step.position - 1)].label;
  return who.empty() ? std::string("a handler") : who;
}

std::vector<SlowCall> Session::takeSlowCalls() {
  std::vector<SlowCall> slow;
  slow.swap(m_slow);
  return slow;
}

std::vector<KRO::FunctionPluginBase*> Session::functionPlugins() { return m_stage.functionPlugins(); }

std::vector<KRO::InputFactory*> Session::factories() { return m_stage.factories(); }

std::vector<std::string> Session::takeLog() { return m_log.take(); }

void Session::logged(const std::string& message) { m_log.logged(message); }

void Session::boxShown(const std::string& caption, const std::string& text) { m_log.boxShown(caption, text); }

void Session::calling(const std::string& call) { m_mark.mark(call); }

std::string Session::messageName(UINT message) { return KROHost::messageName(message); }

std::string Session::handlerName(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: return "onLButtonDown";
    case WM_LBUTTONUP: return "onLButtonUp";
    case WM_LBUTTONDBLCLK: return "onLButtonDblClk";
    case WM_RBUTTONDOWN: return "onRButtonDown";
    case WM_RBUTTONUP: return "onRButtonUp";
    case WM_RBUTTONDBLCLK: return "onRButtonDblClk";
    case WM_MOUSEMOVE: return "onMouseMove";
    case WM_MOUSEWHEEL: return "onMouseWheel";
    case WM_KEYDOWN: return "onKeyDown";
    case WM_KEYUP: return "onKeyUp";
    case WM_COMMAND: return "onCommond";
    default: return "defaultWndProc";
  }
}

}  // namespace KROValidate
