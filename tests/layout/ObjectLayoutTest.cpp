#include <gtest/gtest.h>

#include <type_traits>

#include "Object.h"
#include "VirtualSlot.h"

namespace {

using KRO::Object;

TEST(ObjectLayout, VirtualSlotsAreDestructorThenClassNameGUIDDescription) {
  EXPECT_TRUE(std::has_virtual_destructor_v<Object>);
  EXPECT_EQ(KROTest::slotOf(&Object::getClassName), 1);
  EXPECT_EQ(KROTest::slotOf(&Object::getGUID), 2);
  EXPECT_EQ(KROTest::slotOf(&Object::getDescription), 3);
  EXPECT_EQ(KROTest::slotOf(&Object::getType), -1);
  EXPECT_EQ(KROTest::slotOf(&Object::isKindOf), -1);
}

class FieldProbe : public Object {
public:
  bool fieldsInDeclaredOrder() const {
    return KROTest::ascending({&m_className, &m_description, &m_type, &m_handle, &m_index, &m_userData, &m_kindNames});
  }
};

TEST(ObjectLayout, FieldsAreDeclaredInRecordOrder) { EXPECT_TRUE(FieldProbe().fieldsInDeclaredOrder()); }

}  // namespace
