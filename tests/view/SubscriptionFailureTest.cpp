// Subscriptions that fail for lack of memory: a bus listener or a UI
// component whose registration ran out of memory is registered nowhere and
// leaves no position behind, so that the next object at its address
// registers and is reached as any other.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "CountingAllocator.h"
#include "KROKernel.h"
#include "UIBase.h"
#include "ViewFixture.h"

namespace {

using TOVRAL_KRO_KERNEL::CMessageListenerBase;
using TOVRAL_KRO_KERNEL::CMessageOper;
using TOVRAL_KRO_KERNEL::LISTENER_BROADCAST;

constexpr long kProbe = 0x7e51;

struct Counter : CMessageListenerBase {
  long OnNotifyMessage(long id, WPARAM, LPARAM) override {
    if (id == kProbe) ++heard;
    return 1;
  }
  using CMessageListenerBase::OnNotifyMessage;
  int heard = 0;
};

// Constructs a T in `storage` while the allocation after `skipped` others
// fails; whether it was constructed.
template <typename T, typename... Args>
bool constructFailing(void* storage, long skipped, Args... args) {
  KROTest::failAllocation(skipped);
  bool made = true;
  try {
    new (storage) T(args...);
  } catch (const std::bad_alloc&) {
    made = false;
  }
  KROTest::stopFailingAllocations();
  return made;
}

// Each step fails each of the first allocations of one subscription in
// turn, with one more listener subscribed at every step, so that the
// failure meets every growth of the bus's lists.
TEST(SubscriptionFailure, ABusListenerThatFailedToSubscribeLeavesNoPositionBehind) {
  alignas(Counter) unsigned char storage[sizeof(Counter)];
  std::vector<std::unique_ptr<Counter>> others;
  others.reserve(64);
  for (int step = 0; step < 64; ++step) {
    for (long skipped = 0; skipped < 4; ++skipped) {
      if (constructFailing<Counter>(storage, skipped)) {
        std::launder(reinterpret_cast<Counter*>(storage))->~Counter();
        continue;
      }
      Counter* probe = new (storage) Counter;
      CMessageOper::PostMessageA(LISTENER_BROADCAST, kProbe, 0, 0);
      EXPECT_EQ(probe->heard, 1) << "step " << step << ", allocation " << skipped;
      probe->~Counter();
    }
    others.push_back(std::make_unique<Counter>());
  }
}

using ComponentFailure = KROTest::ViewTest;

TEST_F(ComponentFailure, AComponentThatFailedToJoinItsViewLeavesNoSlotBehind) {
  alignas(KROTest::ScriptedUI) unsigned char storage[sizeof(KROTest::ScriptedUI)];
  std::vector<KROTest::ScriptedUI*> others;
  others.reserve(64);
  for (int step = 0; step < 40; ++step) {
    for (long skipped = 0; skipped < 4; ++skipped) {
      if (constructFailing<KROTest::ScriptedUI>(storage, skipped, hWnd(), std::string("Probe"))) {
        std::launder(reinterpret_cast<KROTest::ScriptedUI*>(storage))->~ScriptedUI();
        continue;
      }
      auto* probe = new (storage) KROTest::ScriptedUI(hWnd(), "Probe");
      probe->answers[WM_LBUTTONDOWN] = 9;
      EXPECT_EQ(frame->MsgProc(WM_LBUTTONDOWN, 0, 0), 9) << "step " << step << ", allocation " << skipped;
      probe->~ScriptedUI();
    }
    others.push_back(new KROTest::ScriptedUI(hWnd(), "Other"));
  }
  KROTest::takeViewEvents();
}

}  // namespace
