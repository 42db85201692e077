#pragma once

/// \file
/// The factories of input controllers (ClassFactory, InputFactory) and their
/// registry, InputCreator.

#include <map>
#include <string>
#include <vector>

#include "InputBase.h"
#include "KROExport.h"
#include "YAVSingleton.h"

namespace KRO {

/// An abstract factory of objects of type T, with a type text and a GUID
/// text. Slots: destructor 0, getType 1, getGuid 2, createObject 3,
/// destroyObject 4. The library exports the instance for CInputBase.
template <typename T>
class ClassFactory {
public:
  /// Both texts empty.
  ClassFactory();
  /// Copies both texts.
  ClassFactory(const ClassFactory& other);
  /// Copies both texts; returns this factory.
  ClassFactory& operator=(const ClassFactory& other);
  /// Releases the texts; the objects the factory made are not its own.
  virtual ~ClassFactory();

  /// The type text: what kind of object the factory makes, for the host to show.
  virtual const std::string& getType();
  /// The key under which the factory is registered.
  virtual const std::string& getGuid();
  /// A new object, owned by the caller, or null. `name` is the instance name
  /// the caller chose; what the object does with it is the factory's affair.
  virtual T* createObject(const std::string& name) = 0;
  /// Releases an object that this factory's createObject made. The library
  /// never calls it; every concrete factory implements it.
  virtual void destroyObject(T* object) = 0;

protected:
  std::string m_factoryType;  ///< getType()
  std::string m_factoryGuid;  ///< getGuid()
};

// Defined outside the class body, so that the library's explicit instance for
// CInputBase exports every member: a Windows DLL exports no member defined in
// the class body of a template, and a plug-in deriving a factory would not link.
template <typename T>
ClassFactory<T>::ClassFactory() = default;
template <typename T>
ClassFactory<T>::ClassFactory(const ClassFactory& other) = default;
template <typename T>
ClassFactory<T>& ClassFactory<T>::operator=(const ClassFactory& other) = default;
template <typename T>
ClassFactory<T>::~ClassFactory() = default;
template <typename T>
const std::string& ClassFactory<T>::getType() {
  return m_factoryType;
}
template <typename T>
const std::string& ClassFactory<T>::getGuid() {
  return m_factoryGuid;
}

extern template class KRO_EXPORT ClassFactory<CInputBase>;

/// Base of the input-controller factories of plug-in libraries: one object
/// per kind of controller, registered with InputCreator from its construction
/// to its destruction. The registry keeps the pointer only; the factory
/// belongs to the plug-in that made it. A factory that is a static of its
/// plug-in leaves with the library's unload; one the plug-in made with new
/// and never deleted is taken out with a warning before PluginManager
/// unloads its library, and never called again.
class KRO_EXPORT InputFactory : public ClassFactory<CInputBase> {
public:
  /// Registers the factory under `guid` with InputCreator (creating the
  /// registry if there is none), before the subclass's constructor runs. A
  /// GUID that is registered already is reported in the host's log and leaves
  /// the earlier factory registered; this one then stays unregistered.
  InputFactory(const std::string& type, const std::string& guid, const std::string& className);
  /// Copies the three texts; a copy is not registered.
  InputFactory(const InputFactory& other);
  /// Copies the three texts and changes no registration: the factory stays
  /// registered under the GUIDs it had, or unregistered. Returns this factory.
  InputFactory& operator=(const InputFactory& other);
  /// Removes the registrations that point at this factory (creating an empty
  /// registry if there is none); a factory that was never registered, such as
  /// a copy or a second factory of a GUID, leaves every other one in place.
  ~InputFactory() override;

  /// The class name of the controllers this factory makes: the name by which
  /// InputCreator::createByClassName finds it.
  const std::string& getClassName();

protected:
  std::string m_inputClassName;  ///< getClassName()
};

class InputCreator;

}  // namespace KRO

// The instance pointer of the singleton, defined and exported by the
// library; the reference leaves it to YAV::Singleton, whose header it
// does not cover.
/// \cond
template <>
KRO_EXPORT KRO::InputCreator* YAV::Singleton<KRO::InputCreator>::ms_Singleton;
/// \endcond

namespace KRO {

/// The registry of input factories, keyed by GUID, and the creation of input
/// controllers by GUID or by class name. It owns neither the factories nor
/// the controllers it creates (the caller does). It is created on first use
/// of its own getSingleton()/getSingletonPtr(); the template's YAV::Singleton
/// accessors give the instance but create none. The library never deletes
/// it; after the host did, the next use creates a fresh, empty one.
/// Everything runs on the GUI thread; nothing is locked.
class KRO_EXPORT InputCreator : public YAV::Singleton<InputCreator> {
public:
  /// The instance, created with new on first use.
  static InputCreator& getSingleton();
  /// The instance, created with new on first use; never null.
  static InputCreator* getSingletonPtr();

  /// Releases the registry's containers, not the factories, and leaves no
  /// instance.
  ~InputCreator();
  /// Member-wise: the copy holds the same factory pointers and is not the
  /// instance.
  InputCreator(const InputCreator& other);
  /// Member-wise, as the copy constructor; returns this registry.
  InputCreator& operator=(const InputCreator& other);

  /// Registers `factory` under its getGuid() and appends its class name.
  /// Throws YAV::Exception number 7 when that GUID is registered already,
  /// changing nothing. A null factory is ignored.
  void addFactory(InputFactory* factory);
  /// Registers `factory` under `guid` and appends its class name. A GUID that
  /// is registered already is written to the host's log (level 3) and
  /// changes nothing. A null factory is ignored.
  void addFactory(InputFactory* factory, const std::string& guid);
  /// Unregisters the factory of `guid` and erases the first occurrence of its
  /// class name from getClassNameSet(). An unregistered GUID is ignored.
  void removeFactory(const std::string& guid);
  /// The factory registered under `guid`, or null.
  InputFactory* getFactory(const std::string& guid);
  /// The registered factories by GUID, in ascending byte order.
  const std::map<std::string, InputFactory*>& getFactoryList();
  /// One class name per registration, in registration order; a name may
  /// appear more than once.
  const std::vector<std::string>& getClassNameSet();

  /// A controller made by the factory of `guid`, named
  /// "Inputer::::<n>::<MM/DD/YY><HH:MM:SS>" with a process-wide counter n
  /// that starts at 0 and counts every generated name, failed creations
  /// included. For the rest as create(name, guid).
  CInputBase* create(const std::string& guid);
  /// What the factory of `guid` makes of `name` (null included). An
  /// unregistered GUID shows a notice box, owned by the active window, and
  /// gives null. An exception that leaves the factory's createObject is
  /// written to the host's log and gives null; it does not reach the caller.
  CInputBase* create(const std::string& name, const std::string& guid);
  /// A controller, with a generated name, made by the factory of the
  /// smallest GUID whose class name is `className` (exact bytes); null, and
  /// no notice, when no factory has that class name.
  CInputBase* createByClassName(const std::string& className);

protected:
  InputCreator();

  std::map<std::string, InputFactory*> m_factoryMap;  ///< getFactoryList()
  std::vector<std::string> m_classNames;              ///< getClassNameSet()
};

}  // namespace KRO
