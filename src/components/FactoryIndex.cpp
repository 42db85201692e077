#include "FactoryIndex.h"

#include <algorithm>

#include "components/ComponentState.h"

namespace KRO::detail {
namespace {

void countListed(CreatorIndex& index, const std::vector<std::string>& classNames) {
  index.listed.clear();
  for (const std::string& name : classNames) ++index.listed[name];
  index.listedTotal = classNames.size();
}

void unfile(CreatorIndex& index, const std::string& guid) {
  const auto filed = index.filedName.find(guid);
  if (filed == index.filedName.end()) return;
  const auto guids = index.guidsByName.find(filed->second);
  if (guids != index.guidsByName.end() && guids->second.erase(guid) != 0 && guids->second.empty())
    index.guidsByName.erase(guids);
  index.filedName.erase(filed);
}

void registered(CreatorIndex& index, InputFactory* factory, const std::string& guid, const std::string& className) {
  try {
    index.guidsOf[factory].push_back(guid);
    index.unfiled.insert(guid);
    ++index.listed[className];
  } catch (...) {
    distrust(index);
    index.listedTotal = static_cast<std::size_t>(-1);
    return;
  }
  ++index.registered;
  ++index.listedTotal;
}

}  // namespace

CreatorIndex& indexOf(const InputCreator* creator, const FactoryMap& map, const std::vector<std::string>& classNames) {
  FactoryIndex*& all = componentState().factoryIndex;
  if (all == nullptr) all = new FactoryIndex();
  CreatorIndex& index = all->creators[creator];
  if (index.registered != map.size()) {
    index = CreatorIndex();
    for (const auto& entry : map) {
      index.guidsOf[entry.second].push_back(entry.first);
      index.unfiled.insert(entry.first);
    }
    index.registered = map.size();
    index.renamesSeen = all->renames;
  }
  if (index.listedTotal != classNames.size()) countListed(index, classNames);
  return index;
}

void dropIndexOf(const InputCreator* creator) {
  FactoryIndex*& all = componentState().factoryIndex;
  if (all == nullptr) return;
  all->creators.erase(creator);
  if (all->creators.empty()) {
    delete all;
    all = nullptr;
  }
}

void distrust(CreatorIndex& index) noexcept { index.registered = static_cast<std::size_t>(-1); }

void fileRegistered(CreatorIndex& index, const FactoryMap& map) {
  const std::uint64_t renames = componentState().factoryIndex->renames;
  if (index.renamesSeen != renames) {
    index.guidsByName.clear();
    index.filedName.clear();
    index.unfiled.clear();
    for (const auto& entry : map) index.unfiled.insert(entry.first);
    index.renamesSeen = renames;
  }
  // Emptying a hash set costs its buckets, empty or not.
  if (index.unfiled.empty()) return;
  for (const std::string& guid : index.unfiled) {
    const auto entry = map.find(guid);
    if (entry == map.end()) continue;
    unfile(index, guid);
    const std::string& name = entry->second->getClassName();
    index.filedName.emplace(guid, name);
    index.guidsByName[name].insert(guid);
  }
  index.unfiled.clear();
}

void unregistered(CreatorIndex& index, InputFactory* factory, const std::string& guid) {
  unfile(index, guid);
  index.unfiled.erase(guid);
  const auto owned = index.guidsOf.find(factory);
  if (owned == index.guidsOf.end()) return distrust(index);
  std::vector<std::string>& guids = owned->second;
  const auto at = std::find(guids.begin(), guids.end(), guid);
  if (at == guids.end()) return distrust(index);
  guids.erase(at);
  if (guids.empty()) index.guidsOf.erase(owned);
  --index.registered;
}

// The first element equal to `name`. A name listed once is looked for from
// both ends at once: a library's static factories go in the reverse order of
// their registration, so theirs are found at the end, and factories that go
// in the order they came are found at the front.
std::vector<std::string>::iterator firstListed(CreatorIndex& index, std::vector<std::string>& classNames,
                                               const std::string& name) {
  const auto count = index.listed.find(name);
  if (count == index.listed.end()) return classNames.end();
  if (count->second == 1) {
    for (std::size_t front = 0, back = classNames.size(); front < back; ++front) {
      if (classNames[front] == name) return classNames.begin() + static_cast<std::ptrdiff_t>(front);
      if (classNames[--back] == name) return classNames.begin() + static_cast<std::ptrdiff_t>(back);
    }
    return classNames.end();
  }
  return std::find(classNames.begin(), classNames.end(), name);
}

void unlisted(CreatorIndex& index, const std::string& name) {
  const auto count = index.listed.find(name);
  if (count != index.listed.end() && --count->second == 0) index.listed.erase(count);
  --index.listedTotal;
}

void addFactory(const InputCreator* creator, FactoryMap& map, std::vector<std::string>& classNames,
                InputFactory* factory, const std::string& guid) {
  CreatorIndex& index = indexOf(creator, map, classNames);
  map[guid] = factory;
  classNames.push_back(factory->getClassName());
  registered(index, factory, guid, classNames.back());
}

void factoryRenamed() noexcept {
  if (componentState().factoryIndex != nullptr) ++componentState().factoryIndex->renames;
}

}  // namespace KRO::detail
