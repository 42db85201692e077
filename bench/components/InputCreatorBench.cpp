// Creating input controllers through the registry of factories, against a
// map look-up and the same virtual create.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "InputFactory.h"
#include "Paired.h"

namespace {

using KRO::CInputBase;
using KRO::InputCreator;
using KRO::InputFactory;

// A controller that keeps the instance name its factory was given.
class BenchInput : public CInputBase {
public:
  BenchInput(const std::string& className, const std::string& instanceName)
      : CInputBase(className), m_instanceName(instanceName) {}

private:
  std::string m_instanceName;
};

class BenchFactory : public InputFactory {
public:
  BenchFactory(const std::string& guid, const std::string& className) : InputFactory("BenchFactory", guid, className) {}
  CInputBase* createObject(const std::string& name) override { return new BenchInput(getClassName(), name); }
  void destroyObject(CInputBase* object) override { delete object; }
};

// `count` registered factories; GUIDs in the usual 38 characters. The one
// asked for is the one with the largest GUID, which the registry's walk in
// GUID order reaches last.
class Factories {
public:
  explicit Factories(int count) {
    char guid[64];
    char className[32];
    for (int i = 0; i < count; ++i) {
      std::snprintf(guid, sizeof guid, "{6F1C0D2A-4B7E-4C11-9A3D-%012d}", i);
      std::snprintf(className, sizeof className, "BenchInput%04d", i);
      m_factories.push_back(std::make_unique<BenchFactory>(guid, className));
      m_byClassName[className] = m_factories.back().get();
      m_byGuid[guid] = m_factories.back().get();
    }
  }

  BenchFactory& wanted() { return *m_factories.back(); }
  // Last made first, as a plug-in library's static factories go.
  void destroyLastFirst() {
    while (!m_factories.empty()) m_factories.pop_back();
  }
  const std::map<std::string, InputFactory*>& byClassName() const { return m_byClassName; }
  const std::map<std::string, InputFactory*>& byGuid() const { return m_byGuid; }

private:
  std::vector<std::unique_ptr<BenchFactory>> m_factories;
  std::map<std::string, InputFactory*> m_byClassName;
  std::map<std::string, InputFactory*> m_byGuid;
};

// As long as the names the registry generates.
const std::string kInstanceName = "Inputer::::123::12/21/2408:15:30";

void check(benchmark::State& state, CInputBase* input, const std::string& className) {
  if (input == nullptr || input->getClassName() != className) state.SkipWithError("wrong controller");
  delete input;
}

void createByClassName(benchmark::State& state, int count) {
  Factories factories(count);
  const std::string className = factories.wanted().getClassName();
  InputCreator& creator = InputCreator::getSingleton();
  for (auto _ : state) delete creator.createByClassName(className);
  check(state, creator.createByClassName(className), className);
}

void createByGuid(benchmark::State& state, int count) {
  Factories factories(count);
  const std::string guid = factories.wanted().getGuid();
  InputCreator& creator = InputCreator::getSingleton();
  for (auto _ : state) delete creator.create(guid);
  check(state, creator.create(guid), factories.wanted().getClassName());
}

void mapFindCreate(benchmark::State& state, const std::map<std::string, InputFactory*>& map, const std::string& key) {
  for (auto _ : state) {
    const auto it = map.find(key);
    delete (it != map.end() ? it->second->createObject(kInstanceName) : nullptr);
  }
}

void mapFindByClassName(benchmark::State& state, int count) {
  Factories factories(count);
  mapFindCreate(state, factories.byClassName(), factories.wanted().getClassName());
}

void mapFindByGuid(benchmark::State& state, int count) {
  Factories factories(count);
  mapFindCreate(state, factories.byGuid(), factories.wanted().getGuid());
}

// Destroying `count` registered factories, in the order they were made;
// made anew (untimed) for every iteration.
void destroyFactories(benchmark::State& state, int count) {
  for (auto _ : state) {
    auto factories = std::make_unique<Factories>(count);
    const auto start = std::chrono::steady_clock::now();
    factories.reset();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (InputCreator::getSingleton().createByClassName("BenchInput0000") != nullptr)
    state.SkipWithError("a destroyed factory is still registered");
}

void destroyFactoriesLastFirst(benchmark::State& state, int count) {
  for (auto _ : state) {
    Factories factories(count);
    const auto start = std::chrono::steady_clock::now();
    factories.destroyLastFirst();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (InputCreator::getSingleton().createByClassName("BenchInput0000") != nullptr)
    state.SkipWithError("a destroyed factory is still registered");
}

// The same objects and the maps of a registry, erased from as each goes.
void destroyMappedObjects(benchmark::State& state, int count) {
  using Map = std::map<std::string, std::unique_ptr<std::string>>;
  for (auto _ : state) {
    Map byGuid;
    Map byClassName;
    char key[64];
    for (int i = 0; i < count; ++i) {
      std::snprintf(key, sizeof key, "{6F1C0D2A-4B7E-4C11-9A3D-%012d}", i);
      byGuid.emplace(key, std::make_unique<std::string>(kInstanceName));
      std::snprintf(key, sizeof key, "BenchInput%04d", i);
      byClassName.emplace(key, std::make_unique<std::string>(kInstanceName));
    }
    const auto start = std::chrono::steady_clock::now();
    while (!byGuid.empty()) {
      byGuid.erase(byGuid.begin());
      byClassName.erase(byClassName.begin());
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

const std::vector<int> kFactoryCounts = {1, 10, 100, 1000, 10000};

const int kRegistered = [] {
  for (const int count : {10, 100, 1000}) {
    const std::string suffix = "/factories:" + std::to_string(count);
    KROBench::pair(
        "BM_InputCreator_CreateByClassName" + suffix, [=](benchmark::State& s) { createByClassName(s, count); },
        "BM_Map_FindCreate" + suffix, [=](benchmark::State& s) { mapFindByClassName(s, count); });
  }
  KROBench::pair(
      "BM_InputCreator_Create/factories:10", [](benchmark::State& s) { createByGuid(s, 10); },
      "BM_Map_FindGuidCreate/factories:10", [](benchmark::State& s) { mapFindByGuid(s, 10); });
  using KROBench::GrowthRow;
  KROBench::growth(GrowthRow("BM_InputCreator_CreateByClassName", createByClassName, "BM_Map_FindCreate",
                             mapFindByClassName, "factories", kFactoryCounts));
  KROBench::growth(GrowthRow("BM_InputFactory_Destroy", destroyFactories, "BM_Map_EraseDestroy", destroyMappedObjects,
                             "factories", kFactoryCounts)
                       .operationsPerIteration([](int count) { return count; })
                       .manualTime());
  KROBench::growth(GrowthRow("BM_InputFactory_Destroy/last-first", destroyFactoriesLastFirst, "BM_Map_EraseDestroy",
                             destroyMappedObjects, "factories", kFactoryCounts)
                       .operationsPerIteration([](int count) { return count; })
                       .manualTime());
  return 0;
}();

}  // namespace
