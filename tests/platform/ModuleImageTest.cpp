// Which addresses lie in a loaded module's image: static storage of the
// program and of a library loaded later, not the heap or the stack, and a
// library's no longer once it is unloaded.
#include <gtest/gtest.h>

#include <memory>

#include "KROPlatform.h"
#include "YAVDynLib.h"

namespace {

int programStatic = 1;
int programZeroed;

TEST(ModuleImage, StaticStorageOfEveryLoadedModuleLiesInAnImageTheHeapAndStackDoNot) {
  EXPECT_TRUE(KROPlatform::inModuleImage(&programStatic));
  EXPECT_TRUE(KROPlatform::inModuleImage(&programZeroed));
  const auto heap = std::make_unique<int>(1);
  EXPECT_FALSE(KROPlatform::inModuleImage(heap.get()));
  int local = 0;
  EXPECT_FALSE(KROPlatform::inModuleImage(&local));
  EXPECT_FALSE(KROPlatform::inModuleImage(nullptr));

  // A library loaded after the first question counts too, until it goes.
  YAV::DynLib library(KRO_DYNLIB_PROBE);
  library.load();
  const void* value = library.getSymbol("kroDynLibProbeValue");
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(KROPlatform::inModuleImage(value));
  library.unload();
  EXPECT_FALSE(KROPlatform::inModuleImage(value));
}

}  // namespace
