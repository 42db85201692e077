#include "Object.h"

#include <gtest/gtest.h>

#include <string>

#include "ExpectedTexts.h"
#include "VirtualSlot.h"

namespace {

using KRO::Object;

using KROTest::Gbk::kUserDefinedPlugin;

TEST(Object, DefaultObjectHasEmptyUnregisteredClassName) {
  Object object;
  EXPECT_EQ(object.getClassName(), "");
  EXPECT_EQ(object.getGUID(), "");
  EXPECT_EQ(object.getDescription(), "");
  EXPECT_EQ(object.getHandle(), "");
  EXPECT_EQ(object.isA(""), 1);
  EXPECT_EQ(object.isKindOf(""), 0);
  EXPECT_EQ(object.getType(), kUserDefinedPlugin);
  EXPECT_EQ(object.getIndex(), -1);
  EXPECT_EQ(object.getUserData(), 0UL);
}

TEST(Object, NamingConstructorRegistersItsName) {
  Object object("MyClass");
  EXPECT_EQ(object.getClassName(), "MyClass");
  EXPECT_EQ(object.getGUID(), "MyClass");
  EXPECT_EQ(object.isA("MyClass"), 1);
  EXPECT_EQ(object.isKindOf("MyClass"), 1);
  EXPECT_EQ(object.getType(), kUserDefinedPlugin);
  EXPECT_EQ(object.getDescription(), "");
  EXPECT_EQ(object.getIndex(), -1);
  EXPECT_EQ(object.getUserData(), 0UL);
}

TEST(Object, LaterClassNameDecidesIsAWhileEveryNameStaysKind) {
  Object object("A");
  object.setClassName("B");
  object.setClassName("B");
  EXPECT_EQ(object.isA("A"), 0);
  EXPECT_EQ(object.isA("B"), 1);
  EXPECT_EQ(object.isKindOf("A"), 1);
  EXPECT_EQ(object.isKindOf("B"), 1);
  EXPECT_EQ(object.getGUID(), "B");
}

TEST(Object, SetGUIDIsSetClassName) {
  Object object;
  object.setGUID("X");
  EXPECT_EQ(object.getClassName(), "X");
  EXPECT_EQ(object.isA("X"), 1);
  EXPECT_EQ(object.isKindOf("X"), 1);
}

TEST(Object, NamesCompareByteForByte) {
  Object object("Abc");
  EXPECT_EQ(object.isA("abc"), 0);
  EXPECT_EQ(object.isKindOf("abc"), 0);
  EXPECT_EQ(object.isA("Abc "), 0);
}

TEST(Object, NameAndHandleAreOneField) {
  Object object;
  object.setName("n");
  EXPECT_EQ(object.getHandle(), "n");
  object.setHandle("h");
  EXPECT_EQ(object.getName(), "h");
}

TEST(Object, PlainAttributesKeepWhatIsSet) {
  Object object;
  object.setType("t");
  object.setDescription("d");
  object.setIndex(7);
  object.setUserData(0xFFFFFFFFUL);
  EXPECT_EQ(object.getType(), "t");
  EXPECT_EQ(object.getDescription(), "d");
  EXPECT_EQ(object.getIndex(), 7);
  EXPECT_EQ(object.getUserData(), 0xFFFFFFFFUL);
}

// A subclass that overrides getClassName moves the GUID with it, because the
// GUID is read through the virtual operation.
class Renamed : public Object {
public:
  const std::string& getClassName() const override { return m_own; }

private:
  std::string m_own = "Renamed";
};

TEST(Object, GUIDFollowsAnOverriddenClassName) {
  Renamed renamed;
  const Object& object = renamed;
  EXPECT_EQ(object.getGUID(), "Renamed");
}

TEST(Object, CopiesCarryEveryRegisteredName) {
  Object source("A");
  source.setClassName("B");
  source.setHandle("h");
  source.setDescription("d");
  source.setType("t");
  source.setIndex(3);
  source.setUserData(9);

  Object constructed(source);
  Object assigned("OnlyTarget");
  assigned = source;

  for (Object* copy : {&constructed, &assigned}) {
    EXPECT_EQ(copy->isKindOf("A"), 1);
    EXPECT_EQ(copy->isKindOf("B"), 1);
    EXPECT_EQ(copy->isA("B"), 1);
    EXPECT_EQ(copy->getHandle(), "h");
    EXPECT_EQ(copy->getDescription(), "d");
    EXPECT_EQ(copy->getType(), "t");
    EXPECT_EQ(copy->getIndex(), 3);
    EXPECT_EQ(copy->getUserData(), 9UL);
  }
  EXPECT_EQ(assigned.isKindOf("OnlyTarget"), 0);
}

TEST(Object, SelfAssignmentChangesNothing) {
  Object object("A");
  object.setClassName("B");
  Object& alias = object;
  object = alias;
  EXPECT_EQ(object.isA("B"), 1);
  EXPECT_EQ(object.isKindOf("A"), 1);
}

}  // namespace
