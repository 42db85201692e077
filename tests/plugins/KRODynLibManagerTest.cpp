#include "KRODynLibManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "Journal.h"
#include "PluginDirectory.h"
#include "YAVDynLib.h"
#include "YAVException.h"

namespace {

using KRO::KRODynLibManager;
using KROTest::builtPlugin;
using KROTest::Journal;
using KROTest::PluginDirectory;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(KRODynLibManager, SamePathGivesTheSameObjectLoadedOnce) {
  const std::string path = builtPlugin("Alpha");
  Journal journal;
  KRODynLibManager registry;
  YAV::DynLib* first = registry.load(path);
  YAV::DynLib* second = registry.load(path);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->libraryName(), path);
  EXPECT_TRUE(first->isLoaded());
  EXPECT_NE(first->getSymbol("dllStartPlugin"), nullptr);
  EXPECT_THAT(journal.events(), ElementsAre("load " + path));
}

TEST(KRODynLibManager, PathsDifferingInLetterCaseAreTwoLibraries) {
  PluginDirectory plugins("case");
  plugins.placePlugin("Alpha", "Alpha.rpk");
  plugins.placePlugin("Alpha", "ALPHA.rpk");
  KRODynLibManager registry;
  YAV::DynLib* mixed = registry.load(plugins.pathOf("Alpha.rpk"));
  YAV::DynLib* upper = registry.load(plugins.pathOf("ALPHA.rpk"));
  EXPECT_NE(mixed, upper);
  EXPECT_EQ(upper->libraryName(), plugins.pathOf("ALPHA.rpk"));
}

TEST(KRODynLibManager, UnloadingNullDoesNothing) {
  Journal journal;
  KRODynLibManager registry;
  registry.unload(nullptr);
  EXPECT_THAT(journal.events(), IsEmpty());
}

TEST(KRODynLibManager, DestructionUnloadsInAscendingPathOrder) {
  PluginDirectory plugins("order");
  plugins.placePlugin("Beta", "b.rpk");
  plugins.placePlugin("Alpha", "a.rpk");
  Journal journal;
  {
    KRODynLibManager registry;
    registry.load(plugins.pathOf("b.rpk"));
    registry.load(plugins.pathOf("a.rpk"));
    journal.clear();
  }
  EXPECT_THAT(journal.events(), ElementsAre("unload " + plugins.pathOf("a.rpk"), "unload " + plugins.pathOf("b.rpk")));
}

TEST(KRODynLibManager, LoadAfterUnloadLoadsAgain) {
  const std::string path = builtPlugin("Alpha");
  Journal journal;
  KRODynLibManager registry;
  registry.unload(registry.load(path));
  YAV::DynLib* again = registry.load(path);
  EXPECT_TRUE(again->isLoaded());
  EXPECT_THAT(journal.events(), ElementsAre("load " + path, "unload " + path, "load " + path));
}

TEST(KRODynLibManager, FailedLoadPassesTheEngineExceptionAndKeepsNothing) {
  PluginDirectory plugins("bad");
  plugins.placeGarbage("z.rpk");
  const std::string path = plugins.pathOf("z.rpk");
  Journal journal;
  KRODynLibManager registry;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      registry.load(path);
      ADD_FAILURE() << "loading a file that is not a library succeeded";
    } catch (const YAV::Exception& failure) {
      EXPECT_EQ(failure.getNumber(), YAV::Exception::ERR_INTERNAL_ERROR);
      EXPECT_EQ(failure.getSource(), "DynLib::load");
      EXPECT_THAT(failure.getDescription(), StartsWith("Could not load dynamic library " + path));
    }
  }
  EXPECT_THAT(journal.events(), ElementsAre("load " + path, "load " + path));
}

}  // namespace
