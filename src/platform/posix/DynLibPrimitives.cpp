// POSIX backend only: dynamic libraries over dlopen/dlsym/dlclose.
#include "DynLibPrimitives.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "KROPlatform.h"
#include "LibraryFilePrimitives.h"
#include "ModuleSegments.h"

namespace KROPlatform::detail {
namespace {

std::string lastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

// The loader's count of the modules it has mapped so far, read from the
// first module alone.
unsigned long long mappedCount() {
  unsigned long long adds = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* module, std::size_t size, void* data) {
        if (size >= offsetof(dl_phdr_info, dlpi_adds) + sizeof module->dlpi_adds)
          *static_cast<unsigned long long*>(data) = module->dlpi_adds;
        return 1;
      },
      &adds);
  return adds;
}

// The records of the modules that the system mapped along with a library
// opened here (the libraries a plug-in ships beside itself), while they are
// mapped. Never destroyed: libraries are closed during the program's exit
// too.
std::vector<const link_map*>& broughtModules() {
  static auto* const brought = new std::vector<const link_map*>;
  return *brought;
}

const link_map* linkMapOf(void* handle) {
  link_map* module = nullptr;
  return dlinfo(handle, RTLD_DI_LINKMAP, &module) == 0 ? module : nullptr;
}

// The loader appends each module it maps to the end of its list, the
// library's own first and then the libraries it needs, so that the modules
// after the library's own are those that came with it, when its open mapped
// any: a library that was loaded already maps nothing.
void recordBrought(void* handle) {
  const link_map* self = linkMapOf(handle);
  if (self == nullptr) return;
  for (const link_map* module = self->l_next; module != nullptr; module = module->l_next)
    broughtModules().push_back(module);
}

// Forgets the records of modules that are no longer mapped.
void forgetUnmapped() {
  std::vector<const link_map*>& brought = broughtModules();
  if (brought.empty()) return;
  std::vector<const link_map*> mapped;
  for (const link_map* module = _r_debug.r_map; module != nullptr; module = module->l_next)
    if (std::find(brought.begin(), brought.end(), module) != brought.end()) mapped.push_back(module);
  brought = std::move(mapped);
}

// `look`, when given, is the look at `path` itself.
void* open(const std::string& path, std::string& error, const LibraryFile* look = nullptr) {
  if (path.find('/') != std::string::npos &&
      (look != nullptr ? look->kind : readLibraryFile(path, /*withImports=*/false).kind) ==
          LibraryFile::Kind::Truncated) {
    error = path + ": file too short: it ends before the segments it declares (a truncated library?)";
    return nullptr;
  }
  // RTLD_NOW: a plug-in with an unresolved symbol fails here, with the
  // loader's reason, rather than crashing on its first call.
  const unsigned long long mapped = mappedCount();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = lastError();
    return nullptr;
  }
  if (mappedCount() != mapped) {
    try {
      recordBrought(handle);
    } catch (const std::bad_alloc&) {
      // Unrecorded, the libraries that came with it count as loaded already.
    }
  }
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

// Whether the loadable segment of `segments` (of a module loaded at `base`)
// that holds `target` is executable; false when none holds it, true in
// `found` when one does.
bool executableSegmentHolds(ElfW(Addr) base, const ElfW(Phdr) * segments, int count, ElfW(Addr) target, bool& found) {
  for (int i = 0; i < count; ++i) {
    const ElfW(Phdr)& segment = segments[i];
    const ElfW(Addr) start = base + segment.p_vaddr;
    if (segment.p_type != PT_LOAD || target < start || target - start >= segment.p_memsz) continue;
    found = true;
    return (segment.p_flags & PF_X) != 0;
  }
  return false;
}

// The program headers that the loader keeps for the module of `handle` (a
// handle of dlopen or a link map), or a count of 0 where the system cannot
// say.
int segmentsOf(void* handle, const ElfW(Phdr) * &segments) {
  segments = nullptr;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 36)
  const int count = dlinfo(handle, RTLD_DI_PHDR, &segments);
  if (count > 0 && segments != nullptr) return count;
