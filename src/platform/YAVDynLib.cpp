#include "YAVDynLib.h"

#include <cstdio>
#include <exception>
#include <new>

#include "DynLibPrimitives.h"
#include "KROKernel.h"
#include "YAVException.h"

namespace YAV {
namespace {

// For the operations that may not throw: log listeners are host and
// plug-in code, and what one throws ends here, on stderr, where no listener
// is involved.
template <typename Line>
void logQuietly(Line line, TOVRAL_KRO_KERNEL::LogMessageLevel level) noexcept {
  try {
    TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(line(), level);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "A log listener threw: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "A log listener threw an exception of unknown type\n");
  }
}

// Both forms of load(): the log line, the open, and the exception of a
// failure.
void* openLogged(const std::string& name, const KROPlatform::LibraryFile* look) {
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("Loading library " + name, TOVRAL_KRO_KERNEL::LML_TRIVIAL);
  std::string error;
  void* handle = KROPlatform::detail::openLibrary(name, error, look);
  if (handle == nullptr)
    throw Exception(Exception::ERR_INTERNAL_ERROR,
                    "Could not load dynamic library " + name + ".  System Error: " + error, "DynLib::load", __FILE__,
                    __LINE__);
  return handle;
}

}  // namespace

DynLib::DynLib(const std::string& name) : m_name(name) {}

DynLib::~DynLib() {
  if (m_handle != nullptr) {
    std::string ignored;
    KROPlatform::detail::closeLibrary(m_handle, ignored);
  }
}

void DynLib::load() {
  if (m_handle == nullptr) m_handle = openLogged(m_name, nullptr);
}

void DynLib::load(const KROPlatform::LibraryFile& look) {
  if (m_handle == nullptr) m_handle = openLogged(m_name, &look);
}

void DynLib::unload() noexcept {
  if (m_handle == nullptr) return;
  logQuietly([this] { return "Unloading library " + m_name; }, TOVRAL_KRO_KERNEL::LML_TRIVIAL);
  std::string error;
  void* handle = m_handle;
  m_handle = nullptr;
  bool closed = false;
  try {
    closed = KROPlatform::detail::closeLibrary(handle, error);
  } catch (const std::bad_alloc&) {
    closed = true;  // the reason could not be kept; the handle went all the same
  }
  if (!closed)
    logQuietly([&] { return "Could not unload dynamic library " + m_name + ".  System Error: " + error; },
               TOVRAL_KRO_KERNEL::LML_CRITICAL);
}

void* DynLib::getSymbol(const std::string& symbol) const noexcept {
  if (m_handle == nullptr) return nullptr;
  return KROPlatform::detail::findSymbol(m_handle, symbol.c_str());
}

void* DynLib::getFunction(const std::string& symbol) const noexcept {
  void* address = getSymbol(symbol);
  if (address == nullptr || KROPlatform::detail::isCode(m_handle, symbol.c_str(), address)) return address;
  logQuietly([&] { return "Library " + m_name + " exports " + symbol + " as a variable, not as a function"; },
             TOVRAL_KRO_KERNEL::LML_TRIVIAL);
  return nullptr;
}

bool DynLib::contains(const void* address) const noexcept {
  return m_handle != nullptr && address != nullptr && KROPlatform::detail::moduleContains(m_handle, address);
}

std::vector<AddressRange> DynLib::unloadRanges() const noexcept {
  std::vector<AddressRange> ranges;
  if (m_handle == nullptr) return ranges;
  try {
    KROPlatform::detail::unloadRanges(m_handle, ranges);
  } catch (const std::bad_alloc&) {
    ranges.clear();
  }
  return ranges;
}

}  // namespace YAV
