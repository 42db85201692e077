#include "YAVDynLib.h"

#include "DynLibPrimitives.h"
#include "KROKernel.h"
#include "YAVException.h"

namespace YAV {

DynLib::DynLib(const std::string& name) : m_name(name) {}

DynLib::~DynLib() {
  if (m_handle != nullptr) {
    std::string ignored;
    KROPlatform::detail::closeLibrary(m_handle, ignored);
  }
}

void DynLib::load() {
  if (m_handle != nullptr) return;
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("Loading library " + m_name, TOVRAL_KRO_KERNEL::LML_TRIVIAL);
  std::string error;
  m_handle = KROPlatform::detail::openLibrary(m_name, error);
  if (m_handle == nullptr)
    throw Exception(Exception::ERR_INTERNAL_ERROR,
                    "Could not load dynamic library " + m_name + ".  System Error: " + error, "DynLib::load", __FILE__,
                    __LINE__);
}

void DynLib::unload() noexcept {
  if (m_handle == nullptr) return;
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("Unloading library " + m_name,
                                                           TOVRAL_KRO_KERNEL::LML_TRIVIAL);
  std::string error;
  void* handle = m_handle;
  m_handle = nullptr;
  if (!KROPlatform::detail::closeLibrary(handle, error))
    TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(
        "Could not unload dynamic library " + m_name + ".  System Error: " + error, TOVRAL_KRO_KERNEL::LML_CRITICAL);
}

void* DynLib::getSymbol(const std::string& symbol) const noexcept {
  if (m_handle == nullptr) return nullptr;
  return KROPlatform::detail::findSymbol(m_handle, symbol.c_str());
}

void* DynLib::getFunction(const std::string& symbol) const noexcept {
  void* address = getSymbol(symbol);
  if (address == nullptr || KROPlatform::detail::isCode(m_handle, symbol.c_str(), address)) return address;
  TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(
      "Library " + m_name + " exports " + symbol + " as a variable, not as a function", TOVRAL_KRO_KERNEL::LML_TRIVIAL);
  return nullptr;
}

bool DynLib::contains(const void* address) const noexcept {
  return m_handle != nullptr && address != nullptr && KROPlatform::detail::moduleContains(m_handle, address);
}

}  // namespace YAV