#else
  (void)handle;
#endif
  return 0;
}

// Whether `address` lies in an executable loadable segment of a loaded
// module. The module is found through the loader's own index and its program
// headers are the ones the loader keeps: walking every module's headers
// (dl_iterate_phdr) costs a step per loaded module.
bool inExecutableSegment(const void* address) {
  const auto target = reinterpret_cast<ElfW(Addr)>(address);
  bool found = false;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 36)
  dl_find_object module{};
  if (_dl_find_object(const_cast<void*>(address), &module) != 0) return false;
  const ElfW(Phdr)* segments = nullptr;
  const int count = segmentsOf(module.dlfo_link_map, segments);
  if (count > 0) return executableSegmentHolds(module.dlfo_link_map->l_addr, segments, count, target, found);
#endif
  struct Search {
    ElfW(Addr) target;
    bool executable;
  } search{target, false};
  dl_iterate_phdr(
      [](dl_phdr_info* module, std::size_t, void* data) {
        auto* search = static_cast<Search*>(data);
        bool found = false;
        search->executable =
            executableSegmentHolds(module->dlpi_addr, module->dlpi_phdr, module->dlpi_phnum, search->target, found);
        return found ? 1 : 0;
      },
      &search);
  return search.executable;
}

bool isVariable(const ElfW(Sym) & symbol) {
  const unsigned type = ELF64_ST_TYPE(symbol.st_info);  // the same for both classes
  return type == STT_OBJECT || type == STT_TLS || type == STT_COMMON;
}

// The entry of `module`'s own dynamic symbol table that defines `name` at
// `address`, found through its GNU hash table; null when the module has no
// such table or does not define the name there.
const ElfW(Sym) * ownExport(const link_map& module, const char* name, const void* address) {
  // glibc relocates the dynamic section's addresses in place on most
  // processors and leaves them relative on the others.
  const ElfW(Addr) base = module.l_addr;
  const auto at = [base](ElfW(Addr) value) { return value < base ? value + base : value; };
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  const std::uint32_t* hash = nullptr;
  for (const ElfW(Dyn)* dynamic = module.l_ld; dynamic != nullptr && dynamic->d_tag != DT_NULL; ++dynamic) {
    if (dynamic->d_tag == DT_SYMTAB) symbols = reinterpret_cast<const ElfW(Sym)*>(at(dynamic->d_un.d_ptr));
    if (dynamic->d_tag == DT_STRTAB) names = reinterpret_cast<const char*>(at(dynamic->d_un.d_ptr));
    if (dynamic->d_tag == DT_GNU_HASH) hash = reinterpret_cast<const std::uint32_t*>(at(dynamic->d_un.d_ptr));
  }
  if (symbols == nullptr || names == nullptr || hash == nullptr) return nullptr;
  std::uint32_t code = 5381;
  for (const char* c = name; *c != '\0'; ++c) code = code * 33 + static_cast<unsigned char>(*c);
  const std::uint32_t buckets = hash[0], first = hash[1], bloomWords = hash[2];
  if (buckets == 0) return nullptr;
  const auto* bucket =
      reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const ElfW(Addr)*>(hash + 4) + bloomWords);
  const std::uint32_t* chain = bucket + buckets;
  const auto target = reinterpret_cast<ElfW(Addr)>(address);
  for (std::uint32_t index = bucket[code % buckets]; index >= first; ++index) {
    const std::uint32_t link = chain[index - first];
    const ElfW(Sym)& symbol = symbols[index];
    if ((link | 1) == (code | 1) && symbol.st_shndx != SHN_UNDEF && base + symbol.st_value == target &&
        std::strcmp(names + symbol.st_name, name) == 0)
      return &symbol;
    if ((link & 1) != 0) break;
  }
  return nullptr;
}

