#include "FunctionItem.h"

#include <gtest/gtest.h>

#include "FunctionTestSupport.h"

namespace {

using KRO::FIT_GROUP;
using KRO::FIT_ITEM;
using KRO::FIT_SEPARATOR;
using KRO::FunctionItem;
using KRO::FunctionItemGroup;
using KRO::FunctionItemType;

FunctionItem filledItem() {
  FunctionItem item;
  item.setType(FIT_SEPARATOR);
  item.setName("n");
  item.setState(true);
  item.setPosition(42);
  item.setDescription("d");
  item.setFunctionType("f");
  return item;
}

void expectFilled(FunctionItem& item) {
  EXPECT_EQ(item.getType(), FIT_SEPARATOR);
  EXPECT_EQ(item.getName(), "n");
  EXPECT_TRUE(item.getState());
  EXPECT_EQ(item.getPosition(), 42u);
  EXPECT_EQ(item.getDescription(), "d");
  EXPECT_EQ(item.getFunctionType(), "f");
}

TEST(FunctionItem, DefaultItemIsAnUnnumberedPlainItemNamedNone) {
  FunctionItem item;
  EXPECT_EQ(item.getType(), FIT_ITEM);
  EXPECT_EQ(item.getName(), "NONE");
  EXPECT_EQ(item.getDescription(), "NONE");
  EXPECT_EQ(item.getFunctionType(), "NONE");
  EXPECT_FALSE(item.getState());
  EXPECT_EQ(item.getPosition(), 0xFFFFFFFFu);
}

TEST(FunctionItem, CopiesCarryAllSixFields) {
  const FunctionItem source = filledItem();
  FunctionItem constructed(source);
  FunctionItem assigned;
  assigned = source;
  expectFilled(constructed);
  expectFilled(assigned);
}

TEST(FunctionItem, SwitchStateInvertsTheFlag) {
  FunctionItem item;
  item.switchState();
  EXPECT_TRUE(item.getState());
  item.switchState();
  EXPECT_FALSE(item.getState());
}

TEST(FunctionItem, TypeOfAPlainItemNeverBecomesGroup) {
  struct Case {
    const char* name;
    FunctionItemType requested;
    FunctionItemType expected;
  };
  const Case cases[] = {
      {"separator", FIT_SEPARATOR, FIT_SEPARATOR},
      {"value without a meaning", static_cast<FunctionItemType>(7), static_cast<FunctionItemType>(7)},
      {"negative value", static_cast<FunctionItemType>(-3), static_cast<FunctionItemType>(-3)},
      {"group refused", FIT_GROUP, FIT_SEPARATOR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FunctionItem item;
    item.setType(FIT_SEPARATOR);
    item.setType(c.requested);
    EXPECT_EQ(item.getType(), c.expected);
  }
}

TEST(FunctionItem, GroupStaysAGroup) {
  FunctionItemGroup group(nullptr);
  EXPECT_EQ(group.getType(), FIT_GROUP);
  group.setType(FIT_ITEM);
  EXPECT_EQ(group.getType(), FIT_GROUP);

  // Assigning a plain item through the base class copies its fields but not its kind.
  FunctionItem& asItem = group;
  asItem = filledItem();
  EXPECT_EQ(group.getType(), FIT_GROUP);
  EXPECT_EQ(group.getName(), "n");
  EXPECT_EQ(group.getPosition(), 42u);
}

TEST(FunctionItem, CopyOfAGroupIsAPlainItem) {
  FunctionItemGroup group(nullptr);
  group.setName("g");
  group.setPosition(3);
  FunctionItem copy(group);
  EXPECT_EQ(copy.getType(), FIT_ITEM);
  EXPECT_EQ(copy.getName(), "g");
  EXPECT_EQ(copy.getPosition(), 3u);

  FunctionItem assigned = filledItem();
  assigned = group;
  EXPECT_EQ(assigned.getType(), FIT_SEPARATOR);
  EXPECT_EQ(assigned.getName(), "g");
}

}  // namespace
