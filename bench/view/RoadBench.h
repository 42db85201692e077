#pragma once

#include <benchmark/benchmark.h>

/// One mouse move sent with SendMessageA to a view window, along the road
/// of WindowMsgDispatcher, and along the floor: a hand-written window
/// procedure that makes the same virtual calls in the same order, over the
/// same kinds of objects, and calls the window's own procedure the same way.
namespace KROBench {

/// What the message meets.
struct RoadShape {
  int components = 4;  ///< UI components, in front of the controller
  int consumer = 0;    ///< the 1-based position of the one that consumes it; 0: all decline
  long pluginAnswer = 1;  ///< the active function plugin's answer: 1 lets the message on
  int windows = 1;     ///< 2: the messages alternate between two such windows
  bool observed = false;  ///< a road observer is installed (the floor has none)
};

/// The library's road: registered windows with `shape`'s components, an
/// active enabled input controller, an active function plugin, and their own
/// procedure. Keeps the counter "allocs/msg".
void routeThroughDispatcher(benchmark::State& state, const RoadShape& shape);
/// The floor of the same shape (never observed).
void routeThroughFloor(benchmark::State& state, const RoadShape& shape);

}  // namespace KROBench
