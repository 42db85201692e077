// POSIX backend only: dynamic libraries over dlopen/dlsym/dlclose.
#include "DynLibPrimitives.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "LibraryFilePrimitives.h"

namespace KROPlatform::detail {
namespace {

std::string lastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

void* open(const std::string& path, std::string& error) {
  if (path.find('/') != std::string::npos && takeLibraryFile(path).kind == LibraryFile::Kind::Truncated) {
    error = path + ": file too short: it ends before the segments it declares (a truncated library?)";
    return nullptr;
  }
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

// Whether `address` lies in an executable loadable segment of a loaded
// module. The module is found through the loader's own index and its program
// headers are the ones the loader keeps: walking every module's headers
// (dl_iterate_phdr) took 24 us with 1,000 libraries loaded, and every call of
// a plug-in's entry asks this once.
bool inExecutableSegment(const void* address) {
  const auto target = reinterpret_cast<ElfW(Addr)>(address);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 36)
  dl_find_object module{};
  if (_dl_find_object(const_cast<void*>(address), &module) != 0) return false;
  const ElfW(Phdr)* segments = nullptr;
  const int count = dlinfo(module.dlfo_link_map, RTLD_DI_PHDR, &segments);
  if (count > 0 && segments != nullptr) {
    const ElfW(Addr) base = module.dlfo_link_map->l_addr;
    for (int i = 0; i < count; ++i) {
      const ElfW(Phdr)& segment = segments[i];
      const ElfW(Addr) start = base + segment.p_vaddr;
      if (segment.p_type != PT_LOAD || target < start || target - start >= segment.p_memsz) continue;
      return (segment.p_flags & PF_X) != 0;
    }
    return false;
  }
#endif
  struct Search {
    ElfW(Addr) target;
    bool executable;
  } search{target, false};
  dl_iterate_phdr(
      [](dl_phdr_info* module, std::size_t, void* data) {
        auto* search = static_cast<Search*>(data);
        for (ElfW(Half) i = 0; i < module->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = module->dlpi_phdr[i];
          const ElfW(Addr) start = module->dlpi_addr + segment.p_vaddr;
          if (segment.p_type != PT_LOAD || search->target < start || search->target - start >= segment.p_memsz)
            continue;
          search->executable = (segment.p_flags & PF_X) != 0;
          return 1;
        }
        return 0;
      },
      &search);
  return search.executable;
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

bool isCode(const void* address) {
  // The module's own word first: its dynamic symbol table types each export.
  Dl_info info{};
  void* entry = nullptr;
  if (dladdr1(address, &info, &entry, RTLD_DL_SYMENT) != 0 && entry != nullptr && info.dli_saddr == address) {
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    const unsigned type = ELF64_ST_TYPE(symbol->st_info);  // the same for both classes
    if (type == STT_OBJECT || type == STT_TLS || type == STT_COMMON) return false;
  }
  // Then the memory: an address outside every executable segment (a thread's
  // variable, say, which no symbol table entry covers) is no function either.
  return inExecutableSegment(address);
}

// The loader's record of the module is compared rather than base addresses:
// a handle of dlopen is not documented to be that record.
bool moduleContains(void* handle, const void* address) {
  Dl_info info{};
  void* owner = nullptr;
  if (dladdr1(address, &info, &owner, RTLD_DL_LINKMAP) == 0 || owner == nullptr) return false;
  link_map* module = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &module) != 0 || module == nullptr) return false;
  return owner == module;
}

}  // namespace KROPlatform::detail
