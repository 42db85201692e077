// Withdrawing a function plugin from every view: taking it out of the
// registry, or destroying it, leaves no view pointing at it, and tells the
// plugin nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "FunctionPluginManager.h"
#include "SubFrame.h"
#include "ViewFixture.h"

namespace {

using KROTest::ScriptedPlugin;
using KROTest::SecondView;
using KROTest::takeViewEvents;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A scripted plugin whose items its constructor built already, so that the
// registry's registerFunctions() adds none twice.
class Tool : public ScriptedPlugin {
public:
  explicit Tool(const std::string& handle) : ScriptedPlugin(handle) {}
  void registerFunctions() override {}
};

class Withdrawal : public KROTest::ViewTest {
protected:
  // `tool` made active in the main view and in a second one, saved on the
  // main view's edit-state stack and named by a frame state of its own.
  void SetUp() override {
    ViewTest::SetUp();
    second = std::make_unique<SecondView>(*dispatcher);
    registry.addFunctionPlugin(tool.get());
    for (HWND view : {second->handle(), hWnd()}) {
      dispatcher->setActiveWnd(view);
      registry.executePluginFunc(tool.get(), 10001, 5, 6);
    }
    frame->pushEditState();
    KRO::_KRO_FRAME_STATE_INFO own;
    own.plugin = tool.get();
    own.itemId = 10002;
    frame->addFrameState(999, &own);
    takeViewEvents();
    window.clear();
  }

  void TearDown() override {
    second.reset();
    ViewTest::TearDown();
  }

  // What is left of `tool` in `view`: nothing when withdrawn.
  static void expectNoTrace(KRO::SubFrame& view) {
    EXPECT_EQ(view.getActiveFunctionPlugin(), nullptr);
    for (unsigned long id : {KRO::FRAME_STATE_EDIT, 999ul}) {
      SCOPED_TRACE(id);
      if (KRO::_KRO_FRAME_STATE_INFO* record = view.getFrameStateInfo(id)) {
        EXPECT_EQ(record->plugin, nullptr);
      }
    }
    if (KRO::_KRO_FRAME_STATE_INFO* saved = view.topEditStateInfo()) {
      EXPECT_EQ(saved->plugin, nullptr);
    }
  }

  KRO::FunctionPluginManager registry;
  std::unique_ptr<Tool> tool = std::make_unique<Tool>("tool");
  std::unique_ptr<SecondView> second;
};

struct Way {
  const char* name;
  std::function<void(KRO::FunctionPluginManager&, std::unique_ptr<Tool>&)> withdraw;
};

void PrintTo(const Way& c, std::ostream* out) { *out << c.name; }

class WithdrawalWays : public Withdrawal, public ::testing::WithParamInterface<Way> {};

TEST_P(WithdrawalWays, LeaveNoViewPointingAtThePluginAndTellItNothing) {
  GetParam().withdraw(registry, tool);
  EXPECT_THAT(takeViewEvents(), IsEmpty());
  EXPECT_EQ(registry.getFunctionPlugin("tool"), nullptr);
  expectNoTrace(*frame);
  expectNoTrace(*second->frame());
  // The records keep what they said besides the plugin.
  EXPECT_EQ(frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT)->itemId, 10001u);
  EXPECT_EQ(frame->getFrameStateInfo(KRO::FRAME_STATE_EDIT)->lParam, 6);
  EXPECT_EQ(frame->getFrameStateInfo(999)->itemId, 10002u);

  // The view's messages reach its window, and the next plugin finds no
  // previous one to end; bringing the saved edit state back activates none.
  send(WM_LBUTTONDOWN, 1, 2);
  EXPECT_EQ(window.count(WM_LBUTTONDOWN), 1);
  EXPECT_EQ(frame->popEditState(), 1);
  EXPECT_EQ(frame->getActiveFunctionPlugin(), nullptr);
  Tool next("next");
  registry.addFunctionPlugin(&next);
  registry.executePluginFunc(&next, 10000, 0, 0);
  EXPECT_THAT(takeViewEvents(), ElementsAre("next begin viewport", "next exec Measure|0|0"));
}

INSTANTIATE_TEST_SUITE_P(
    Withdrawal, WithdrawalWays,
    ::testing::Values(Way{"RemovingThePlugin", [](KRO::FunctionPluginManager& r,
                                                  std::unique_ptr<Tool>& t) { r.removeFunctionPlugin(t.get()); }},
                      Way{"RemovingItsHandle", [](KRO::FunctionPluginManager& r,
                                                  std::unique_ptr<Tool>&) { r.removeFunctionPlugin("tool"); }},
                      Way{"DestroyingIt", [](KRO::FunctionPluginManager&, std::unique_ptr<Tool>& t) { t.reset(); }}),
    [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// The handle form withdraws the plugin it erased, not a namesake that the
// registry no longer holds; the plugin form withdraws its argument as well.
TEST_F(Withdrawal, RemovalWithdrawsThePluginsItNamesOnly) {
  Tool namesake("tool");  // replaces `tool` in the registry, which stays active in the views
  registry.addFunctionPlugin(&namesake);
  registry.removeFunctionPlugin("tool");
  EXPECT_EQ(frame->getActiveFunctionPlugin(), tool.get());
  EXPECT_EQ(second->frame()->getActiveFunctionPlugin(), tool.get());

  registry.removeFunctionPlugin(tool.get());  // no entry under its handle any more
  expectNoTrace(*frame);
  expectNoTrace(*second->frame());
  EXPECT_THAT(takeViewEvents(), IsEmpty());
}

// A plugin that ends its own time in a view by leaving the registry, from
// its end(1) while another plugin is being activated, does not stop that one.
TEST_F(Withdrawal, APluginMayWithdrawItselfFromItsOwnEnd) {
  struct Leaving : Tool {
    explicit Leaving(KRO::FunctionPluginManager& registry) : Tool("leaving"), registry(registry) {}
    int end(long reason) override {
      registry.removeFunctionPlugin(this);
      return Tool::end(reason);
    }
    KRO::FunctionPluginManager& registry;
  } leaving(registry);
  registry.addFunctionPlugin(&leaving);
  registry.executePluginFunc(&leaving, 10000, 0, 0);
  takeViewEvents();
  registry.executePluginFunc(tool.get(), 10000, 0, 0);
  EXPECT_THAT(takeViewEvents(), ElementsAre("leaving end 1", "tool begin viewport", "tool exec Measure|0|0"));
  EXPECT_EQ(frame->getActiveFunctionPlugin(), tool.get());
  EXPECT_EQ(registry.getFunctionPlugin("leaving"), nullptr);
}

}  // namespace
