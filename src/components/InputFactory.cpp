#include "InputFactory.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "KROCrt.h"
#include "KROWin32.h"
#include "YAVException.h"
#include "core/PluginCall.h"
#include "core/PluginHoldings.h"
#include "core/Report.h"
#include "components/ComponentState.h"
#include "core/Texts.h"

namespace KRO {

// Exported through the declaration in the header; repeating the attribute
// here would be ignored.
template class ClassFactory<CInputBase>;

namespace {

// Hosts recognise the duplicate-factory exception by its file and line, so
// both are fixed texts instead of following this file's name and edits.
constexpr char kDuplicateFactoryFile[] = "src/components/KROPluginBase.cpp";
constexpr long kDuplicateFactoryLine = 365;

constexpr char kGeneratedNamePrefix[] = "Inputer::";

// The names show whole seconds, and refreshing the time zone (_tzset
// re-reads the zone file) and formatting the texts cost far more than the
// creation they name: the texts are made again only when the second or TZ,
// the zone's input that a program controls, has changed since the last name.
void refresh(detail::GeneratedName& now) {
  const std::time_t second = std::time(nullptr);
  const char* tz = std::getenv("TZ");
  if (second == now.second && (tz != nullptr) == now.zoneSet && (tz == nullptr || now.zone == tz)) return;
  _tzset();
  _strdate(now.date);
  _strtime(now.time);
  now.second = second;
  now.zoneSet = tz != nullptr;
  now.zone = tz != nullptr ? tz : "";
}

// The result lives in one string that the next call overwrites; callers copy
// it at once. Not re-entrant, like everything on the GUI thread. The counter
// counts every generated name of the process, also those whose creation then
// fails; it starts at 0 when the library is loaded.
const std::string& generateUniqueName(const std::string& prefix) {
  detail::GeneratedName& name = detail::generatedName();
  refresh(name);
  const unsigned int n = detail::componentState().generatedNames++;
  // The decimal digits, no padding: what YAV::StringConverter::toString(n, 0,
  // ' ', 0) writes, without a string stream.
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  name.text.assign(prefix);
  name.text += "::";
  name.text.append(digits, static_cast<std::size_t>(end - digits));
  name.text += "::";
  name.text += name.date;
  name.text += name.time;
  return name.text;
}

using FactoryMap = std::map<std::string, InputFactory*>;

}  // namespace

namespace detail {

// What the library keeps beside each registry, so that no operation walks
// all its factories or names: InputCreator's exported layout has no room.
//
// A factory is filed under its class name at the first look-up after its
// registration, not at the registration itself, which runs before the
// plug-in's own constructor: a subclass that sets m_inputClassName there is
// found by the name it set. Later, the only change of a class name the
// library sees is InputFactory's assignment (FactoryIndex::renames), after
// which every factory is filed again; the look-up also checks its answer, so
// that a name changed behind the library's back is not answered with a
// factory that no longer carries it.
struct CreatorIndex {
  // The GUIDs filed under each class name, in the map's (byte) order.
  std::unordered_map<std::string, std::set<std::string>> guidsByName;
  // Each filed GUID with the class name it is filed under.
  std::unordered_map<std::string, std::string> filedName;
  // The registered GUIDs not filed yet.
  std::unordered_set<std::string> unfiled;
  // Each registered factory with the GUIDs it is registered under.
  std::unordered_map<const InputFactory*, std::vector<std::string>> guidsOf;
  // How often each class name occurs in m_classNames, and the length that
  // makes: the field is protected, so a subclass may change it itself.
  std::unordered_map<std::string, std::size_t> listed;
  std::size_t listedTotal = 0;
  std::size_t registered = 0;  // the map's size that guidsOf stands for
  std::uint64_t renamesSeen = 0;
};

struct FactoryIndex {
  std::unordered_map<const InputCreator*, CreatorIndex> creators;
  std::uint64_t renames = 0;
};

}  // namespace detail

namespace {

using detail::CreatorIndex;

void countListed(CreatorIndex& index, const std::vector<std::string>& classNames) {
  index.listed.clear();
  for (const std::string& name : classNames) ++index.listed[name];
  index.listedTotal = classNames.size();
}

// The index of `creator`, built again from its map whenever it cannot be
// trusted: on first use, after a copy was assigned to the registry, after a
// subclass changed the map or the names itself, after an update ran out of
// memory.
CreatorIndex& indexOf(const InputCreator* creator, const FactoryMap& map, const std::vector<std::string>& classNames) {
  detail::FactoryIndex*& all = detail::componentState().factoryIndex;
  if (all == nullptr) all = new detail::FactoryIndex();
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
  detail::FactoryIndex*& all = detail::componentState().factoryIndex;
  if (all == nullptr) return;
  all->creators.erase(creator);
  if (all->creators.empty()) {
    delete all;
    all = nullptr;
  }
}

// Makes the next use of the index build it again.
void distrust(CreatorIndex& index) noexcept { index.registered = static_cast<std::size_t>(-1); }

void unfile(CreatorIndex& index, const std::string& guid) {
  const auto filed = index.filedName.find(guid);
  if (filed == index.filedName.end()) return;
  const auto guids = index.guidsByName.find(filed->second);
  if (guids != index.guidsByName.end() && guids->second.erase(guid) != 0 && guids->second.empty())
    index.guidsByName.erase(guids);
  index.filedName.erase(filed);
}

// Files what is registered and not filed yet, or everything again after an
// assignment renamed a factory.
void fileRegistered(CreatorIndex& index, const FactoryMap& map) {
  const std::uint64_t renames = detail::componentState().factoryIndex->renames;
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

// Both forms of addFactory, once the GUID is known to be free.
void add(const InputCreator* creator, FactoryMap& map, std::vector<std::string>& classNames, InputFactory* factory,
         const std::string& guid) {
  CreatorIndex& index = indexOf(creator, map, classNames);
  map[guid] = factory;
  classNames.push_back(factory->getClassName());
  registered(index, factory, guid, classNames.back());
}

}  // namespace

InputFactory::InputFactory(const std::string& type, const std::string& guid, const std::string& className)
    : ClassFactory<CInputBase>(), m_inputClassName(className) {
  m_factoryType = type;
  m_factoryGuid = guid;
  InputCreator::getSingletonPtr()->addFactory(this, m_factoryGuid);
}

InputFactory::InputFactory(const InputFactory& other) = default;

// A registered factory keeps its registrations, under the class name it now
// carries: the look-ups by class name file every factory again.
InputFactory& InputFactory::operator=(const InputFactory& other) {
  const bool renamed = m_inputClassName != other.m_inputClassName;
  ClassFactory<CInputBase>::operator=(other);
  m_inputClassName = other.m_inputClassName;
  if (renamed && detail::componentState().factoryIndex != nullptr) ++detail::componentState().factoryIndex->renames;
  return *this;
}

// Removing by this factory's own GUID would take away whatever is registered
// under it: the original of a copy, or the earlier factory of a duplicate
// GUID. Only the entries that point at this object are removed, so none is
// left dangling either (after an assignment changed the GUID, say).
InputFactory::~InputFactory() {
  detail::Watch::gone(static_cast<const void*>(this));  // a sweep watches a static factory across its unload
  InputCreator* creator = InputCreator::getSingletonPtr();
  CreatorIndex& index = indexOf(creator, creator->getFactoryList(), creator->getClassNameSet());
  const auto entry = index.guidsOf.find(this);
  if (entry == index.guidsOf.end()) return;
  const std::vector<std::string> guids = entry->second;
  for (const std::string& guid : guids)
    if (creator->getFactory(guid) == this) creator->removeFactory(guid);
}

const std::string& InputFactory::getClassName() { return m_inputClassName; }

InputCreator::InputCreator() = default;

// A copy going away must not take the live registry's place with it.
InputCreator::~InputCreator() {
  dropIndexOf(this);
  if (ms_Singleton == this) ms_Singleton = nullptr;
}

InputCreator::InputCreator(const InputCreator& other) = default;

InputCreator& InputCreator::operator=(const InputCreator& other) {
  m_factoryMap = other.m_factoryMap;
  m_classNames = other.m_classNames;
  dropIndexOf(this);
  return *this;
}

InputCreator& InputCreator::getSingleton() { return *getSingletonPtr(); }

InputCreator* InputCreator::getSingletonPtr() {
  if (ms_Singleton == nullptr) new InputCreator();  // the constructor makes it the instance
  return ms_Singleton;
}

void InputCreator::addFactory(InputFactory* factory) {
  if (factory == nullptr) return;
  const std::string guid = factory->getGuid();
  if (m_factoryMap.count(guid) != 0)
    // Number 7 ("already created"), not 6: hosts match the number.
    throw YAV::Exception(YAV::Exception::ERR_ITEM_NOT_FOUND,
                         Text::kDuplicateInputFactoryPrefix + guid + Text::kDuplicateInputFactorySuffix,
                         "InputFactory::addFactory", kDuplicateFactoryFile, kDuplicateFactoryLine);
  add(this, m_factoryMap, m_classNames, factory, guid);
}

void InputCreator::addFactory(InputFactory* factory, const std::string& guid) {
  if (factory == nullptr) return;
  if (m_factoryMap.count(guid) != 0) {
    Report::log(Text::kDuplicateFactoryLogPrefix + guid + Text::kDuplicateFactoryLogSuffix);
    return;
  }
  add(this, m_factoryMap, m_classNames, factory, guid);
}

void InputCreator::removeFactory(const std::string& guid) {
  const auto it = m_factoryMap.find(guid);
  if (it == m_factoryMap.end()) return;
  CreatorIndex& index = indexOf(this, m_factoryMap, m_classNames);
  InputFactory* factory = it->second;
  const std::string& className = factory->getClassName();
  const auto name = firstListed(index, m_classNames, className);
  if (name != m_classNames.end()) {
    m_classNames.erase(name);
    unlisted(index, className);
  }
  // `guid` may be the key itself: the map entry goes last.
  unregistered(index, factory, guid);
  m_factoryMap.erase(it);
}

InputFactory* InputCreator::getFactory(const std::string& guid) {
  const auto it = m_factoryMap.find(guid);
  return it != m_factoryMap.end() ? it->second : nullptr;
}

const std::map<std::string, InputFactory*>& InputCreator::getFactoryList() { return m_factoryMap; }

const std::vector<std::string>& InputCreator::getClassNameSet() { return m_classNames; }

CInputBase* InputCreator::create(const std::string& guid) {
  const std::string name = generateUniqueName(kGeneratedNamePrefix);
  return create(name, guid);
}

CInputBase* InputCreator::create(const std::string& name, const std::string& guid) {
  InputFactory* factory = getFactory(guid);
  if (factory == nullptr) {
    Report::notice(Text::kNoInputFactory + guid);
    return nullptr;
  }
  // The factory is plug-in code: what it throws stops here, as no controller.
  // It may unregister meanwhile, so its class name is read before.
  const std::string made = factory->getClassName();
  CInputBase* const created =
      detail::callPlugin(detail::CodeCallee(detail::Running::codeOf(factory), "createObject", guid, "input factory"),
                         static_cast<CInputBase*>(nullptr), [factory, &name] { return factory->createObject(name); });
  // A view holds a controller under the controller's own class name: asked
  // for the factory's, RemoveInputBase and ExistInputBase would not find it.
  if (created != nullptr && created->Object::getClassName() != made) {
    try {
      Report::log(Text::kWarningPrefix + std::string("input factory ") + made + " (GUID " + guid +
                  ") made an input controller of class " + created->Object::getClassName() +
                  "; views hold it under that class name, not under " + made);
    } catch (...) {
      // A log listener that throws loses the line; the controller is made.
    }
  }
  return created;
}

// Created through the GUID the factory was found under: a factory registered
// under another key than its own getGuid() would otherwise not be found again.
// An answer whose class name is no longer the one it was filed under has the
// index built again and asked once more.
//
// A class name that the index does not know may still be a factory's: a
// subclass may have set the protected m_inputClassName after the factory was
// filed. That look-up walks the map, as the registry has always been walked,
// and a factory found so has the index built again.
CInputBase* InputCreator::createByClassName(const std::string& className) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    CreatorIndex& index = indexOf(this, m_factoryMap, m_classNames);
    fileRegistered(index, m_factoryMap);
    const auto filed = index.guidsByName.find(className);
    if (filed == index.guidsByName.end()) break;
    const auto entry = m_factoryMap.find(*filed->second.begin());
    if (entry != m_factoryMap.end() && entry->second->getClassName() == className) {
      const std::string guid = entry->first;  // the factory may unregister while it creates
      return create(guid);
    }
    distrust(index);
  }
  for (const auto& entry : m_factoryMap) {
    if (entry.second->getClassName() != className) continue;
    const std::string guid = entry.first;
    if (detail::componentState().factoryIndex != nullptr) ++detail::componentState().factoryIndex->renames;
    return create(guid);
  }
  return nullptr;
}

// The template's accessor: a sweep creates no registry.
void detail::PluginHoldings::sweepFactories(Sweep& sweep) {
  InputCreator* creator = YAV::Singleton<InputCreator>::getSingletonPtr();
  if (creator == nullptr) return;
  std::vector<std::string> guids;
  for (const auto& entry : creator->getFactoryList()) {
    if (!sweep.leftBehind(entry.second)) continue;
    guids.push_back(entry.first);
    sweep.note(entry.second, nullptr, "input factory", entry.second->getClassName(),
               "the input creator's factories (GUID " + entry.first + ")");
  }
  for (const std::string& guid : guids) creator->removeFactory(guid);
}

}  // namespace KRO
