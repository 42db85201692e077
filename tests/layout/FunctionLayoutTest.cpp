#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "FunctionItem.h"
#include "FunctionItemManager.h"
#include "FunctionTestSupport.h"
#include "PluginBase.h"
#include "VirtualSlot.h"

namespace {

using KRO::FunctionItem;
using KRO::FunctionItemGroup;
using KRO::FunctionItemManager;
using KRO::FunctionPluginBase;
using KRO::KRO_WORK_CONTEXT;
using KRO::PluginBase;
using KROTest::slotOf;
using KROTest::virtualSlot;

TEST(FunctionItemLayout, ItemAndGroupTablesAreDestructorThenClear) {
  EXPECT_TRUE(std::has_virtual_destructor_v<FunctionItem>);
  EXPECT_EQ(slotOf(&FunctionItem::clear), 1);
  EXPECT_EQ(slotOf(&FunctionItemGroup::clear), 1);
  EXPECT_EQ(slotOf(&FunctionItem::setType), -1);
  EXPECT_EQ(slotOf(&FunctionItemGroup::appendItem), -1);
}

class ItemFieldProbe : public FunctionItem {
public:
  bool inDeclaredOrder() const {
    return KROTest::ascending({&m_type, &m_name, &m_state, &m_position, &m_description, &m_functionType});
  }
};

class GroupFieldProbe : public FunctionItemGroup {
public:
  GroupFieldProbe() : FunctionItemGroup(nullptr) {}
  bool inDeclaredOrder() const { return KROTest::ascending({&m_functionType, &m_children, &m_manager}); }
};

TEST(FunctionItemLayout, FieldsAreDeclaredInRecordOrder) {
  EXPECT_TRUE(ItemFieldProbe().inDeclaredOrder());
  EXPECT_TRUE(GroupFieldProbe().inDeclaredOrder());
  EXPECT_EQ(sizeof(KRO::FunctionItemType), 4u);
}

// Reaches the protected fields of the manager.
class ManagerProbe : public KROTest::TestManager {
public:
  bool inDeclaredOrder() const { return KROTest::ascending({&m_rootItem, &m_lastPosition, &m_menu}); }
};

TEST(FunctionItemManagerLayout, TableHasTheSevenSlotsInOrder) {
  EXPECT_TRUE(std::has_virtual_destructor_v<FunctionItemManager>);
  EXPECT_EQ(slotOf(&FunctionItemManager::executeFunction), 1);
  EXPECT_EQ(slotOf(&FunctionItemManager::registerFunctions), 2);
  EXPECT_EQ(slotOf(&FunctionItemManager::unRegisterFunctions), 3);
  EXPECT_EQ(slotOf(&FunctionItemManager::getHMenu), 4);
  EXPECT_EQ(slotOf(&FunctionItemManager::_getNextMenuUINT), 5);
  EXPECT_EQ(slotOf(&KROTest::TestManager::genMenu), 6);  // protected, made public by the test manager
  EXPECT_EQ(slotOf(&FunctionItemManager::getItemName), -1);
}

TEST(FunctionItemManagerLayout, FieldsAreDeclaredInRecordOrder) { EXPECT_TRUE(ManagerProbe().inDeclaredOrder()); }

class ConcretePlugin : public FunctionPluginBase {
public:
  void executeFunction(const std::string&, unsigned, long) override {}
  void registerFunctions() override {}
};

// Offset of the FunctionItemManager part, whose table is the second one.
std::ptrdiff_t managerOffset() {
  ConcretePlugin plugin;
  return reinterpret_cast<const char*>(static_cast<FunctionItemManager*>(&plugin)) -
         reinterpret_cast<const char*>(&plugin);
}

template <typename Derived>
void expectManagerTableIn() {
  const std::ptrdiff_t offset = managerOffset();
  ASSERT_GT(offset, 0);
  struct Case {
    const char* name;
    KROTest::VirtualSlot slot;
    int expected;
  };
  const Case cases[] = {
      {"executeFunction",
       virtualSlot(
           static_cast<void (Derived::*)(const std::string&, unsigned, long)>(&FunctionItemManager::executeFunction)),
       1},
      {"registerFunctions", virtualSlot(static_cast<void (Derived::*)()>(&FunctionItemManager::registerFunctions)), 2},
      {"unRegisterFunctions", virtualSlot(static_cast<void (Derived::*)()>(&FunctionItemManager::unRegisterFunctions)),
       3},
      {"getHMenu", virtualSlot(static_cast<HMENU (Derived::*)()>(&FunctionItemManager::getHMenu)), 4},
      {"_getNextMenuUINT", virtualSlot(static_cast<unsigned (Derived::*)()>(&FunctionItemManager::_getNextMenuUINT)),
       5},
      {"genMenu", virtualSlot(static_cast<void (Derived::*)()>(&KROTest::TestManager::genMenu)), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.slot.slot, c.expected);
    EXPECT_EQ(c.slot.table, offset);
  }
}

TEST(PluginBaseLayout, ObjectTableComesFirstAndManagerTableSecond) {
  EXPECT_EQ(slotOf(&PluginBase::getClassName), 1);
  EXPECT_EQ(slotOf(&PluginBase::getGUID), 2);
  EXPECT_EQ(slotOf(&PluginBase::getDescription), 3);
  EXPECT_EQ(virtualSlot(&PluginBase::getClassName).table, 0);
  EXPECT_EQ(slotOf(&PluginBase::getVersion), -1);
  expectManagerTableIn<PluginBase>();
}

TEST(FunctionPluginBaseLayout, HandlersFollowTheObjectSlots) {
  struct Case {
    const char* name;
    KROTest::VirtualSlot slot;
    int expected;
  };
  const Case cases[] = {
      {"onLButtonDown", virtualSlot(&FunctionPluginBase::onLButtonDown), 4},
      {"onLButtonUp", virtualSlot(&FunctionPluginBase::onLButtonUp), 5},
      {"onRButtonUp", virtualSlot(&FunctionPluginBase::onRButtonUp), 6},
      {"onMouseMove", virtualSlot(&FunctionPluginBase::onMouseMove), 7},
      {"onKeyDown", virtualSlot(&FunctionPluginBase::onKeyDown), 8},
      {"onKeyUp", virtualSlot(&FunctionPluginBase::onKeyUp), 9},
      {"onMouseWheel", virtualSlot(&FunctionPluginBase::onMouseWheel), 10},
      {"onRButtonDblClk", virtualSlot(&FunctionPluginBase::onRButtonDblClk), 11},
      {"onRButtonDown", virtualSlot(&FunctionPluginBase::onRButtonDown), 12},
      {"onLButtonDblClk", virtualSlot(&FunctionPluginBase::onLButtonDblClk), 13},
      {"onCommond", virtualSlot(&FunctionPluginBase::onCommond), 14},
      {"begin", virtualSlot(&FunctionPluginBase::begin), 15},
      {"end", virtualSlot(&FunctionPluginBase::end), 16},
      {"defaultWndProc", virtualSlot(&FunctionPluginBase::defaultWndProc), 17},
      {"renderGraph", virtualSlot(&FunctionPluginBase::renderGraph), 18},
      {"renderGraph2D", virtualSlot(&FunctionPluginBase::renderGraph2D), 19},
      {"setup", virtualSlot(&FunctionPluginBase::setup), 20},
      {"getDescription", virtualSlot(&FunctionPluginBase::getDescription), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.slot.slot, c.expected);
    EXPECT_EQ(c.slot.table, 0);
  }
  expectManagerTableIn<FunctionPluginBase>();
}

TEST(WorkContextLayout, SixPointerSizedFieldsInOrderAllNullAtFirst) {
  constexpr std::size_t word = sizeof(void*);
  EXPECT_TRUE(std::is_standard_layout_v<KRO_WORK_CONTEXT>);
  EXPECT_EQ(sizeof(KRO_WORK_CONTEXT), 6 * word);
  EXPECT_EQ(offsetof(KRO_WORK_CONTEXT, viewport), 0 * word);
  EXPECT_EQ(offsetof(KRO_WORK_CONTEXT, hWnd), 1 * word);
  EXPECT_EQ(offsetof(KRO_WORK_CONTEXT, sceneManager), 2 * word);
  EXPECT_EQ(offsetof(KRO_WORK_CONTEXT, camera), 3 * word);
  EXPECT_EQ(offsetof(KRO_WORK_CONTEXT, renderTarget), 4 * word);
  EXPECT_EQ(offsetof(KRO_WORK_CONTEXT, reserved), 5 * word);
  const KRO_WORK_CONTEXT context;
  EXPECT_EQ(context.viewport, nullptr);
  EXPECT_EQ(context.hWnd, nullptr);
  EXPECT_EQ(context.renderTarget, nullptr);
  EXPECT_EQ(context.reserved, 0);
}

}  // namespace
