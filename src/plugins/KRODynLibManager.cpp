#include "KRODynLibManager.h"

#include <memory>

#include "YAVDynLib.h"

namespace KRO {
namespace {

// Both forms of load(): `open` loads a new object.
template <typename Open>
YAV::DynLib* loadOnce(std::map<std::string, YAV::DynLib*>& held, const std::string& path, Open open) {
  auto found = held.find(path);
  if (found != held.end()) return found->second;
  auto lib = std::make_unique<YAV::DynLib>(path);
  open(*lib);  // a failure leaves the map untouched and takes `lib` with it
  held.emplace(path, lib.get());
  return lib.release();
}

}  // namespace

KRODynLibManager::KRODynLibManager() = default;

KRODynLibManager::~KRODynLibManager() {
  for (auto& entry : m_libraryMap) {
    entry.second->unload();
    delete entry.second;
  }
  m_libraryMap.clear();
}

YAV::DynLib* KRODynLibManager::load(const std::string& path) {
  return loadOnce(m_libraryMap, path, [](YAV::DynLib& lib) { lib.load(); });
}

YAV::DynLib* KRODynLibManager::load(const std::string& path, const KROPlatform::LibraryFile& look) {
  return loadOnce(m_libraryMap, path, [&look](YAV::DynLib& lib) { lib.load(look); });
}

void KRODynLibManager::unload(YAV::DynLib* lib) {
  if (lib == nullptr) return;
  m_libraryMap.erase(lib->libraryName());
  lib->unload();
  delete lib;
}

}  // namespace KRO
