// What a library being unloaded leaves behind: the sweep over every holder.
#include "core/PluginHoldings.h"

#include "FunctionPluginManager.h"
#include "Object.h"
#include "SubDLLThreadManager.h"
#include "core/PluginCall.h"
#include "core/Report.h"
#include "core/State.h"

namespace KRO::detail {

void PluginHoldings::releaseLeftovers(const YAV::DynLib& library) noexcept {
  // Everything is taken out first, with no call out of the library; only
  // then are the lines logged, since log listeners are host and plug-in code
  // that may change what is held.
  try {
    Sweep sweep(library);
    sweepViews(sweep);
    if (FunctionPluginManager* registry = FunctionPluginManager::getSingletonPtr()) sweepRegistry(*registry, sweep);
    if (SubDLLThreadManager* threads = SubDLLThreadManager::getSingletonPtr()) sweepThreads(*threads, sweep);
    sweepFactories(sweep);
    sweep.abandon();
    sweep.report();
  } catch (...) {
    // Out of memory: what was taken out stays out, and the library is
    // unloaded all the same.
  }
}

// Named without the virtual call: a plug-in may override getClassName().
void Sweep::note(const Object& object, const char* kind, std::string place) {
  const std::string& className = object.Object::getClassName();
  std::string name = !className.empty()          ? className
                     : !object.getHandle().empty() ? object.getHandle()
                                                   : "at " + addressText(&object);
  note(&object, &object, kind, std::move(name), std::move(place));
}

void Sweep::abandon() {
  if (m_found.empty()) return;
  std::vector<const void*>*& abandoned = state().abandoned;
  if (abandoned == nullptr) abandoned = new std::vector<const void*>;
  for (const Found& found : m_found) {
    abandoned->push_back(found.object);
    if (found.asObject != nullptr) Watch::gone(found.asObject);
  }
}

void Sweep::report() const {
  for (const Found& found : m_found) {
    std::string places;
    for (const std::string& place : found.places) places += (places.empty() ? "" : ", ") + place;
    try {
      Report::log(std::string("Warning: ") + found.kind + " " + found.name + " of library " + m_library.libraryName() +
                  " is still held by " + places +
                  "; it is taken out without being called as the library is unloaded, and left undeleted");
    } catch (...) {
      // A log listener that throws loses this line, not the next ones.
    }
  }
}

}  // namespace KRO::detail
