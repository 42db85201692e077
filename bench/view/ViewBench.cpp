// Routing one mouse move through a registered view window, against the
// floor: a hand-written procedure with the same virtual calls.
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Paired.h"
#include "RoadBench.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "WindowMsgDispatcher.h"

namespace {

using KROBench::RoadShape;

void pairRoute(const std::string& name, const RoadShape& shape) {
  KROBench::pair(
      "BM_WindowMsgDispatcher_Route" + name, [=](benchmark::State& s) { KROBench::routeThroughDispatcher(s, shape); },
      "BM_Floor_Route" + name, [=](benchmark::State& s) { KROBench::routeThroughFloor(s, shape); });
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `count` components of `hWnd`; the ones of a registered window belong to
// its sub-frame, the others to nobody.
std::vector<KRO::CUIBase*> makeComponents(HWND hWnd, int count) {
  std::vector<KRO::CUIBase*> made;
  for (int i = 0; i < count; ++i) made.push_back(new KRO::CUIBase(hWnd));
  return made;
}

void removeAllUIBase(benchmark::State& state, int components) {
  KRO::WindowMsgDispatcher dispatcher;
  KROBench::SceneWindow scene(KROBench::createWindow("KROBenchComponentWindow", &DefWindowProcA));
  dispatcher.addWnd(scene.hWnd, &scene.viewport);
  KRO::SubFrame* frame = dispatcher.getSubFrame(scene.hWnd);
  if (frame == nullptr) {
    state.SkipWithError("the window was not registered");
    return;
  }
  for (auto _ : state) {
    makeComponents(scene.hWnd, components);
    const Clock::time_point start = Clock::now();
    frame->RemoveAllUIBase();
    state.SetIterationTime(secondsSince(start));
  }
  if (frame->AddUIBase(nullptr) != 0 || frame->RemoveUIBase(nullptr) != 0) state.SkipWithError("unexpected answer");
  dispatcher.removeWnd(scene.hWnd);
}

void removeWnd(benchmark::State& state, int components) {
  KRO::WindowMsgDispatcher dispatcher;
  KROBench::SceneWindow scene(KROBench::createWindow("KROBenchComponentWindow", &DefWindowProcA));
  for (auto _ : state) {
    if (dispatcher.addWnd(scene.hWnd, &scene.viewport) != 1) {
      state.SkipWithError("the window was not registered");
      return;
    }
    makeComponents(scene.hWnd, components);
    const Clock::time_point start = Clock::now();
    dispatcher.removeWnd(scene.hWnd);
    state.SetIterationTime(secondsSince(start));
  }
}

// The floor of both: deleting as many components, last made first, through
// their virtual destructor, of a window that no dispatcher knows.
void deleteComponents(benchmark::State& state, int components) {
  KROBench::SceneWindow scene(KROBench::createWindow("KROBenchComponentWindow", &DefWindowProcA));
  for (auto _ : state) {
    std::vector<KRO::CUIBase*> made = makeComponents(scene.hWnd, components);
    const Clock::time_point start = Clock::now();
    while (!made.empty()) {
      delete made.back();
      made.pop_back();
    }
    state.SetIterationTime(secondsSince(start));
  }
}

// One component among `components` of a registered view leaves by its own
// destructor and a new one joins: each iteration deletes the oldest, which
// stands first in the sub-frame's list, and makes one more at its end.
void deleteOneComponent(benchmark::State& state, int components) {
  KRO::WindowMsgDispatcher dispatcher;
  KROBench::SceneWindow scene(KROBench::createWindow("KROBenchComponentWindow", &DefWindowProcA));
  dispatcher.addWnd(scene.hWnd, &scene.viewport);
  std::deque<KRO::CUIBase*> held;
  for (KRO::CUIBase* ui : makeComponents(scene.hWnd, components)) held.push_back(ui);
  for (auto _ : state) {
    delete held.front();
    held.pop_front();
    held.push_back(new KRO::CUIBase(scene.hWnd));
  }
  for (KRO::CUIBase* ui : held) delete ui;
  dispatcher.removeWnd(scene.hWnd);
}

// Its floor: the same deletion and construction of a component whose window
// no dispatcher knows.
void deleteOneUnheldComponent(benchmark::State& state, int components) {
  KROBench::SceneWindow scene(KROBench::createWindow("KROBenchComponentWindow", &DefWindowProcA));
  std::deque<KRO::CUIBase*> held;
  for (KRO::CUIBase* ui : makeComponents(scene.hWnd, components)) held.push_back(ui);
  for (auto _ : state) {
    delete held.front();
    held.pop_front();
    held.push_back(new KRO::CUIBase(scene.hWnd));
  }
  for (KRO::CUIBase* ui : held) delete ui;
}

void pairRouteGrowth(const std::string& name, KROBench::WindowOrder order) {
  const auto shaped = [order](auto route) {
    return [order, route](benchmark::State& s, int windows) {
      RoadShape shape;
      shape.windows = windows;
      shape.order = order;
      route(s, shape);
    };
  };
  KROBench::growth(KROBench::GrowthRow("BM_WindowMsgDispatcher_Route/ui:4" + name,
                                       shaped(&KROBench::routeThroughDispatcher), "BM_Floor_Route/ui:4" + name,
                                       shaped(&KROBench::routeThroughFloor), "windows", {2, 10, 100, 1000, 10000})
                       .iterations(100000));
}

const int kRegistered = [] {
  for (const int components : {0, 1, 4, 16}) {
    RoadShape shape;
    shape.components = components;
    pairRoute("/ui:" + std::to_string(components), shape);
  }
  RoadShape consumed;
  consumed.consumer = 2;
  pairRoute("/ui:4/consumer:2", consumed);
  RoadShape swallowed;
  swallowed.pluginAnswer = 0;
  pairRoute("/ui:4/plugin:swallows", swallowed);
  pairRoute("/ui:4/cache:hit", RoadShape{});
  RoadShape alternating;
  alternating.windows = 2;
  pairRoute("/ui:4/cache:miss", alternating);
  RoadShape observed;
  observed.observed = true;
  pairRoute("/ui:4/observed", observed);

  using KROBench::GrowthRow;
  const std::vector<int> componentCounts = {256, 1024, 4096};
  const auto perComponent = [](int components) { return components; };
  KROBench::growth(GrowthRow("BM_SubFrame_RemoveAllUIBase", removeAllUIBase, "BM_Bare_ComponentDeleteLoop",
                             deleteComponents, "components", componentCounts)
                       .operationsPerIteration(perComponent)
                       .manualTime());
  KROBench::growth(GrowthRow("BM_WindowMsgDispatcher_RemoveWnd", removeWnd, "BM_Bare_ViewComponentDeleteLoop",
                             deleteComponents, "components", componentCounts)
                       .operationsPerIteration(perComponent)
                       .manualTime());
  KROBench::growth(GrowthRow("BM_CUIBase_Delete/oldest", deleteOneComponent, "BM_Bare_ComponentDeleteNew",
                             deleteOneUnheldComponent, "components", {16, 256, 4096}));
  pairRouteGrowth("/order:cycle", KROBench::WindowOrder::kCycle);
  pairRouteGrowth("/order:random", KROBench::WindowOrder::kRandom);
  return 0;
}();

}  // namespace
