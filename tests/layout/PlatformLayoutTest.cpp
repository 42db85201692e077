#include <gtest/gtest.h>

#include <type_traits>

#include "KROKernel.h"
#include "VirtualSlot.h"
#include "YAVScene.h"

namespace {

using TOVRAL_KRO_KERNEL::CMessageListenerBase;

TEST(MessageBusLayout, NumericThenNamedNotification) {
  using Numeric = long (CMessageListenerBase::*)(long, WPARAM, LPARAM);
  using Named = long (CMessageListenerBase::*)(const char*, WPARAM, LPARAM);
  EXPECT_TRUE(std::has_virtual_destructor_v<CMessageListenerBase>);
  EXPECT_EQ(KROTest::slotOf(static_cast<Numeric>(&CMessageListenerBase::OnNotifyMessage)), 1);
  EXPECT_EQ(KROTest::slotOf(static_cast<Named>(&CMessageListenerBase::OnNotifyMessage)), 2);
}

TEST(PlatformLayout, VirtualSlotsOfTheEngineAndKernelBases) {
  EXPECT_EQ(KROTest::slotOf(&YAV::RenderTarget::targetWidth), 1);
  EXPECT_EQ(KROTest::slotOf(&YAV::RenderTarget::targetHeight), 2);
  EXPECT_EQ(KROTest::slotOf(&YAV::RenderTarget::notifyWindowResized), 3);
  EXPECT_EQ(KROTest::slotOf(&YAV::RenderTarget::redraw), 4);
  EXPECT_EQ(KROTest::slotOf(&YAV::RenderTarget::nativeWindow), 5);
  EXPECT_EQ(KROTest::slotOf(&YAV::Camera::setViewAspect), 1);
  EXPECT_EQ(KROTest::slotOf(&YAV::Camera::yaw), -1);
  EXPECT_EQ(KROTest::slotOf(&YAV::FrameListener::frameStarted), 1);
  EXPECT_EQ(KROTest::slotOf(&YAV::FrameListener::frameEnded), 2);
  EXPECT_EQ(KROTest::slotOf(&TOVRAL_KRO_KERNEL::LogListener::messageLogged), 1);
}

}  // namespace
