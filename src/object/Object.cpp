#include "Object.h"

#include <string>
#include <string_view>

#include "core/PluginCall.h"
#include "core/Texts.h"

namespace KRO {

Object::Object()
    : m_className(), m_description(), m_type(Text::kUserDefinedPlugin), m_handle(), m_index(-1), m_userData(0) {}

Object::Object(const std::string& name)
    : m_className(name), m_description(), m_type(Text::kUserDefinedPlugin), m_handle(), m_index(-1), m_userData(0) {
  setClassName(m_className);
}

Object::Object(const Object& other) = default;

Object& Object::operator=(const Object& other) = default;

Object::~Object() { detail::Watch::gone(this); }

const std::string& Object::getClassName() const { return m_className; }

const std::string& Object::getGUID() const { return getClassName(); }

const std::string& Object::getDescription() const { return m_description; }

const std::string& Object::getType() { return m_type; }

void Object::setType(const std::string& type) { m_type = type; }

void Object::setClassName(const std::string& name) {
  m_className = name;
  m_kindNames.insert(name);
}

void Object::setGUID(const std::string& guid) { setClassName(guid); }

void Object::setDescription(const std::string& text) { m_description = text; }

const std::string& Object::getHandle() const { return m_handle; }

const std::string& Object::getName() const { return m_handle; }

void Object::setHandle(const std::string& handle) { m_handle = handle; }

void Object::setName(const std::string& name) { setHandle(name); }

const int& Object::getIndex() const { return m_index; }

void Object::setIndex(const int& index) { m_index = index; }

unsigned long Object::getUserData() { return m_userData; }

void Object::setUserData(unsigned long data) { m_userData = data; }

int Object::isA(const std::string& name) { return name == m_className ? 1 : 0; }

int Object::isKindOf(const std::string& name) { return m_kindNames.count(name) != 0 ? 1 : 0; }

namespace detail {

// The qualified calls are the library's own, never a plug-in's override.
std::string_view nameInPlace(const Object& object) noexcept {
  const std::string& className = object.Object::getClassName();
  return className.empty() ? object.Object::getHandle() : className;
}

}  // namespace detail

}  // namespace KRO
