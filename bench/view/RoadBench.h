#pragma once

#include <benchmark/benchmark.h>

#include "KROWin32.h"
#include "YAVScene.h"

/// One mouse move sent with SendMessageA to a view window, along the road
/// of WindowMsgDispatcher, and along the floor: a hand-written window
/// procedure that makes the same virtual calls in the same order, over the
/// same kinds of objects, and calls the window's own procedure the same way.
namespace KROBench {

/// Which window each message goes to.
enum class WindowOrder {
  kAlternate,  ///< the first and the last window in turn
  kCycle,      ///< every window in the order of registration, over and over
  kRandom,     ///< a window drawn at random (the same draws in every run)
};

/// What the message meets.
struct RoadShape {
  int components = 4;     ///< UI components, in front of the controller
  int consumer = 0;       ///< the 1-based position of the one that consumes it; 0: all decline
  long pluginAnswer = 1;  ///< the active function plugin's answer: 1 lets the message on
  int windows = 1;        ///< how many such windows the messages go to, in `order`
  WindowOrder order = WindowOrder::kAlternate;
  bool observed = false;  ///< a road observer is installed (the floor has none)
};

/// A window of class `className` (registered with `procedure` on first use).
HWND createWindow(const char* className, WNDPROC procedure);

/// A window with a scene: a scene manager, a camera, a render target into
/// the window and the viewport of the two. Destroys the window.
struct SceneWindow {
  explicit SceneWindow(HWND window) : hWnd(window), target(window) {}
  ~SceneWindow() { DestroyWindow(hWnd); }
  SceneWindow(const SceneWindow&) = delete;  // owns the window
  SceneWindow& operator=(const SceneWindow&) = delete;

  HWND hWnd;
  YAV::SceneManager sceneManager{"scene"};
  YAV::Camera camera{"camera", &sceneManager};
  YAV::RenderWindow target;
  YAV::Viewport viewport{&camera, &target};
};

/// The library's road: registered windows with `shape`'s components, an
/// active enabled input controller, an active function plugin, and their own
/// procedure. Keeps the counter "allocs/msg".
void routeThroughDispatcher(benchmark::State& state, const RoadShape& shape);
/// The floor of the same shape (never observed).
void routeThroughFloor(benchmark::State& state, const RoadShape& shape);

}  // namespace KROBench
