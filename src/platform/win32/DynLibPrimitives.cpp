// Windows backend only: dynamic libraries over LoadLibraryA/GetProcAddress/FreeLibrary.
#include "DynLibPrimitives.h"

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

}  // namespace

void* openLibrary(const std::string& path, std::string& error) {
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
  }
  return reinterpret_cast<void*>(module);
}

bool closeLibrary(void* handle, std::string& error) {
  if (FreeLibrary(static_cast<HMODULE>(handle)) != FALSE) return true;
  error = systemMessage(GetLastError(), "");
  return false;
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

}  // namespace KROPlatform::detail
