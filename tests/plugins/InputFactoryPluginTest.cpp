#include <gtest/gtest.h>

#include <string>

#include "InputFactory.h"
#include "PluginDirectory.h"
#include "PluginManager.h"

namespace {

using KRO::InputCreator;

// The factory and the controllers live in the plug-in, the registry in the
// library: each side calls the other's virtual operations.
TEST(PluginInputFactory, FactoryOfALoadedPluginCreatesItsControllersUntilThePluginIsUnloaded) {
  const std::string path = KROTest::builtPlugin("InputFactory");
  {
    KRO::PluginManager manager;
    manager.loadPlugin(path);
    KRO::InputFactory* factory = InputCreator::getSingleton().getFactory("{PLUGIN-INPUT-FACTORY}");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getType(), "plug-in input");
    EXPECT_EQ(factory->getClassName(), "PluginInput");

    KRO::CInputBase* input = InputCreator::getSingleton().create("mine", "{PLUGIN-INPUT-FACTORY}");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getClassName(), "PluginInput");
    EXPECT_EQ(input->getName(), "mine");
    EXPECT_EQ(input->_OnMessage(WM_KEYDOWN, 41, 0), 0) << "the base discards the handler's result";
    EXPECT_EQ(input->onKeyDown(41, 0), 42);
    factory->destroyObject(input);

    KRO::CInputBase* byClass = InputCreator::getSingleton().createByClassName("PluginInput");
    ASSERT_NE(byClass, nullptr);
    factory->destroyObject(byClass);
  }
  EXPECT_EQ(InputCreator::getSingleton().getFactory("{PLUGIN-INPUT-FACTORY}"), nullptr);
  delete YAV::Singleton<InputCreator>::getSingletonPtr();
}

}  // namespace
