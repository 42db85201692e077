#pragma once

// The state of the components: the generated controller names and the input
// factories' look-up tables. Defined, like every part of the library's
// state, in src/KROPluginBasePrj.cpp (src/core/State.h says why there).

#include <ctime>
#include <string>

namespace KRO::detail {

struct FactoryIndex;

/// The plain data of the components, constant-initialised like the core's
/// State.
struct ComponentState {
  unsigned generatedNames;  ///< the names InputCreator generated, failed creations included
  /// The look-up tables of the input factory registries, made when the first
  /// registry is used and released when the last one goes
  /// (src/components/FactoryIndex.cpp).
  FactoryIndex* factoryIndex = nullptr;

  // A member rather than a namespace-scope extern, as State::instance.
  static ComponentState instance;
};

/// The one ComponentState of the process.
inline ComponentState& componentState() noexcept { return ComponentState::instance; }

/// The last name InputCreator generated, and the date and time texts of one
/// second under one setting of TZ from which the names are made.
struct GeneratedName {
  std::string text;
  std::time_t second = -1;
  std::string zone;
  bool zoneSet = false;
  char date[16] = {};
  char time[16] = {};
};

/// The buffer behind InputCreator's generated names.
GeneratedName& generatedName();

}  // namespace KRO::detail
