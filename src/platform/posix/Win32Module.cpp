// POSIX backend only: module handles and the process handle. As on Windows, a
// module's handle is the address at which the loader mapped its image.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "KROWin32.h"

namespace {

// The first mapped page of an object: what dladdr reports as dli_fbase, so
// that a lookup by name and one by address give the same handle.
std::uintptr_t imageBase(const dl_phdr_info& info) {
  std::uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info.dlpi_phdr[i];
    if (header.p_type == PT_LOAD && header.p_vaddr < lowest) lowest = header.p_vaddr;
  }
  if (lowest == UINTPTR_MAX) return 0;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return info.dlpi_addr + (lowest & ~(page - 1));
}

struct Search {
  const char* name;  // null: the program itself; else folded to lower case
  bool first = true;
  std::uintptr_t base = 0;
};

std::string lowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The name Windows looks for: a file name without extension means the
// library extension, unless a trailing dot says it has none; a trailing dot
// is no part of the name. The system libraries that the platform library
// stands in for are that library.
std::string lookupName(const char* moduleName) {
  std::string name = lowerCase(moduleName);
  const std::size_t slash = name.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (!name.empty() && name.back() == '.')
    name.pop_back();
  else if (name.find('.', start) == std::string::npos)
    name += ".so";
  for (const char* system : {"kernel32.so", "kernel32.dll", "user32.so", "user32.dll", "msvcrt.so", "msvcrt.dll"})
    if (name == system) {
      Dl_info info;
      if (dladdr(reinterpret_cast<void*>(&GetModuleHandleA), &info) != 0 && info.dli_fname != nullptr)
        return lowerCase(info.dli_fname);
    }
  return name;
}

int visit(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<Search*>(data);
  const bool program = search.first;
  search.first = false;
  bool match = false;
  if (search.name == nullptr) {
    match = program;  // the loader reports the program first
  } else if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
    const char* path = info->dlpi_name;
    const char* slash = std::strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    match = search.name == lowerCase(path) || search.name == lowerCase(base);
  }
  if (!match) return 0;
  search.base = imageBase(*info);
  return 1;
}

// The file of the module mapped at `base`; the program's is found through
// /proc, since the loader reports it without a name.
struct FileSearch {
  std::uintptr_t base = 0;
  bool first = true;
  std::string path;
  bool found = false;
};

int visitForFile(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<FileSearch*>(data);
  const bool program = search.first;
  search.first = false;
  if (imageBase(*info) != search.base) return 0;
  search.found = true;
  if (!program && info->dlpi_name != nullptr) search.path = info->dlpi_name;
  return 1;
}

std::string programPath() {
  char path[4096];
  const ssize_t size = readlink("/proc/self/exe", path, sizeof path);
  return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace

extern "C" {

// A module is named by its full path or by its file name, in any letter
// case, as on Windows: a host that names the modules it looks for in Windows'
// way finds them here too.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
  const std::string name = moduleName != nullptr ? lookupName(moduleName) : std::string();
  Search search{moduleName != nullptr ? name.c_str() : nullptr};
  dl_iterate_phdr(&visit, &search);
  if (search.base == 0) SetLastError(ERROR_MOD_NOT_FOUND);
  return reinterpret_cast<HMODULE>(search.base);
}

// The stand-in keeps no reference counts: a handle stays valid while its
// module is loaded, whatever the flags say.
BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
    *module = GetModuleHandleA(moduleName);
    return *module != nullptr ? TRUE : FALSE;
  }
  Dl_info info;
  if (dladdr(moduleName, &info) == 0 || info.dli_fbase == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *module = static_cast<HMODULE>(info.dli_fbase);
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (fileName == nullptr || size == 0) return 0;
  std::string path;
  if (module == nullptr) {
    path = programPath();
  } else {
    FileSearch search;
    search.base = reinterpret_cast<std::uintptr_t>(module);
    dl_iterate_phdr(&visitForFile, &search);
    if (!search.found) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = search.path.empty() ? programPath() : search.path;
  }
  if (path.empty()) return 0;
  const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
  std::memcpy(fileName, path.data(), copied);
  fileName[copied] = '\0';
  if (copied == path.size()) return static_cast<DWORD>(copied);
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// Windows' pseudo handle of the calling process.
HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

}  // extern "C"
