#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "SubFrame.h"
#include "ViewScene.h"
#include "WindowMsgDispatcher.h"

namespace KROTest {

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