// Whether `address`, which lies in `module` (the module of `handle`), lies in
// one of its executable loadable segments.
bool inExecutableSegmentOf(void* handle, const link_map& module, const void* address) {
  const ElfW(Phdr)* segments = nullptr;
  const int count = segmentsOf(handle, segments);
  if (count == 0) return inExecutableSegment(address);
  bool found = false;
  return executableSegmentHolds(module.l_addr, segments, count, reinterpret_cast<ElfW(Addr)>(address), found);
}

}  // namespace

void* openLibrary(const std::string& path, std::string& error, const LibraryFile* look) {
  // dlopen("") would hand out the program itself.
  if (path.empty()) {
    error = "no library name";
    return nullptr;
  }
  if (path.find('/') != std::string::npos) return open(path, error, look);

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
  const bool closed = dlclose(handle) == 0;
  if (!closed) error = lastError();
  try {
    forgetUnmapped();
  } catch (const std::bad_alloc&) {
    broughtModules().clear();  // what came with a library counts as loaded already from now on
  }
  return closed;
}

void* findSymbol(void* handle, const char* symbol) { return dlsym(handle, symbol); }

bool isCode(void* handle, const char* symbol, const void* address) {
  // The module's own word first: its dynamic symbol table types each export.
  // The library's own table is asked by name through its hash table, which
  // costs the same however many modules are loaded; dladdr1 walks every
  // loaded module to find the one that holds the address, and serves only
  // an export that the library's table does not define itself (one of a
  // library it depends on, a resolved indirect function, a thread's
  // variable).
  link_map* module = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &module) == 0 && module != nullptr) {
    const ElfW(Sym)* entry = ownExport(*module, symbol, address);
    if (entry != nullptr) return !isVariable(*entry) && inExecutableSegmentOf(handle, *module, address);
  }
  Dl_info info{};
  void* entry = nullptr;
  if (dladdr1(address, &info, &entry, RTLD_DL_SYMENT) != 0 && entry != nullptr && info.dli_saddr == address &&
      isVariable(*static_cast<const ElfW(Sym)*>(entry)))
    return false;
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

namespace {

// The names of a module's dynamic section: what it needs (DT_NEEDED) and
// the name it answers to (DT_SONAME), which the loader matches them with.
struct DynamicNames {
  std::vector<const char*> needed;
  const char* soname = nullptr;
};

DynamicNames dynamicNames(const link_map& module) {
  const ElfW(Addr) base = module.l_addr;
  const auto at = [base](ElfW(Addr) value) { return value < base ? value + base : value; };
  const char* strings = nullptr;
  for (const ElfW(Dyn)* dynamic = module.l_ld; dynamic != nullptr && dynamic->d_tag != DT_NULL; ++dynamic)
    if (dynamic->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(at(dynamic->d_un.d_ptr));
  DynamicNames names;
  if (strings == nullptr) return names;
  for (const ElfW(Dyn)* dynamic = module.l_ld; dynamic->d_tag != DT_NULL; ++dynamic) {
    if (dynamic->d_tag == DT_NEEDED) names.needed.push_back(strings + dynamic->d_un.d_val);
    if (dynamic->d_tag == DT_SONAME) names.soname = strings + dynamic->d_un.d_val;
  }
  return names;
}

// Whether the needed name `name` is `module`: its own name, or the last
// part of the path it was loaded from.
bool isNamed(const char* name, const link_map& module, const DynamicNames& own) {
  if (own.soname != nullptr && std::strcmp(name, own.soname) == 0) return true;
  const char* path = module.l_name != nullptr ? module.l_name : "";
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(name, slash != nullptr ? slash + 1 : path) == 0;
}

void appendSegments(const link_map& module, std::vector<YAV::AddressRange>& ranges) {
  const ElfW(Phdr)* segments = nullptr;
  const int count = segmentsOf(const_cast<link_map*>(&module), segments);
  if (count > 0) {
    appendLoadable(module.l_addr, segments, count, ranges);
    return;
  }
  // Where the loader does not hand out a module's headers, every module's
  // are walked, once per unload.
  struct Search {
    const link_map* module;
    std::vector<YAV::AddressRange>* ranges;
  } search{&module, &ranges};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* search = static_cast<Search*>(data);
        const char* name = search->module->l_name != nullptr ? search->module->l_name : "";
        if (info->dlpi_addr != search->module->l_addr || std::strcmp(info->dlpi_name, name) != 0) return 0;
        appendLoadable(info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum, *search->ranges);
        return 1;
      },
      &search);
}

}  // namespace

