// The view windows of the routing benchmarks: registered ones, and the
// floor's, which no dispatcher knows.
#include "RoadBench.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "AllocationCount.h"
#include "InputBase.h"
#include "PluginBase.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "WindowMsgDispatcher.h"

namespace KROBench {
namespace {

constexpr LPARAM kPoint = MAKELPARAM(10, 20);

long ownProcedureCalls = 0;

// The window's own procedure: it takes every message, creation included.
LRESULT CALLBACK ownProcedure(HWND, UINT, WPARAM, LPARAM) {
  ++ownProcedureCalls;
  return 1;
}

// The handlers count their calls, as a real one would do some work; the
// answers are set per benchmark.
class BenchUI : public KRO::CUIBase {
public:
  BenchUI(HWND hWnd, long answer) : KRO::CUIBase(hWnd), m_answer(answer) {}
  long onMouseMove(unsigned int, long) override { return ++m_calls, m_answer; }

private:
  long m_answer;
  long m_calls = 0;
};

class BenchInput : public KRO::CInputBase {
public:
  BenchInput() : KRO::CInputBase("BenchInput") {}
  long onMouseMove(unsigned int, long) override { return ++m_calls; }

private:
  long m_calls = 0;
};

class BenchPlugin : public KRO::FunctionPluginBase {
public:
  explicit BenchPlugin(long answer) : m_answer(answer) {}
  void registerFunctions() override {}
  void executeFunction(const std::string&, unsigned, long) override {}
  long onMouseMove(KRO::KRO_WORK_CONTEXT*, unsigned int, long) override { return ++m_calls, m_answer; }
  int defaultWndProc(KRO::KRO_WORK_CONTEXT*, unsigned int, unsigned int, long) override {
    return ++m_calls, static_cast<int>(m_answer);
  }

private:
  long m_answer;
  long m_calls = 0;
};

long componentAnswer(const RoadShape& shape, int position) { return position == shape.consumer ? 1 : 0; }

// What SendMessageA returns for the shape: the own procedure's 1, or 0 when
// the plugin swallows the message.
LRESULT expectedAnswer(const RoadShape& shape) { return shape.consumer == 0 && shape.pluginAnswer != 1 ? 0 : 1; }

// A registered view window of `shape`; its sub-frame owns the components and
// the controller. Removed from the dispatcher before the window goes.
class RoutedView {
public:
  RoutedView(KRO::WindowMsgDispatcher& dispatcher, const RoadShape& shape)
      : m_dispatcher(dispatcher),
        m_plugin(shape.pluginAnswer),
        m_scene(createWindow("KROBenchViewWindow", &ownProcedure)) {
    m_registered = dispatcher.addWnd(m_scene.hWnd, &m_scene.viewport) == 1;
    for (int i = 1; i <= shape.components; ++i) new BenchUI(m_scene.hWnd, componentAnswer(shape, i));
    dispatcher.AddInputBase(m_scene.hWnd, new BenchInput);
    if (KRO::SubFrame* frame = dispatcher.getSubFrame(m_scene.hWnd)) frame->setActiveFunctionPlugin(&m_plugin);
  }
  ~RoutedView() { m_dispatcher.removeWnd(m_scene.hWnd); }
  RoutedView(const RoutedView&) = delete;  // registered under its window
  RoutedView& operator=(const RoutedView&) = delete;

  bool registered() const { return m_registered; }
  HWND hWnd() const { return m_scene.hWnd; }

private:
  KRO::WindowMsgDispatcher& m_dispatcher;
  BenchPlugin m_plugin;
  SceneWindow m_scene;
  bool m_registered = false;
};

class FloorView;
// The first two views in slots of their own, as a hand-written procedure for
// one or two windows would keep them; any further ones in a hash map.
FloorView* floorViews[2] = {nullptr, nullptr};
std::unordered_map<HWND, FloorView*> moreFloorViews;

// A window whose procedure is written by hand for `shape`: the objects are
// held through their base classes, as the library holds them, so that every
// call stays virtual.
class FloorView {
public:
  FloorView(const RoadShape& shape, LRESULT (*procedure)(HWND, UINT, WPARAM, LPARAM))
      : m_scene(createWindow("KROBenchFloorWindow", procedure)),
        m_input(std::make_unique<BenchInput>()),
        m_plugin(std::make_unique<BenchPlugin>(shape.pluginAnswer)) {
    for (int i = 1; i <= shape.components; ++i) {
      m_owned.push_back(std::make_unique<BenchUI>(m_scene.hWnd, componentAnswer(shape, i)));
      m_components.push_back(m_owned.back().get());
    }
    m_context.viewport = &m_scene.viewport;
    m_context.hWnd = m_scene.hWnd;
    m_context.sceneManager = &m_scene.sceneManager;
    m_context.camera = &m_scene.camera;
    m_context.renderTarget = &m_scene.target;
    m_context.reserved = 0;
    for (FloorView*& slot : floorViews) {
      if (slot == nullptr) {
        slot = this;
        return;
      }
    }
    moreFloorViews[m_scene.hWnd] = this;
  }
  ~FloorView() {
    for (FloorView*& slot : floorViews) {
      if (slot == this) slot = nullptr;
    }
    moreFloorViews.erase(m_scene.hWnd);
  }
  FloorView(const FloorView&) = delete;  // its window finds it by address
  FloorView& operator=(const FloorView&) = delete;

