#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "SubFrame.h"
#include "ViewScene.h"
#include "WindowMsgDispatcher.h"

namespace KROTest {

/// A further window with its own scene, registered with `dispatcher` while
/// this lives: removed before the window is destroyed, so that its last
/// messages meet no plug-in object that is gone already.
struct SecondView {
  explicit SecondView(KRO::WindowMsgDispatcher& dispatcher) : scene(window.handle()), dispatcher(dispatcher) {
    dispatcher.addWnd(window.handle(), &scene.viewport);
  }
  ~SecondView() { dispatcher.removeWnd(window.handle()); }
  HWND handle() const { return window.handle(); }
  KRO::SubFrame* frame() const { return dispatcher.getSubFrame(window.handle()); }

  TestWindow window;
  TestScene scene;
  KRO::WindowMsgDispatcher& dispatcher;
};

/// One real window with a scene, registered with a fresh dispatcher. The
/// dispatcher goes first at the end (it removes every window), then the scene
/// and the window.
class ViewTest : public ::testing::Test {
public:
  ViewTest() : scene(window.handle()), dispatcher(std::make_unique<KRO::WindowMsgDispatcher>()) {}

  void SetUp() override {
    ASSERT_NE(window.handle(), nullptr);
    ASSERT_EQ(dispatcher->addWnd(hWnd(), &scene.viewport), 1);
    frame = dispatcher->getSubFrame(hWnd());
    ASSERT_NE(frame, nullptr);
    window.clear();
    takeViewEvents();
  }

  void TearDown() override {
    dispatcher.reset();
    takeViewEvents();
  }

  HWND hWnd() const { return window.handle(); }
  LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageA(hWnd(), message, wParam, lParam);
  }

  TestWindow window;
  TestScene scene;
  std::unique_ptr<KRO::WindowMsgDispatcher> dispatcher;
  KRO::SubFrame* frame = nullptr;
};

}  // namespace KROTest
