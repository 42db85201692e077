#include <gtest/gtest.h>

#include <type_traits>

#include "SubDLLThreadManager.h"
#include "SubFrame.h"
#include "UIBase.h"
#include "VirtualSlot.h"
#include "WindowMsgDispatcher.h"

namespace {

using KRO::_KRO_FRAME_STATE_INFO;
using KRO::CUIBase;
using KRO::SubDLLThreadManager;
using KRO::SubFrame;
using KRO::WindowMsgDispatcher;
using KROTest::slotOf;
using KROTest::virtualSlot;

TEST(SubFrameLayout, TableIsObjectsWithNoSlotOfItsOwn) {
  EXPECT_TRUE(std::has_virtual_destructor_v<SubFrame>);
  EXPECT_EQ(slotOf(&SubFrame::getClassName), 1);
  EXPECT_EQ(slotOf(&SubFrame::getGUID), 2);
  EXPECT_EQ(slotOf(&SubFrame::getDescription), 3);
  EXPECT_EQ(virtualSlot(&SubFrame::getClassName).table, 0);
  EXPECT_EQ(slotOf(&SubFrame::MsgProc), -1);
  EXPECT_EQ(slotOf(&SubFrame::AddInputBase), -1);
  EXPECT_EQ(slotOf(&SubFrame::setFrameState), -1);
}

// Reaches the protected fields.
class SubFrameProbe : public SubFrame {
public:
  SubFrameProbe() : SubFrame(nullptr, nullptr) {}
  bool inDeclaredOrder() const {
    return KROTest::ascending({&m_kindNames, &m_viewType, &m_viewport, &m_frameStates, &m_activeFunctionPlugin,
                               &m_frameState, &m_editStateStack, &m_hParentWnd, &m_uiList, &m_activeInput, &m_inputMap,
                               &m_enable});
  }
};

TEST(SubFrameLayout, FieldsFollowObjectsInRecordOrder) { EXPECT_TRUE(SubFrameProbe().inDeclaredOrder()); }

TEST(CUIBaseLayout, HandlersFollowTheObjectSlotsInOrder) {
  const struct Case {
    const char* name;
    KROTest::VirtualSlot slot;
    int expected;
  } cases[] = {
      {"getClassName", virtualSlot(&CUIBase::getClassName), 1},
      {"getGUID", virtualSlot(&CUIBase::getGUID), 2},
      {"getDescription", virtualSlot(&CUIBase::getDescription), 3},
      {"onLButtonDown", virtualSlot(&CUIBase::onLButtonDown), 4},
      {"onLButtonUp", virtualSlot(&CUIBase::onLButtonUp), 5},
      {"onRButtonUp", virtualSlot(&CUIBase::onRButtonUp), 6},
      {"onMouseMove", virtualSlot(&CUIBase::onMouseMove), 7},
      {"onKeyDown", virtualSlot(&CUIBase::onKeyDown), 8},
      {"onMouseWheel", virtualSlot(&CUIBase::onMouseWheel), 9},
      {"onRButtonDblClk", virtualSlot(&CUIBase::onRButtonDblClk), 10},
      {"onRButtonDown", virtualSlot(&CUIBase::onRButtonDown), 11},
      {"onLButtonDblClk", virtualSlot(&CUIBase::onLButtonDblClk), 12},
      {"onCommond", virtualSlot(&CUIBase::onCommond), 13},
      {"_OnMessage", virtualSlot(&CUIBase::_OnMessage), 14},
  };
  EXPECT_TRUE(std::has_virtual_destructor_v<CUIBase>);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.slot.slot, c.expected);
    EXPECT_EQ(c.slot.table, 0);
  }
}

class UIBaseProbe : public CUIBase {
public:
  UIBaseProbe() : CUIBase(nullptr) {}
  bool inDeclaredOrder() const { return KROTest::ascending({&m_kindNames, &m_uiText, &m_hWnd}); }
};

TEST(CUIBaseLayout, FieldsFollowObjectsInRecordOrder) { EXPECT_TRUE(UIBaseProbe().inDeclaredOrder()); }

TEST(FrameStateInfoLayout, FieldsInRecordOrderAndANewRecordIsEmpty) {
  const _KRO_FRAME_STATE_INFO info;
  EXPECT_TRUE(
      KROTest::ascending({&info.plugin, &info.stateName, &info.itemId, &info.extraText, &info.wParam, &info.lParam}));
  EXPECT_TRUE((std::is_same_v<decltype(_KRO_FRAME_STATE_INFO::plugin), KRO::FunctionPluginBase*>));
  EXPECT_TRUE((std::is_same_v<decltype(_KRO_FRAME_STATE_INFO::itemId), unsigned int>));
  EXPECT_TRUE((std::is_same_v<decltype(_KRO_FRAME_STATE_INFO::wParam), unsigned int>));
  EXPECT_TRUE((std::is_same_v<decltype(_KRO_FRAME_STATE_INFO::lParam), long>));
  EXPECT_EQ(info.plugin, nullptr);
  EXPECT_EQ(info.stateName, "");
  EXPECT_EQ(info.extraText, "");
  EXPECT_EQ(info.wParam, 0u);
  EXPECT_EQ(info.lParam, 0);
}

class DispatcherProbe : public WindowMsgDispatcher {
public:
  bool inDeclaredOrder() const { return KROTest::ascending({&m_activeWnd, &m_enabled}); }
};

TEST(WindowMsgDispatcherLayout, OnlyTheDestructorIsVirtualAndTheFieldsAreInOrder) {
  EXPECT_TRUE(std::has_virtual_destructor_v<WindowMsgDispatcher>);
  EXPECT_EQ(slotOf(&WindowMsgDispatcher::addWnd), -1);
  EXPECT_EQ(slotOf(&WindowMsgDispatcher::_routeMessage), -1);
  EXPECT_TRUE(DispatcherProbe().inDeclaredOrder());
}

TEST(SubDLLThreadManagerLayout, IsAPlainSingletonWithoutVirtualTable) {
  EXPECT_FALSE(std::is_polymorphic_v<SubDLLThreadManager>);
  EXPECT_FALSE(std::has_virtual_destructor_v<SubDLLThreadManager>);
  EXPECT_EQ(SubDLLThreadManager::getSingletonPtr(), nullptr);
  {
    SubDLLThreadManager manager;
    EXPECT_EQ(SubDLLThreadManager::getSingletonPtr(), &manager);
    EXPECT_EQ(&SubDLLThreadManager::getSingleton(), &manager);
  }
  EXPECT_EQ(SubDLLThreadManager::getSingletonPtr(), nullptr);
}

}  // namespace
