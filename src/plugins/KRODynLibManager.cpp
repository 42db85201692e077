#include "KRODynLibManager.h"

#include <memory>

#include "YAVDynLib.h"

namespace KRO {

KRODynLibManager::KRODynLibManager() = default;

KRODynLibManager::~KRODynLibManager() {
  for (auto& entry : m_libraryMap) {
    entry.second->unload();
    delete entry.second;
  }
  m_libraryMap.clear();
}

YAV::DynLib* KRODynLibManager::load(const std::string& path) {
  auto found = m_libraryMap.find(path);
  if (found != m_libraryMap.end()) return found->second;
  auto lib = std::make_unique<YAV::DynLib>(path);
  lib->load();  // a failure leaves the map untouched and takes `lib` with it
  m_libraryMap.emplace(path, lib.get());
  return lib.release();
}

void KRODynLibManager::unload(YAV::DynLib* lib) {
  if (lib == nullptr) return;
  m_libraryMap.erase(lib->libraryName());
  lib->unload();
  delete lib;
}

}  // namespace KRO
