// POSIX backend only: dynamic libraries over dlopen/dlsym/dlclose.
#include "DynLibPrimitives.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <vector>

namespace KROPlatform::detail {
namespace {

constexpr unsigned char kNativeClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;

std::string lastError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

// Whether the file at `path` is a library for this machine's class whose
// program headers or loadable segments reach past its end. glibc maps such
// segments without comparing them with the file's size, and the first touch
// of a page beyond the end raises SIGBUS inside dlopen or later. Anything
// else (no ELF, another class, unreadable) is left to dlopen to judge. The
// file may still change between this look and dlopen; a copy that is being
// written is not what this guards against, one that stopped half way is.
bool endsBeforeItsSegments(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  ElfW(Ehdr) header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kNativeClass) return false;
  file.seekg(0, std::ios::end);
  const auto size = static_cast<unsigned long long>(file.tellg());
  if (header.e_phentsize != sizeof(ElfW(Phdr))) return false;  // dlopen refuses it itself
  const unsigned long long tableEnd =
      static_cast<unsigned long long>(header.e_phoff) + 1ull * header.e_phnum * header.e_phentsize;
  if (tableEnd > size) return true;
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  file.seekg(static_cast<std::streamoff>(header.e_phoff));
  if (!file.read(reinterpret_cast<char*>(segments.data()),
                 static_cast<std::streamsize>(segments.size() * sizeof(ElfW(Phdr))))) {
    return true;
  }
  for (const ElfW(Phdr)& segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    if (static_cast<unsigned long long>(segment.p_offset) + segment.p_filesz > size) return true;
  }
  return false;
}

void* open(const std::string& path, std::string& error) {
  if (path.find('/') != std::string::npos && endsBeforeItsSegments(path)) {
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
  struct Search {
    const void* address;
    bool executable;
  } search{address, false};
  dl_iterate_phdr(
      [](dl_phdr_info* module, std::size_t, void* data) {
        auto* search = static_cast<Search*>(data);
        const auto target = reinterpret_cast<ElfW(Addr)>(search->address);
        for (ElfW(Half) i = 0; i < module->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = module->dlpi_phdr[i];
          const ElfW(Addr) start = module->dlpi_addr + segment.p_vaddr;
          if (segment.p_type != PT_LOAD || target < start || target - start >= segment.p_memsz) continue;
          search->executable = (segment.p_flags & PF_X) != 0;
          return 1;
        }
        return 0;
      },
      &search);
  return search.executable;
}

}  // namespace KROPlatform::detail
