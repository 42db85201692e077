// What a library being unloaded leaves behind: the sweep over every holder.
#include <cstring>
#include <memory>
#include <optional>

#include "FunctionPluginManager.h"
#include "InputFactory.h"
#include "KRODynLibManager.h"
#include "KROKernel.h"
#include "Object.h"
#include "PluginBase.h"
#include "SubDLLThreadManager.h"
#include "UIBase.h"
#include "core/PluginCall.h"
#include "core/PluginHoldings.h"
#include "core/Report.h"
#include "core/State.h"

namespace KRO::detail {
namespace {

constexpr char kBusListener[] = "bus listener";
constexpr char kLogListener[] = "log listener";
constexpr char kOnTheBus[] = "the host's message bus";
constexpr char kInTheLog[] = "the host's log";

// A listener of the library's code in the heap goes before the unload; one
// in the library's static storage is left to its destructor, which
// unsubscribes it as the library unloads.
template <typename Listener>
bool leavesBefore(const Listener* listener, Sweep& sweep, const char* kind, const char* place) {
  if (!sweep.codeIn(listener) || sweep.staticOf(listener)) return false;
  sweep.note(listener, nullptr, kind, "at " + addressText(listener), place);
  return true;
}

// After the unload, a listener in the static storage that it gave back was
// never destroyed: only its address is looked at, what it points to is gone.
template <typename Listener>
bool leavesAfter(const Listener* listener, Sweep& sweep, const char* kind, const char* place) {
  if (!sweep.staticOf(listener)) return false;
  sweep.note(listener, nullptr, kind, "at " + addressText(listener), place);
  return true;
}

}  // namespace

void PluginHoldings::unloadLibrary(KRODynLibManager& registry, YAV::DynLib* library) noexcept {
  unloadWith(
      library, [](void* context, YAV::DynLib* lib) { static_cast<KRODynLibManager*>(context)->unload(lib); },
      &registry);
}

void PluginHoldings::unloadLibrary(YAV::DynLib* library) noexcept {
  unloadWith(
      library,
      [](void*, YAV::DynLib* lib) {
        lib->unload();
        delete lib;
      },
      nullptr);
}

void PluginHoldings::unloadWith(YAV::DynLib* library, void (*unload)(void*, YAV::DynLib*), void* context) noexcept {
  // Everything is taken out first, with no call out of the library; only
  // then are the lines logged, since log listeners are host and plug-in code
  // that may change what is held.
  std::optional<Sweep> sweep;
  try {
    sweep.emplace(*library);
    sweepViews(*sweep);
    if (FunctionPluginManager* plugins = FunctionPluginManager::getSingletonPtr()) sweepRegistry(*plugins, *sweep);
    if (SubDLLThreadManager* threads = SubDLLThreadManager::getSingletonPtr()) sweepThreads(*threads, *sweep);
    sweepFactories(*sweep);
    sweepListeners(*sweep);
    sweep->abandon();
    sweep->report();
  } catch (...) {
    // Out of memory: what was taken out stays out, and the library is
    // unloaded all the same.
  }
  unload(context, library);
  if (!sweep) return;
  try {
    sweepStaticListeners(*sweep);
    sweep->reportPending();
  } catch (...) {
  }
}

void PluginHoldings::sweepListeners(Sweep& sweep) {
  TOVRAL_KRO_KERNEL::CMessageOper::unsubscribeListeners(
      [](const TOVRAL_KRO_KERNEL::CMessageListenerBase* listener, void* context) {
        return leavesBefore(listener, *static_cast<Sweep*>(context), kBusListener, kOnTheBus);
      },
      &sweep);
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListeners(
      [](const TOVRAL_KRO_KERNEL::LogListener* listener, void* context) {
        return leavesBefore(listener, *static_cast<Sweep*>(context), kLogListener, kInTheLog);
      },
      &sweep);
}

void PluginHoldings::sweepStaticListeners(Sweep& sweep) {
  TOVRAL_KRO_KERNEL::CMessageOper::unsubscribeListeners(
      [](const TOVRAL_KRO_KERNEL::CMessageListenerBase* listener, void* context) {
        return leavesAfter(listener, *static_cast<Sweep*>(context), kBusListener, kOnTheBus);
      },
      &sweep);
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().removeListeners(
      [](const TOVRAL_KRO_KERNEL::LogListener* listener, void* context) {
        return leavesAfter(listener, *static_cast<Sweep*>(context), kLogListener, kInTheLog);
      },
      &sweep);
}

// Named without the virtual call: a plug-in may override getClassName().
void Sweep::note(const Object& object, const char* kind, std::string place) {
  const std::string& className = object.Object::getClassName();
  std::string name = !className.empty()            ? className
                     : !object.getHandle().empty() ? object.getHandle()
                                                   : "at " + addressText(&object);
  note(&object, &object, kind, std::move(name), std::move(place));
}

// The classes whose destructor takes the object out of its holders, so that
// one in static storage leaves by itself as its library unloads.
bool Sweep::leavesByItsDestructor(const char* kind) {
  for (const char* leaving : {kUIComponent, kFunctionPlugin, "input factory", kBusListener, kLogListener})
    if (std::strcmp(kind, leaving) == 0) return true;
  return false;
}

std::size_t Sweep::basePartSize(const char* kind) {
  if (std::strcmp(kind, kUIComponent) == 0) return sizeof(CUIBase);
  if (std::strcmp(kind, kFunctionPlugin) == 0) return sizeof(FunctionPluginBase);
  if (std::strcmp(kind, "input factory") == 0) return sizeof(InputFactory);
  return 0;
}

void Sweep::abandon() {
  std::size_t pending = 0;
  for (const Found& found : m_found) pending += found.pending ? 1 : 0;
  if (pending > 0) {
    m_watches = std::make_unique<std::optional<Watch>[]>(pending);
    m_watched.reserve(pending);
  }
  std::vector<const void*>*& abandoned = state().abandoned;
  for (std::size_t i = 0; i < m_found.size(); ++i) {
    const Found& found = m_found[i];
    if (found.asObject != nullptr) Watch::gone(found.asObject);
    if (found.pending) continue;
    if (abandoned == nullptr) abandoned = new std::vector<const void*>;
    abandoned->push_back(found.object);
  }
  // Watched only now, so that the watches above end none of these.
  for (std::size_t i = 0; i < m_found.size(); ++i) {
    if (!m_found[i].pending) continue;
    const std::size_t size = basePartSize(m_found[i].kind);
    m_copies.emplace_back(size > 0 ? new unsigned char[size] : nullptr);
    if (size > 0) std::memcpy(m_copies.back().get(), m_found[i].object, size);
    m_watches[m_watched.size()].emplace(m_found[i].object, Watch::Role::Watching);
    m_watched.push_back(i);
  }
}

void Sweep::report() {
  for (std::size_t i = m_reported; i < m_found.size(); ++i)
    if (!m_found[i].pending) report(m_found[i]);
  m_reported = m_found.size();
}

// What was found after the unload, static listeners, was never destroyed.
void Sweep::reportPending() {
  std::vector<const void*>*& abandoned = state().abandoned;
  for (std::size_t w = 0; w < m_watched.size(); ++w) {
    if (!m_watches[w]->alive()) continue;
    if (m_copies[w] != nullptr) {
      if (abandoned == nullptr) abandoned = new std::vector<const void*>;
      abandoned->push_back(m_copies[w].release());
    }
    report(m_found[m_watched[w]]);
  }
  stopWatching();
  m_copies.clear();
  for (std::size_t i = m_reported; i < m_found.size(); ++i) report(m_found[i]);
  m_reported = m_found.size();
}

void Sweep::report(const Found& found) const {
  std::string places;
  for (const std::string& place : found.places) places += (places.empty() ? "" : ", ") + place;
  try {
    Report::log(std::string("Warning: ") + found.kind + " " + found.name + " of library " + m_libraryName +
                " is still held by " + places +
                "; it is taken out without being called as the library is unloaded, and left undeleted");
  } catch (...) {
    // A log listener that throws loses this line, not the next ones.
  }
}

// The innermost watch ends first, as the stack they form needs.
void Sweep::stopWatching() noexcept {
  for (std::size_t w = m_watched.size(); w > 0; --w) m_watches[w - 1].reset();
  m_watched.clear();
  m_watches.reset();
}

}  // namespace KRO::detail
