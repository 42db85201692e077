// POSIX backend only: dynamic libraries over dlopen/dlsym/dlclose.
#include "DynLibPrimitives.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace KROPlatform::detail {
namespace {

std::string lastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

void* open(const std::string& path, std::string& error) {
  // RTLD_NOW: a plug-in with an unresolved symbol fails here, with the
  // loader's reason, rather than crashing on its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = lastError();
  return handle;
}

// What LoadLibraryA's search stops at: anything of that name, whether or not
// it turns out to be a library; a directory too (Windows then refuses it with
// "access denied").
bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The directory of the program's file; empty when the system does not say.
std::string applicationDirectory() {
  char path[PATH_MAX];
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) return "";
  const std::string program(path, static_cast<std::size_t>(size));
  return program.substr(0, program.rfind('/'));
}

std::string currentDirectory() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) != nullptr ? path : "";
}

}  // namespace

void* openLibrary(const std::string& path, std::string& error) {
  // dlopen("") would hand out the program itself.
  if (path.empty()) {
    error = "no library name";
    return nullptr;
  }
  if (path.find('/') != std::string::npos) return open(path, error);

  // A bare name, searched for in LoadLibraryA's order: the program's
  // directory, the system's search (which dlopen alone would stop at), the
  // current directory. The first file found is the one loaded, or the one
  // whose failure is reported; when none is found, the system search says so.
  const std::string application = applicationDirectory();
  if (!application.empty() && exists(application + "/" + path)) return open(application + "/" + path, error);
  if (void* handle = open(path, error)) return handle;
  const std::string current = currentDirectory();
  if (!current.empty() && exists(current + "/" + path)) return open(current + "/" + path, error);
  return nullptr;
}

bool closeLibrary(void* handle, std::string& error) {
  if (dlclose(handle) == 0) return true;
  error = lastError();
  return false;
}

void* findSymbol(void* handle, const char* symbol) { return dlsym(handle, symbol); }

}  // namespace KROPlatform::detail
