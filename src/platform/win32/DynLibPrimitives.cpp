// Windows backend only: dynamic libraries over LoadLibraryA/GetProcAddress/FreeLibrary.
#include "DynLibPrimitives.h"

#include <windows.h>
#include <tlhelp32.h>  // needs <windows.h> before it

#include <algorithm>
#include <cctype>
#include <new>
#include <vector>

#include "KROPlatform.h"
#include "KROWin32.h"
#include "LibraryFilePrimitives.h"

namespace KROPlatform::detail {
namespace {

// The system's text for `code`, without the line break it ends with. Texts
// with a placeholder ("Bad EXE format for %1.") get `module` in its place:
// the arguments that FormatMessage would need are not at hand, so the
// inserts are left to this substitution.
std::string systemMessage(DWORD code, const std::string& module) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = length != 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  if (message.empty()) message = "error " + std::to_string(code);
  for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1", at + module.size()))
    message.replace(at, 2, module);
  return message;
}

bool hasDirectory(const std::string& path) { return path.find_first_of("\\/:") != std::string::npos; }

// The full path of `path`, which has a directory: LoadLibraryExA's altered
// search is defined for full paths only.
std::string fullPath(const std::string& path) {
  char buffer[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  return length != 0 && length < sizeof buffer ? std::string(buffer, length) : path;
}

// Whether the system finds the library `name` that a module of `directory`
// imports: loaded already, beside the module, or on the standard search.
bool findsImport(const std::string& name, const std::string& directory) {
  if (GetModuleHandleA(name.c_str()) != nullptr) return true;
  if (GetFileAttributesA((directory + name).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  char found[MAX_PATH];
  return SearchPathA(nullptr, name.c_str(), nullptr, sizeof found, found, nullptr) != 0;
}

// For a module that the system did not find (ERROR_MOD_NOT_FOUND) although
// the file is there: the system's text does not say which library is
// missing, so the file's import table is asked. Empty when every library it
// imports directly is found (a missing one further down then goes unnamed).
std::string missingImport(const std::string& path) {
  const LibraryFile file = readLibraryFile(path, /*withImports=*/true);
  const std::string directory = path.substr(0, path.find_last_of("\\/") + 1);
  for (const std::string& name : file.imports)
    if (!findsImport(name, directory)) return name;
  return "";
}

// The modules of the process as the system lists them now; empty when it
// cannot say.
std::vector<HMODULE> loadedModules() {
  std::vector<HMODULE> modules;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return modules;
  MODULEENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32First(snapshot, &entry); more != FALSE; more = Module32Next(snapshot, &entry))
    modules.push_back(entry.hModule);
  CloseHandle(snapshot);
  return modules;
}

// The modules that the system loaded along with a library loaded here (the
// libraries a plug-in ships beside itself), while they are loaded. Never
// destroyed: libraries are freed during the program's exit too.
std::vector<HMODULE>& broughtModules() {
  static auto* const brought = new std::vector<HMODULE>;
  return *brought;
}

// Forgets the modules that are no longer loaded.
void forgetUnloaded() {
  std::vector<HMODULE>& brought = broughtModules();
  if (brought.empty()) return;
  const std::vector<HMODULE> loaded = loadedModules();
  std::vector<HMODULE> kept;
  for (HMODULE module : brought)
    if (std::find(loaded.begin(), loaded.end(), module) != loaded.end()) kept.push_back(module);
  brought = std::move(kept);
}

const IMAGE_NT_HEADERS* headersOf(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// The names of the libraries that `module` imports, as its import table in
// memory has them (delay-loaded ones are not held until they are used).
std::vector<std::string> importsOf(HMODULE module) {
  std::vector<std::string> names;
  const IMAGE_NT_HEADERS* nt = headersOf(module);
  if (nt == nullptr || nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) return names;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return names;
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       entry->Name != 0; ++entry)
    names.emplace_back(reinterpret_cast<const char*>(base + entry->Name));
  return names;
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The file name of `module` without its directory, in lower case: how an
// import table names it, as the loader compares them.
std::string baseName(HMODULE module) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "";
  const std::string file(path, length);
  return lowerCase(file.substr(file.find_last_of("\\/") + 1));
}

}  // namespace

// The system's loader refuses a truncated image itself, so no look is
// needed here: `look` goes unused.
void* openLibrary(const std::string& path, std::string& error, const LibraryFile* /*look*/) {
  if (path.empty()) {
    error = "no library name";
    return nullptr;
  }
  // A path with a directory is loaded with the altered search, which looks
  // for the libraries it imports in its own directory first, so that a
  // plug-in finds the libraries it ships; a bare name keeps the standard
  // search.
  const std::string file = hasDirectory(path) ? fullPath(path) : path;
  // A library that cannot be loaded must fail the call, not stop the GUI
  // thread in a system error box.
  std::vector<HMODULE> before;
  try {
    before = loadedModules();
  } catch (const std::bad_alloc&) {
    // Unrecorded, the libraries that come with it count as loaded already.
  }
  DWORD previousMode = 0;
  const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode) != FALSE;
  const HMODULE module = hasDirectory(path) ? LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                                            : LoadLibraryA(path.c_str());
  const DWORD code = GetLastError();
  if (modeSet) SetThreadErrorMode(previousMode, nullptr);
  if (module == nullptr) {
    error = systemMessage(code, path);
    const std::string missing = code == ERROR_MOD_NOT_FOUND && hasDirectory(path) ? missingImport(file) : "";
    if (!missing.empty()) error += " The library " + missing + " that it imports is not found.";
    return nullptr;
  }
  if (!before.empty()) {
    try {
      std::sort(before.begin(), before.end());
      for (HMODULE loaded : loadedModules())
        if (loaded != module && !std::binary_search(before.begin(), before.end(), loaded))
          broughtModules().push_back(loaded);
    } catch (const std::bad_alloc&) {
    }
  }
  return reinterpret_cast<void*>(module);
}

bool closeLibrary(void* handle, std::string& error) {
  const bool freed = FreeLibrary(static_cast<HMODULE>(handle)) != FALSE;
  if (!freed) error = systemMessage(GetLastError(), "");
  try {
    forgetUnloaded();
  } catch (const std::bad_alloc&) {
    broughtModules().clear();  // what came with a library counts as loaded already from now on
  }
  return freed;
}

void* findSymbol(void* handle, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), symbol));
}

