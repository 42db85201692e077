#include "PluginBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ExpectedTexts.h"
#include "FunctionTestSupport.h"
#include "MenuText.h"

namespace {

using KRO::FIT_ITEM;
using KRO::FunctionItemManager;
using KRO::FunctionPluginBase;
using KRO::KRO_WORK_CONTEXT;
using KRO::Object;
using KRO::PluginBase;

using KROTest::Gbk::kUserDefinedPlugin;

// Implements only what a plugin must; reports its destruction.
class MinimalPlugin : public FunctionPluginBase {
public:
  explicit MinimalPlugin(int* destroyed = nullptr) : m_destroyed(destroyed) {}
  ~MinimalPlugin() override {
    if (m_destroyed != nullptr) ++*m_destroyed;
  }

  void registerFunctions() override {
    getRootItem()->appendItem(FIT_ITEM, "Measure");
    getRootItem()->appendItem(FIT_ITEM, "Clear");
  }
  void executeFunction(const std::string& name, unsigned wParam, long lParam) override {
    executed = name + ":" + std::to_string(wParam) + ":" + std::to_string(lParam);
  }
  void setVersion(const std::string& version) { m_version = version; }

  std::string executed;

private:
  int* m_destroyed;
};

TEST(PluginBase, NewPluginIsADefaultObjectWithAnEmptyTree) {
  MinimalPlugin plugin;
  EXPECT_EQ(plugin.getVersion(), "");
  EXPECT_EQ(plugin.getClassName(), "");
  EXPECT_EQ(plugin.getHandle(), "");
  EXPECT_EQ(plugin.getType(), kUserDefinedPlugin);
  EXPECT_EQ(plugin.getRootItem()->size(), 0u);
  EXPECT_EQ(plugin.getRootItem()->getFunctionItemManager(), static_cast<FunctionItemManager*>(&plugin));
}

TEST(PluginBase, DerivedPluginSetsItsVersion) {
  MinimalPlugin plugin;
  plugin.setVersion("7.0");
  EXPECT_EQ(plugin.getVersion(), "7.0");
}

TEST(PluginBase, RegisteredFunctionsReachTheMenuAndExecuteByName) {
  MinimalPlugin plugin;
  plugin.registerFunctions();
  EXPECT_EQ(KROTest::menuText(plugin.getHMenu()), "Measure=10000 Clear=10001");
  plugin.executeFunction(plugin.getItemName(10001), 3, -4);
  EXPECT_EQ(plugin.executed, "Clear:3:-4");
}

TEST(PluginBase, DeletingThroughEitherBaseDestroysThePlugin) {
  const std::function<void(MinimalPlugin*)> deleters[] = {
      [](MinimalPlugin* p) { delete static_cast<Object*>(p); },
      [](MinimalPlugin* p) { delete static_cast<FunctionItemManager*>(p); },
      [](MinimalPlugin* p) { delete static_cast<PluginBase*>(p); },
  };
  for (const auto& destroy : deleters) {
    int destroyed = 0;
    auto* plugin = new MinimalPlugin(&destroyed);
    plugin->registerFunctions();
    const HMENU menu = plugin->getHMenu();
    destroy(plugin);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsMenu(menu));
  }
}

TEST(FunctionPluginBase, DefaultHandlersLetEveryMessageThrough) {
  using Handler = long (FunctionPluginBase::*)(KRO_WORK_CONTEXT*, unsigned int, long);
  struct Case {
    const char* name;
    Handler handler;
  };
  const Case cases[] = {
      {"onLButtonDown", &FunctionPluginBase::onLButtonDown}, {"onLButtonUp", &FunctionPluginBase::onLButtonUp},
      {"onRButtonUp", &FunctionPluginBase::onRButtonUp},     {"onMouseMove", &FunctionPluginBase::onMouseMove},
      {"onKeyDown", &FunctionPluginBase::onKeyDown},         {"onKeyUp", &FunctionPluginBase::onKeyUp},
      {"onMouseWheel", &FunctionPluginBase::onMouseWheel},   {"onRButtonDblClk", &FunctionPluginBase::onRButtonDblClk},
      {"onRButtonDown", &FunctionPluginBase::onRButtonDown}, {"onLButtonDblClk", &FunctionPluginBase::onLButtonDblClk},
      {"onCommond", &FunctionPluginBase::onCommond},
  };
  MinimalPlugin plugin;
  KRO_WORK_CONTEXT context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((plugin.*c.handler)(&context, 0x0001, 0x00020003), 1);
    EXPECT_EQ((plugin.*c.handler)(nullptr, 0, 0), 1);
  }
  EXPECT_EQ(plugin.defaultWndProc(&context, WM_MBUTTONDOWN, 0, 0), 1);
  EXPECT_EQ(plugin.begin(0), 1);
  EXPECT_EQ(plugin.end(1), 1);
  plugin.renderGraph(&context);
  plugin.renderGraph2D(&context);
  plugin.setup();
}

}  // namespace
