#pragma once

/// \file
/// Object: the root of the framework's named objects.

#include <set>
#include <string>

#include "KROExport.h"

namespace KRO {

/// Root of the framework's named objects: plugins, sub-frames, input
/// controllers and UI components. Besides six plain attributes it remembers
/// every class name it was ever given, so that isKindOf() answers for each
/// class along the chain of constructors that built it, while isA() answers
/// for the current class name only. The class name doubles as the GUID.
/// Nothing here reports failures or switches the module state.
class KRO_EXPORT Object {
public:
  /// Empty class name, description and handle, type "用户自定义插件",
  /// index -1, user data 0; no class name registered.
  Object();
  /// As Object(), with the class name `name`, registered for isKindOf().
  explicit Object(const std::string& name);
  /// Copies all fields, the registered class names included.
  Object(const Object& other);
  /// Copies all fields, the registered class names included; returns this object.
  Object& operator=(const Object& other);
  /// Tells the library's calls out to plug-in code that the object is gone,
  /// so that a call during which a plug-in deletes the object it was made on
  /// touches it no more.
  virtual ~Object();

  /// The class name.
  virtual const std::string& getClassName() const;
  /// The result of the virtual getClassName(): a subclass that overrides
  /// getClassName() changes the GUID too.
  virtual const std::string& getGUID() const;
  /// The description text; empty until setDescription().
  virtual const std::string& getDescription() const;

  /// The type text; "用户自定义插件" until setType().
  const std::string& getType();
  /// Replaces the type text.
  void setType(const std::string& type);
  /// Sets the class name and registers it; registered names are never
  /// forgotten.
  void setClassName(const std::string& name);
  /// Exactly setClassName(guid).
  void setGUID(const std::string& guid);
  /// Replaces the description text.
  void setDescription(const std::string& text);
  /// The handle; getName() reads the same field.
  const std::string& getHandle() const;
  /// The handle, as getHandle().
  const std::string& getName() const;
  /// Replaces the handle: the name under which the registries keep the object.
  void setHandle(const std::string& handle);
  /// Exactly setHandle(name).
  void setName(const std::string& name);
  /// The index; -1 until setIndex().
  const int& getIndex() const;
  /// Replaces the index, a number the owner gives the object (its place in a
  /// list of its own).
  void setIndex(const int& index);
  /// One free word for the owner (32 bits on the reference target).
  unsigned long getUserData();
  /// Replaces the free word of getUserData().
  void setUserData(unsigned long data);
  /// 1 if `name` equals the current class name byte for byte, else 0.
  int isA(const std::string& name);
  /// 1 if `name` was ever set as this object's class name, else 0.
  int isKindOf(const std::string& name);

protected:
  std::string m_className;            ///< getClassName()
  std::string m_description;          ///< getDescription()
  std::string m_type;                 ///< getType()
  std::string m_handle;               ///< getHandle()
  int m_index;                        ///< getIndex()
  unsigned long m_userData;           ///< getUserData()
  std::set<std::string> m_kindNames;  ///< every class name given, for isKindOf()
};

}  // namespace KRO
