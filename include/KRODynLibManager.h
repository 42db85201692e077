#pragma once

/// \file
/// KRODynLibManager: the registry of loaded plug-in libraries.

#include <map>
#include <string>

#include "KROExport.h"

namespace YAV {
class DynLib;
}
namespace KROPlatform {
struct LibraryFile;
}

namespace KRO {

/// The registry of loaded plug-in libraries: one library object per path,
/// owned by the registry from load() to unload() or to its own destruction.
/// Paths are keys byte for byte, so two texts naming one file are two keys.
/// Nothing here switches the module state or reports anything.
class KRO_EXPORT KRODynLibManager {
public:
  KRODynLibManager();
  /// Unloads and destroys every library still held, in ascending path order.
  ~KRODynLibManager();

  KRODynLibManager(const KRODynLibManager&) = delete;  // owns its library objects
  KRODynLibManager& operator=(const KRODynLibManager&) = delete;

  /// The library object for `path`, created and loaded on the first call and
  /// handed back unchanged (not loaded again) on later ones. When the engine
  /// cannot load the library its exception passes through unchanged and
  /// nothing of the attempt remains.
  YAV::DynLib* load(const std::string& path);
  /// As load(path), the library's file checked with `look`, what
  /// KROPlatform::inspectLibraryFile answered for `path`, instead of being
  /// read again (YAV::DynLib::load(const LibraryFile&)).
  YAV::DynLib* load(const std::string& path, const KROPlatform::LibraryFile& look);
  /// Unloads and destroys `lib`, which must come from this registry's load()
  /// and is then gone; null does nothing.
  void unload(YAV::DynLib* lib);

private:
  friend class PluginManager;  // finds a listed library by its path here

  std::map<std::string, YAV::DynLib*> m_libraryMap;
};

}  // namespace KRO
