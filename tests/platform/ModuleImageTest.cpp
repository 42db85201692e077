// Which addresses lie in a loaded module's image: static storage of the
// program and of a library loaded later, not the heap or the stack, and a
// library's no longer once it is unloaded.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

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

// Each answer of the batch is the single question's, however the kinds of
// storage are mixed; a library loaded after one batch counts in the next.
TEST(ModuleImage, ABatchAnswersForEachAddressAsTheSingleQuestionAndSeesALibraryLoadedSinceTheLastBatch) {
  const auto heap = std::make_unique<int>(1);
  const auto moreHeap = std::make_unique<int[]>(64);
  int local = 0;
  YAV::DynLib library(KRO_DYNLIB_PROBE);

  struct Case {
    const void* address;
    bool isStatic;
  };
  const std::vector<Case> mixed = {
      {&programStatic, true}, {heap.get(), false}, {&programZeroed, true}, {&moreHeap[63], false},
      {nullptr, false},       {&local, false},     {&moreHeap[0], false},  {&programStatic, true},
  };
  std::vector<const void*> addresses;
  for (const Case& each : mixed) addresses.push_back(each.address);
  std::vector<char> answers(addresses.size() + 1, 2);  // one past the end, never written
  bool* const written = reinterpret_cast<bool*>(answers.data());
  static_assert(sizeof(bool) == sizeof(char));
  KROPlatform::inModuleImages(addresses.data(), addresses.size(), written);
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    EXPECT_EQ(answers[i] != 0, mixed[i].isStatic) << "address " << i;
    EXPECT_EQ(KROPlatform::inModuleImage(mixed[i].address), mixed[i].isStatic) << "address " << i;
  }
  EXPECT_EQ(answers.back(), 2);

  KROPlatform::inModuleImages(addresses.data(), 0, written);  // nothing asked: nothing written
  EXPECT_EQ(answers[0], 1);

  library.load();
  const void* value = library.getSymbol("kroDynLibProbeValue");
  ASSERT_NE(value, nullptr);
  const void* afterLoad[] = {heap.get(), value, &programStatic};
  bool loaded[] = {true, false, false};
  KROPlatform::inModuleImages(afterLoad, 3, loaded);
  EXPECT_FALSE(loaded[0]);
  EXPECT_TRUE(loaded[1]);
  EXPECT_TRUE(loaded[2]);

  library.unload();
  bool unloaded[] = {true, true, false};
  KROPlatform::inModuleImages(afterLoad, 3, unloaded);
  EXPECT_FALSE(unloaded[0]);
  EXPECT_FALSE(unloaded[1]);
  EXPECT_TRUE(unloaded[2]);
}

}  // namespace
