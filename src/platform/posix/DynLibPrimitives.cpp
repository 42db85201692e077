// POSIX backend only: dynamic libraries over dlopen/dlsym/dlclose.
#include "DynLibPrimitives.h"

#include <dlfcn.h>

namespace KROPlatform::detail {
namespace {

std::string lastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

void* openLibrary(const std::string& path, std::string& error) {
  // RTLD_NOW: a plug-in with an unresolved symbol fails here, with the
  // loader's reason, rather than crashing on its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = lastError();
  return handle;
}

bool closeLibrary(void* handle, std::string& error) {
  if (dlclose(handle) == 0) return true;
  error = lastError();
  return false;
}

void* findSymbol(void* handle, const char* symbol) { return dlsym(handle, symbol); }

}  // namespace KROPlatform::detail
