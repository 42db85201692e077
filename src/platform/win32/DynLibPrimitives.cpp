// Windows backend only: dynamic libraries over LoadLibraryA/GetProcAddress/FreeLibrary.
#include "DynLibPrimitives.h"

#include "KROWin32.h"

namespace KROPlatform::detail {
namespace {

// The system's text for `code`, without the line break it ends with.
std::string systemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = length != 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  if (message.empty()) message = "error " + std::to_string(code);
  return message;
}

}  // namespace

void* openLibrary(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no library name";
    return nullptr;
  }
  // A library that cannot be loaded must fail the call, not stop the GUI
  // thread in a system error box.
  DWORD previousMode = 0;
  const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode) != FALSE;
  const HMODULE module = LoadLibraryA(path.c_str());
  const DWORD code = GetLastError();
  if (modeSet) SetThreadErrorMode(previousMode, nullptr);
  if (module == nullptr) error = systemMessage(code);
  return reinterpret_cast<void*>(module);
}

bool closeLibrary(void* handle, std::string& error) {
  if (FreeLibrary(static_cast<HMODULE>(handle)) != FALSE) return true;
  error = systemMessage(GetLastError());
  return false;
}

void* findSymbol(void* handle, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), symbol));
}

// GetProcAddress cannot tell a function from an exported variable; the page
// protection of the address can: code lies in executable pages of a mapped
// image.
bool isCode(const void* address) {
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
