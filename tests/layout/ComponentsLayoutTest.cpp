#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "InputBase.h"
#include "InputFactory.h"
#include "VirtualSlot.h"
#include "YAVScene.h"
#include "YAVSingleton.h"

namespace {

using KRO::CInputBase;
using KRO::ClassFactory;
using KRO::InputCreator;
using KRO::InputFactory;
using KRO::Object;

// Opens the protected fields and the non-virtual protected members of the
// controller base.
class InputProbe : public CInputBase {
public:
  InputProbe() : CInputBase("MyInput") {}

  using CInputBase::getPoint;
  bool fieldsInDeclaredOrder() const {
    return KROTest::ascending({&m_kindNames, &m_width, &m_height, &m_inputType, &m_boundingBox, &m_sceneManager,
                               &m_camera, &m_hTargetWnd, &m_inputText, &m_inputDescription});
  }
};

// A controller class compiled against the library appends its own virtual
// operations after the last slot of the base.
class ExtendedInput : public CInputBase {
public:
  ExtendedInput() : CInputBase("ExtendedInput") {}
  virtual void extra() {}
};

TEST(CInputBaseLayout, VirtualSlotsFollowTheFixedOrder) {
  using KROTest::slotOf;
  const struct Case {
    const char* name;
    int slot;
    int expected;
  } cases[] = {
      {"getClassName", slotOf(&CInputBase::getClassName), 1},
      {"getGUID", slotOf(&CInputBase::getGUID), 2},
      {"Object::getDescription", slotOf(&Object::getDescription), 3},
      {"onKeyDown", slotOf(&CInputBase::onKeyDown), 4},
      {"onKeyUp", slotOf(&CInputBase::onKeyUp), 5},
      {"onLButtonDblClk", slotOf(&CInputBase::onLButtonDblClk), 6},
      {"onLButtonDown", slotOf(&CInputBase::onLButtonDown), 7},
      {"onLButtonUp", slotOf(&CInputBase::onLButtonUp), 8},
      {"onMButtonDblClk", slotOf(&CInputBase::onMButtonDblClk), 9},
      {"onMButtonDown", slotOf(&CInputBase::onMButtonDown), 10},
      {"onMButtonUp", slotOf(&CInputBase::onMButtonUp), 11},
      {"onMouseMove", slotOf(&CInputBase::onMouseMove), 12},
      {"onMouseWheel", slotOf(&CInputBase::onMouseWheel), 13},
      {"onRButtonDblClk", slotOf(&CInputBase::onRButtonDblClk), 14},
      {"onRButtonDown", slotOf(&CInputBase::onRButtonDown), 15},
      {"onRButtonUp", slotOf(&CInputBase::onRButtonUp), 16},
      {"onActive", slotOf(&CInputBase::onActive), 17},
      {"onDisActive", slotOf(&CInputBase::onDisActive), 18},
      {"onSetup", slotOf(&CInputBase::onSetup), 19},
      {"setParam", slotOf(&CInputBase::setParam), 20},
      {"reset", slotOf(&CInputBase::reset), 21},
      {"FlyTo", slotOf(&CInputBase::FlyTo), 22},
      {"showConfigureDialog", slotOf(&CInputBase::showConfigureDialog), 23},
      {"setBoundingBox", slotOf(&CInputBase::setBoundingBox), 24},
      {"onZoom", slotOf(&CInputBase::onZoom), 25},
      {"setAutoMode", slotOf(&CInputBase::setAutoMode), 26},
      {"JumpTo", slotOf(&CInputBase::JumpTo), 27},
      {"setAzimuth", slotOf(&CInputBase::setAzimuth), 28},
      {"getAzimuth", slotOf(&CInputBase::getAzimuth), 29},
      {"setElevation", slotOf(&CInputBase::setElevation), 30},
      {"getElevation", slotOf(&CInputBase::getElevation), 31},
      {"getInputCenterInfo", slotOf(&CInputBase::getInputCenterInfo), 32},
      {"notify", slotOf(&CInputBase::notify), 33},
      {"onSize", slotOf(&CInputBase::onSize), 34},
      {"_OnMessage", slotOf(&CInputBase::_OnMessage), 35},
      {"jump", slotOf(&CInputBase::jump), 36},
      {"setPosition", slotOf(&CInputBase::setPosition), 37},
      {"onMove2D", slotOf(&CInputBase::onMove2D), 38},
      {"setInputCenterInfo", slotOf(&CInputBase::setInputCenterInfo), 39},
      {"first slot of a subclass", slotOf(&ExtendedInput::extra), 40},
      {"getType", slotOf(&CInputBase::getType), -1},
      {"CInputBase::getDescription", slotOf(&CInputBase::getDescription), -1},
      {"getPoint", slotOf(&InputProbe::getPoint), -1},
      {"updateTargetWindow", slotOf(&CInputBase::updateTargetWindow), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.slot, c.expected);
  }
  EXPECT_TRUE(std::has_virtual_destructor_v<CInputBase>);
  EXPECT_TRUE((std::is_same_v<decltype(&CInputBase::getClassName), const std::string& (Object::*)() const>));
  EXPECT_TRUE((std::is_same_v<decltype(&CInputBase::getGUID), const std::string& (Object::*)() const>));
}

TEST(CInputBaseLayout, FieldsFollowObjectsInDeclaredOrder) { EXPECT_TRUE(InputProbe().fieldsInDeclaredOrder()); }

// Each case leaves no registry behind.
class InputFactoryLayout : public ::testing::Test {
protected:
  void TearDown() override { delete YAV::Singleton<InputCreator>::getSingletonPtr(); }
};

// Probes that open the protected fields of the factory classes.
class FactoryProbe : public InputFactory {
public:
  FactoryProbe() : InputFactory("T", "G", "N") {}
  CInputBase* createObject(const std::string&) override { return nullptr; }
  void destroyObject(CInputBase*) override {}
  virtual void extra() {}
  bool fieldsInDeclaredOrder() const { return KROTest::ascending({&m_factoryType, &m_factoryGuid, &m_inputClassName}); }
};

class CreatorProbe : public InputCreator {
public:
  bool fieldsInDeclaredOrder() const { return KROTest::ascending({&m_factoryMap, &m_classNames}); }
};

TEST_F(InputFactoryLayout, FactoryClassesKeepTheirFixedLayout) {
  using Factory = ClassFactory<CInputBase>;
  EXPECT_TRUE(std::has_virtual_destructor_v<Factory>);
  EXPECT_EQ(KROTest::slotOf(&Factory::getType), 1);
  EXPECT_EQ(KROTest::slotOf(&Factory::getGuid), 2);
  EXPECT_EQ(KROTest::slotOf(&Factory::createObject), 3);
  EXPECT_EQ(KROTest::slotOf(&Factory::destroyObject), 4);
  EXPECT_EQ(KROTest::slotOf(&InputFactory::getClassName), -1);
  EXPECT_EQ(KROTest::slotOf(&FactoryProbe::extra), 5);  // InputFactory adds no slot
  EXPECT_TRUE(std::is_abstract_v<InputFactory>);
  EXPECT_FALSE(std::is_polymorphic_v<InputCreator>);

  // The probe registry becomes the instance while it lives, so it is built
  // while there is no other, and the factory probe only after it is gone.
  ASSERT_EQ(YAV::Singleton<InputCreator>::getSingletonPtr(), nullptr);
  EXPECT_TRUE(CreatorProbe().fieldsInDeclaredOrder());
  EXPECT_TRUE(FactoryProbe().fieldsInDeclaredOrder());
}

}  // namespace