// GetProcAddress cannot tell a function from an exported variable; the page
// protection of the address can: code lies in executable pages of a mapped
// image.
bool isCode(void*, const char*, const void* address) {
  MEMORY_BASIC_INFORMATION region{};
  if (address == nullptr || VirtualQuery(address, &region, sizeof region) != sizeof region) return false;
  constexpr DWORD kExecutable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return region.State == MEM_COMMIT && region.Type == MEM_IMAGE && (region.Protect & kExecutable) != 0;
}

// UNCHANGED_REFCOUNT: asking must not keep the module loaded.
bool moduleContains(void* handle, const void* address) {
  HMODULE owner = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(address), &owner) == FALSE)
    return false;
  return owner == static_cast<HMODULE>(handle);
}

// FreeLibrary frees a module that came with a library loaded here when
// nothing holds it any more. Of those modules, the ones that the library
// imports (directly or through each other) are candidates; any other module
// that imports one keeps it, and what it imports in turn. A module's memory
// is its image, from its base for the size its headers give.
void unloadRanges(void* handle, std::vector<YAV::AddressRange>& ranges) {
  const auto append = [&ranges](HMODULE module) {
    if (const IMAGE_NT_HEADERS* nt = headersOf(module)) {
      const auto base = reinterpret_cast<std::uintptr_t>(module);
      ranges.push_back({base, base + nt->OptionalHeader.SizeOfImage});
    }
  };
  const auto self = static_cast<HMODULE>(handle);
  append(self);
  if (broughtModules().empty()) return;
  const std::vector<std::string> own = importsOf(self);
  bool importsOne = false;
  for (HMODULE module : broughtModules()) {
    const std::string name = baseName(module);
    for (const std::string& imported : own) importsOne = importsOne || lowerCase(imported) == name;
  }
  if (!importsOne) return;

  struct Module {
    HMODULE handle;
    std::string name;
    bool candidate;  // came with a library and is imported by this one
    bool held;       // imported by a module that stays
  };
  std::vector<Module> brought;
  for (HMODULE module : broughtModules()) brought.push_back({module, baseName(module), false, false});
  const auto markImported = [&brought](const std::vector<std::string>& imports, bool Module::*mark) {
    bool changed = false;
    for (const std::string& name : imports) {
      const std::string imported = lowerCase(name);
      for (Module& module : brought)
        if (!(module.*mark) && module.name == imported) {
          module.*mark = true;
          changed = true;
        }
    }
    return changed;
  };
  markImported(own, &Module::candidate);
  for (bool changed = true; changed;) {
    changed = false;
    for (const Module& module : brought)
      if (module.candidate) changed = markImported(importsOf(module.handle), &Module::candidate) || changed;
  }
  for (HMODULE module : loadedModules()) {
    if (module == self) continue;
    const auto known =
        std::find_if(brought.begin(), brought.end(), [module](const Module& m) { return m.handle == module; });
    if (known == brought.end() || !known->candidate) markImported(importsOf(module), &Module::held);
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (const Module& module : brought)
      if (module.held) changed = markImported(importsOf(module.handle), &Module::held) || changed;
  }
  for (const Module& module : brought)
    if (module.candidate && !module.held) append(module.handle);
}

}  // namespace KROPlatform::detail

namespace KROPlatform {

std::size_t moduleFileOf(const void* address, char* buffer, std::size_t size) noexcept {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  HMODULE module = nullptr;
  if (address == nullptr ||
      GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(address), &module) == FALSE)
    return 0;
  const DWORD room = size > 0xFFFFu ? 0xFFFFu : static_cast<DWORD>(size);
  DWORD length = GetModuleFileNameA(module, buffer, room);
  if (length >= room) length = room - 1;  // cut: XP leaves it unended
  buffer[length] = '\0';
  return length;
}

}  // namespace KROPlatform
