#include "InputFactory.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>

#include "KROCrt.h"
#include "KROWin32.h"
#include "YAVException.h"
#include "core/PluginCall.h"
#include "core/PluginHoldings.h"
#include "core/Report.h"
#include "core/State.h"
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
  const unsigned int n = detail::state().generatedNames++;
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

InputFactory& InputFactory::operator=(const InputFactory& other) = default;

// Removing by this factory's own GUID would take away whatever is registered
// under it: the original of a copy, or the earlier factory of a duplicate
// GUID. Only the entries that point at this object are removed, so none is
// left dangling either (after an assignment changed the GUID, say).
InputFactory::~InputFactory() {
  InputCreator* creator = InputCreator::getSingletonPtr();
  std::vector<std::string> registered;
  for (const auto& entry : creator->getFactoryList())
    if (entry.second == this) registered.push_back(entry.first);
  for (const std::string& guid : registered) creator->removeFactory(guid);
}

const std::string& InputFactory::getClassName() { return m_inputClassName; }

InputCreator::InputCreator() = default;

// A copy going away must not take the live registry's place with it.
InputCreator::~InputCreator() {
  if (ms_Singleton == this) ms_Singleton = nullptr;
}

InputCreator::InputCreator(const InputCreator& other) = default;

InputCreator& InputCreator::operator=(const InputCreator& other) = default;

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
  m_factoryMap[guid] = factory;
  m_classNames.push_back(factory->getClassName());
}

void InputCreator::addFactory(InputFactory* factory, const std::string& guid) {
  if (factory == nullptr) return;
  if (m_factoryMap.count(guid) != 0) {
    Report::log(Text::kDuplicateFactoryLogPrefix + guid + Text::kDuplicateFactoryLogSuffix);
    return;
  }
  m_factoryMap[guid] = factory;
  m_classNames.push_back(factory->getClassName());
}

void InputCreator::removeFactory(const std::string& guid) {
  const auto it = m_factoryMap.find(guid);
  if (it == m_factoryMap.end()) return;
  const auto name = std::find(m_classNames.begin(), m_classNames.end(), it->second->getClassName());
  if (name != m_classNames.end()) m_classNames.erase(name);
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
  return detail::callPlugin(detail::Callee("createObject", guid, "input factory"), static_cast<CInputBase*>(nullptr),
                            [factory, &name] { return factory->createObject(name); });
}

// Created through the GUID the factory was found under: a factory registered
// under another key than its own getGuid() would otherwise not be found again.
CInputBase* InputCreator::createByClassName(const std::string& className) {
  for (const auto& entry : m_factoryMap) {
    if (entry.second->getClassName() != className) continue;
    const std::string guid = entry.first;  // the factory may unregister while it creates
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
