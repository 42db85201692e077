#include "InputFactory.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>

#include "FactoryIndex.h"
#include "KROCrt.h"
#include "KROWin32.h"
#include "YAVException.h"
#include "components/ComponentState.h"
#include "core/GuiThread.h"
#include "core/PluginCall.h"
#include "core/PluginHoldings.h"
#include "core/Report.h"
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
  if (renamed) detail::factoryRenamed();
  return *this;
}

// Removing by this factory's own GUID would take away whatever is registered
// under it: the original of a copy, or the earlier factory of a duplicate
// GUID. Only the entries that point at this object are removed, so none is
// left dangling either (after an assignment changed the GUID, say).
InputFactory::~InputFactory() {
  detail::Watch::gone(static_cast<const void*>(this));  // a sweep watches a static factory across its unload
  InputCreator* creator = InputCreator::getSingletonPtr();
  detail::CreatorIndex& index = detail::indexOf(creator, creator->getFactoryList(), creator->getClassNameSet());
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
  detail::dropIndexOf(this);
  if (ms_Singleton == this) ms_Singleton = nullptr;
}

InputCreator::InputCreator(const InputCreator& other) = default;

InputCreator& InputCreator::operator=(const InputCreator& other) {
  m_factoryMap = other.m_factoryMap;
  m_classNames = other.m_classNames;
  detail::dropIndexOf(this);
  return *this;
}

InputCreator& InputCreator::getSingleton() { return *getSingletonPtr(); }

InputCreator* InputCreator::getSingletonPtr() {
  if (ms_Singleton == nullptr) new InputCreator();  // the constructor makes it the instance
  return ms_Singleton;
}

void InputCreator::addFactory(InputFactory* factory) {
  detail::onGuiThread("InputCreator::addFactory");
  if (factory == nullptr) return;
  const std::string guid = factory->getGuid();
  if (m_factoryMap.count(guid) != 0)
    // Number 7 ("already created"), not 6: hosts match the number.
    throw YAV::Exception(YAV::Exception::ERR_ITEM_NOT_FOUND,
                         Text::kDuplicateInputFactoryPrefix + guid + Text::kDuplicateInputFactorySuffix,
                         "InputFactory::addFactory", kDuplicateFactoryFile, kDuplicateFactoryLine);
  detail::addFactory(this, m_factoryMap, m_classNames, factory, guid);
}

void InputCreator::addFactory(InputFactory* factory, const std::string& guid) {
  detail::onGuiThread("InputCreator::addFactory");
  if (factory == nullptr) return;
  if (m_factoryMap.count(guid) != 0) {
    Report::log(Text::kDuplicateFactoryLogPrefix + guid + Text::kDuplicateFactoryLogSuffix);
    return;
  }
  detail::addFactory(this, m_factoryMap, m_classNames, factory, guid);
}

void InputCreator::removeFactory(const std::string& guid) {
  detail::onGuiThread("InputCreator::removeFactory");
  const auto it = m_factoryMap.find(guid);
  if (it == m_factoryMap.end()) return;
  detail::CreatorIndex& index = detail::indexOf(this, m_factoryMap, m_classNames);
  InputFactory* factory = it->second;
  const std::string& className = factory->getClassName();
  const auto name = detail::firstListed(index, m_classNames, className);
  if (name != m_classNames.end()) {
    m_classNames.erase(name);
    detail::unlisted(index, className);
  }
  // `guid` may be the key itself: the map entry goes last.
  detail::unregistered(index, factory, guid);
  m_factoryMap.erase(it);
}

InputFactory* InputCreator::getFactory(const std::string& guid) {
  detail::onGuiThread("InputCreator::getFactory");
  const auto it = m_factoryMap.find(guid);
  return it != m_factoryMap.end() ? it->second : nullptr;
}

const std::map<std::string, InputFactory*>& InputCreator::getFactoryList() { return m_factoryMap; }

const std::vector<std::string>& InputCreator::getClassNameSet() { return m_classNames; }

CInputBase* InputCreator::create(const std::string& guid) {
  detail::onGuiThread("InputCreator::create");
  const std::string name = generateUniqueName(kGeneratedNamePrefix);
  return create(name, guid);
}

CInputBase* InputCreator::create(const std::string& name, const std::string& guid) {
  detail::onGuiThread("InputCreator::create");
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
  detail::onGuiThread("InputCreator::createByClassName");
  for (int attempt = 0; attempt < 2; ++attempt) {
    detail::CreatorIndex& index = detail::indexOf(this, m_factoryMap, m_classNames);
    detail::fileRegistered(index, m_factoryMap);
    const auto filed = index.guidsByName.find(className);
    if (filed == index.guidsByName.end()) break;
    const auto entry = m_factoryMap.find(*filed->second.begin());
    if (entry != m_factoryMap.end() && entry->second->getClassName() == className) {
      const std::string guid = entry->first;  // the factory may unregister while it creates
      return create(guid);
    }
    detail::distrust(index);
  }
  for (const auto& entry : m_factoryMap) {
    if (entry.second->getClassName() != className) continue;
    const std::string guid = entry.first;
    detail::factoryRenamed();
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
