// Routing one mouse move through a registered view window, against the
// floor: a hand-written procedure with the same virtual calls.
#include <string>

#include "Paired.h"
#include "RoadBench.h"

namespace {

using KROBench::RoadShape;

void pairRoute(const std::string& name, const RoadShape& shape) {
  KROBench::pair(
      "BM_WindowMsgDispatcher_Route" + name,
      [=](benchmark::State& s) { KROBench::routeThroughDispatcher(s, shape); }, "BM_Floor_Route" + name,
      [=](benchmark::State& s) { KROBench::routeThroughFloor(s, shape); });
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
  return 0;
}();

}  // namespace