  HWND hWnd() const { return m_scene.hWnd; }

  static FloorView* of(HWND hWnd) {
    for (FloorView* view : floorViews) {
      if (view != nullptr && view->hWnd() == hWnd) return view;
    }
    const auto it = moreFloorViews.find(hWnd);
    return it != moreFloorViews.end() ? it->second : nullptr;
  }

  LRESULT route(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto w = static_cast<unsigned int>(wParam);
    const auto l = static_cast<long>(lParam);
    long result = 0;
    KRO::CUIBase* const* const components = m_components.data();
    const std::size_t count = m_components.size();
    for (std::size_t i = 0; i < count; ++i) {
      result = components[i]->_OnMessage(message, w, l);
      if (result > 0) break;
    }
    if (result <= 0) {
      m_input->_OnMessage(message, w, l);
      const long answer = message == WM_MOUSEMOVE ? m_plugin->onMouseMove(&m_context, w, l)
                                                  : m_plugin->defaultWndProc(&m_context, message, w, l);
      if (answer != 1) return 0;
    }
    return CallWindowProcA(&ownProcedure, hWnd, message, wParam, lParam);
  }

private:
  SceneWindow m_scene;
  std::vector<std::unique_ptr<KRO::CUIBase>> m_owned;
  std::vector<KRO::CUIBase*> m_components;  // the walk reads the list once: no handler changes it
  std::unique_ptr<KRO::CInputBase> m_input;
  std::unique_ptr<KRO::FunctionPluginBase> m_plugin;
  KRO::KRO_WORK_CONTEXT m_context{};
};

LRESULT CALLBACK floorProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (FloorView* view = FloorView::of(hWnd)) return view->route(hWnd, message, wParam, lParam);
  return ownProcedure(hWnd, message, wParam, lParam);  // creation, before the view knows its window
}

void stepSeen(const KRO::ViewRoadStep&, void* steps) { ++*static_cast<long*>(steps); }

// The windows in the order the messages visit them, made before the timing.
template <typename View>
std::vector<HWND> windowSequence(const RoadShape& shape, const std::vector<std::unique_ptr<View>>& views) {
  std::vector<HWND> targets;
  if (shape.order != WindowOrder::kRandom) {
    for (const auto& view : views) targets.push_back(view->hWnd());
    return targets;
  }
  // Enough draws that a few windows do not repeat in a short cycle.
  std::mt19937 draws(19);
  std::uniform_int_distribution<std::size_t> pick(0, views.size() - 1);
  targets.resize(std::max<std::size_t>(views.size(), 4096));
  for (HWND& target : targets) target = views[pick(draws)]->hWnd();
  return targets;
}

// Sends one mouse move per iteration to the windows in the shape's order.
template <typename View>
void send(benchmark::State& state, const RoadShape& shape, const std::vector<std::unique_ptr<View>>& views) {
  for (const auto& view : views) {
    if (SendMessageA(view->hWnd(), WM_MOUSEMOVE, 0, kPoint) != expectedAnswer(shape)) {
      state.SkipWithError("the message took another road");
      return;
    }
  }
  if (shape.order == WindowOrder::kAlternate) {
    const HWND first = views.front()->hWnd();
    const HWND second = views.back()->hWnd();
    bool other = false;
    countAllocationsPerMessage(state, [&] {
      benchmark::DoNotOptimize(SendMessageA(other ? second : first, WM_MOUSEMOVE, 0, kPoint));
      other = !other;
    });
    return;
  }
  const std::vector<HWND> targets = windowSequence(shape, views);
  std::size_t next = 0;
  countAllocationsPerMessage(state, [&] {
    benchmark::DoNotOptimize(SendMessageA(targets[next], WM_MOUSEMOVE, 0, kPoint));
    next = next + 1 == targets.size() ? 0 : next + 1;
  });
}

}  // namespace

HWND createWindow(const char* className, WNDPROC procedure) {
  // A class registered already stays as it is.
  WNDCLASSA wc{};
  wc.lpfnWndProc = procedure;
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  return CreateWindowExA(0, className, "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
}

void routeThroughDispatcher(benchmark::State& state, const RoadShape& shape) {
  KRO::WindowMsgDispatcher dispatcher;
  std::vector<std::unique_ptr<RoutedView>> views;
  for (int i = 0; i < shape.windows; ++i) {
    views.push_back(std::make_unique<RoutedView>(dispatcher, shape));
    if (!views.back()->registered()) {
      state.SkipWithError("the window was not registered");
      return;
    }
  }
  long steps = 0;
  if (shape.observed) KRO::setViewRoadObserver(&stepSeen, &steps);
  send(state, shape, views);
  KRO::setViewRoadObserver(nullptr, nullptr);
  if (shape.observed && steps == 0) state.SkipWithError("the observer saw nothing");
}

void routeThroughFloor(benchmark::State& state, const RoadShape& shape) {
  std::vector<std::unique_ptr<FloorView>> views;
  for (int i = 0; i < shape.windows; ++i) views.push_back(std::make_unique<FloorView>(shape, &floorProcedure));
  send(state, shape, views);
}

}  // namespace KROBench
