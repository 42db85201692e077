// A plug-in that needs a library of its own, which the system finds beside
// the plug-in only: through the plug-in's run path ($ORIGIN) on POSIX, the
// altered search path of the plug-in's directory on Windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ExpectedTexts.h"
#include "Journal.h"
#include "PluginDirectory.h"
#include "PluginManager.h"

namespace {

using KRO::PluginManager;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using KROTest::Gbk::kFailed;
using KROTest::Gbk::kLoad;
using KROTest::Gbk::kNotice;

// The start entry calls the library's function and is logged only when that
// answered; the pair also loads after it was moved away from where it was
// first placed; without the library the load fails as others do, with the
// system's reason naming the missing library.
TEST(PluginDependency, APluginFindsTheLibraryBesideItAndFailsNamingItWhenItIsMissing) {
  enum class Place { Beside, Moved, Removed };
  struct Case {
    const char* name;
    Place place;
  };
  const Case cases[] = {{"the library beside the plug-in", Place::Beside},
                        {"the pair moved to another directory", Place::Moved},
                        {"the library removed", Place::Removed}};
  const std::string dependency = std::filesystem::path(KRO_TEST_DEPENDENCY).filename().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PluginDirectory> first(std::in_place, "dependency");
    first->placePlugin("Dependent", "Dependent.rpk");
    first->placeCopy(KRO_TEST_DEPENDENCY, dependency);
    PluginDirectory moved("dependency_moved");
    const PluginDirectory* plugins = &*first;
    if (c.place == Place::Moved) {
      moved.placeCopy(first->pathOf("Dependent.rpk"), "Dependent.rpk");
      moved.placeCopy(first->pathOf(dependency), dependency);
      first.reset();
      plugins = &moved;
    }
    if (c.place == Place::Removed) first->remove(dependency);
    const std::string path = plugins->pathOf("Dependent.rpk");

    Journal journal;
    auto manager = std::make_unique<PluginManager>();
    manager->loadPlugins(plugins->dir());
    if (c.place != Place::Removed) {
      EXPECT_THAT(journal.events(),
                  ElementsAre("load " + path, "start Dependent", "post PLUGIN_LOADED " + path + " 1"));
    } else {
      EXPECT_THAT(journal.events(),
                  ElementsAre("load " + path,
                              AllOf(StartsWith("log Could not load dynamic library " + path), HasSubstr(dependency)),
                              "box " + kNotice + "|" + kLoad + path + kFailed, "post PLUGIN_LOADED " + path + " 1"));
    }
    journal.clear();
    manager.reset();
    if (c.place != Place::Removed) {
      EXPECT_THAT(journal.events(), ElementsAre("shutdown Dependent", "stop Dependent", "unload " + path));
    } else {
      EXPECT_THAT(journal.events(), ElementsAre());
    }
  }
}

}  // namespace
