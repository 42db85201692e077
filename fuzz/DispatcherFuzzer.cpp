// The view spine under a host and plug-ins that do odd but allowed things.
// The input is read, one byte code at a time, as operations over a
// WindowMsgDispatcher with four stand-in view windows: windows are
// registered and removed, UI components, input controllers, input factories
// and function plugins come and go, messages are sent, frame states and the
// edit-state stack are switched, plugin functions run, and the plugins' item
// trees and menus are edited and rebuilt. The plug-in objects carry small
// programs of further operations, read from the input, that they run from
// inside their handlers, hooks, factories and destructors (and so do the
// host's bus listener, message box and road observer): they remove
// themselves or others, remove windows, send messages, switch states, run
// plugin functions, or throw.
//
// Ownership is kept as the contracts give it: a sub-frame owns the
// controllers and components it holds, this program owns its plugins,
// factories, scenes and windows and whatever the library hands back. No
// documented precondition is broken: a window is removed before it is
// destroyed, plugins outlive every view they are active in, and only the
// host deletes the dispatcher.
//
// After every operation every promise of the headers that is cheap to check
// is checked (require() aborts with the promise's text); memory errors,
// leaks and undefined behaviour are the sanitizers'.
//
// The parts live in dispatcher/: Input (the limits, the values the bytes
// pick from, the reader), PluginObjects (the plug-in objects, listeners and
// window procedures), World (the state of one input and what the plug-in
// objects report to it), Operations (the byte codes) with WindowOps,
// ComponentOps, FrameStateOps, PluginOps and TreeEdits (what each does),
// Checks (require() and the checks after every operation). With
// KRO_FUZZ_TRACE naming a file, a run writes there every operation and every
// promise it checks.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "KROPluginBase7.h"
#include "dispatcher/Checks.h"
#include "dispatcher/PluginObjects.h"
#include "dispatcher/World.h"

using namespace KROFuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &ownProc;
  wc.lpszClassName = kWindowClass;
  RegisterClassA(&wc);
  static FuzzLog log;
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().addListener(&log);
  KROPlatform::setMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT type) {
    if (currentWorld != nullptr) currentWorld->onBox(text, caption, type);
    return IDOK;
  });
  static YAV::Root root;
  // The library's window procedure, as a registered window carries it.
  const HWND probe =
      CreateWindowExA(0, kWindowClass, "probe", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
  YAV::Viewport viewport(nullptr, nullptr);
  {
    WindowMsgDispatcher dispatcher;
    require(dispatcher.addWnd(probe, &viewport) == 1, "a window can be registered");
    libraryProc = GetWindowLongA(probe, GWL_WNDPROC);
    require(libraryProc != asLong(&ownProc), "registering replaces the window's procedure");
  }
  DestroyWindow(probe);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* const trace = traceFile();
  if (trace != nullptr) std::fprintf(trace, "input of %zu bytes\n", size);
  {
    Reader input(data, size);
    World world(input);
    world.run();
  }
  if (trace != nullptr) std::fflush(trace);
  return 0;
}