// dlclose unmaps a module that came with a library opened here when nothing
// holds it any more. Of those modules, the ones that the library needs
// (directly or through each other) are candidates; any other module that
// needs one keeps it, and what it needs in turn. A module that was mapped
// before any library opened here needed it (the host's) is never one.
void unloadRanges(void* handle, std::vector<YAV::AddressRange>& ranges) {
  const link_map* self = linkMapOf(handle);
  if (self == nullptr) return;
  appendSegments(*self, ranges);
  const std::vector<const link_map*>& brought = broughtModules();
  if (brought.empty()) return;
  const DynamicNames own = dynamicNames(*self);
  bool needsOne = false;
  for (const link_map* module : brought) {
    const DynamicNames names = dynamicNames(*module);
    for (const char* name : own.needed) needsOne = needsOne || isNamed(name, *module, names);
  }
  if (!needsOne) return;

  struct Module {
    const link_map* record;
    DynamicNames names;
    bool cameWith;   // mapped along with a library opened here
    bool candidate;  // and needed by this library
    bool held;       // needed by a module that stays
  };
  std::vector<Module> modules;  // every module but this library's own
  for (const link_map* module = _r_debug.r_map; module != nullptr; module = module->l_next) {
    if (module == self) continue;
    const bool cameWith = std::find(brought.begin(), brought.end(), module) != brought.end();
    modules.push_back({module, dynamicNames(*module), cameWith, false, false});
  }
  // Marks each module that came with a library and that `needs` names with
  // `mark`, and returns whether it marked one that was not marked yet.
  const auto markNeeded = [&modules](const std::vector<const char*>& needs, bool Module::*mark) {
    bool changed = false;
    for (const char* name : needs)
      for (Module& module : modules)
        if (module.cameWith && !(module.*mark) && isNamed(name, *module.record, module.names)) {
          module.*mark = true;
          changed = true;
        }
    return changed;
  };
  markNeeded(own.needed, &Module::candidate);
  for (bool changed = true; changed;) {
    changed = false;
    for (const Module& module : modules)
      if (module.candidate) changed = markNeeded(module.names.needed, &Module::candidate) || changed;
  }
  for (const Module& module : modules)
    if (!module.candidate) markNeeded(module.names.needed, &Module::held);
  for (bool changed = true; changed;) {
    changed = false;
    for (const Module& module : modules)
      if (module.held) changed = markNeeded(module.names.needed, &Module::held) || changed;
  }
  for (const Module& module : modules)
    if (module.candidate && !module.held) appendSegments(*module.record, ranges);
}

}  // namespace KROPlatform::detail

namespace KROPlatform {

std::size_t moduleFileOf(const void* address, char* buffer, std::size_t size) noexcept {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  if (address == nullptr) return 0;
  const char* name = nullptr;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 35)
  dl_find_object module{};
  if (_dl_find_object(const_cast<void*>(address), &module) != 0 || module.dlfo_link_map == nullptr) return 0;
  name = module.dlfo_link_map->l_name;
#else
  Dl_info info{};
  if (dladdr(address, &info) == 0) return 0;
  name = info.dli_fname;
#endif
  std::size_t length = 0;
  if (name == nullptr || name[0] == '\0') {
    // The program's own entry has no name in the loader's list.
    const ssize_t read = readlink("/proc/self/exe", buffer, size - 1);
    length = read > 0 ? static_cast<std::size_t>(read) : 0;
  } else {
    while (name[length] != '\0' && length + 1 < size) {
      buffer[length] = name[length];
      ++length;
    }
  }
  buffer[length] = '\0';
  return length;
}

}  // namespace KROPlatform
