#pragma once

#include "KROWin32.h"

namespace KRO::detail {

/// Whether `address` lies in the image of a loaded module, the program or any
/// library: static storage of that module (its data or its zeroed data), not
/// the heap or a stack. Reads nothing at `address`. Asks the system loader,
/// which looks through the loaded modules: for the rare moments when the
/// library is about to delete an object it holds, not for every message.
/// The thread's last-error value is left as it was.
inline bool inModuleImage(const void* address) noexcept {
  const DWORD error = GetLastError();
  HMODULE module = nullptr;
  const bool found =
      GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(address), &module) != FALSE;
  SetLastError(error);
  return found;
}

}  // namespace KRO::detail
