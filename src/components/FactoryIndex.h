#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "InputFactory.h"

namespace KRO::detail {

using FactoryMap = std::map<std::string, InputFactory*>;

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

/// The indexes of every registry (src/core/State.h keeps the pointer): made
/// when the first registry is used, released when the last one goes.
struct FactoryIndex {
  std::unordered_map<const InputCreator*, CreatorIndex> creators;
  std::uint64_t renames = 0;
};

/// The index of `creator`, built again from its map whenever it cannot be
/// trusted: on first use, after a copy was assigned to the registry, after a
/// subclass changed the map or the names itself, after an update ran out of
/// memory.
CreatorIndex& indexOf(const InputCreator* creator, const FactoryMap& map, const std::vector<std::string>& classNames);
/// Forgets the index of `creator`; the last one gone, frees them all.
void dropIndexOf(const InputCreator* creator);
/// Makes the next use of the index build it again.
void distrust(CreatorIndex& index) noexcept;
/// A factory's class name may have changed: every factory is filed again.
void factoryRenamed() noexcept;

/// Files what is registered and not filed yet, or everything again after an
/// assignment renamed a factory.
void fileRegistered(CreatorIndex& index, const FactoryMap& map);
/// Both forms of addFactory, once the GUID is known to be free.
void addFactory(const InputCreator* creator, FactoryMap& map, std::vector<std::string>& classNames,
                InputFactory* factory, const std::string& guid);
/// `guid`, registered for `factory`, is about to leave the map.
void unregistered(CreatorIndex& index, InputFactory* factory, const std::string& guid);
/// The first element of `classNames` equal to `name`.
std::vector<std::string>::iterator firstListed(CreatorIndex& index, std::vector<std::string>& classNames,
                                               const std::string& name);
/// One `name` has left `classNames`.
void unlisted(CreatorIndex& index, const std::string& name);

}  // namespace KRO::detail
