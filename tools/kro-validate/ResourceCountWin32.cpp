#include <windows.h>

#include "ResourceCount.h"

namespace KROValidate {
namespace {

// The process's kernel handles. Where the system does not count them (wine
// answers 0), the handle values are probed one by one: a handle is a
// multiple of 4, and the table of a process this size stays far below the
// bound.
long long kernelHandles() {
  DWORD counted = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &counted) && counted != 0) return counted;
  long long found = 0;
  DWORD flags = 0;
  for (ULONG_PTR value = 4; value < 4 * 8192; value += 4)
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++found;
  return found;
}

}  // namespace

ResourceCount countResources() {
  ResourceCount count;
  count.values = {{{"kernel handles", kernelHandles(), 1},
                   {"GDI objects", static_cast<long long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)), 1},
                   {"user objects", static_cast<long long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)), 1}}};
  return count;
}

}  // namespace KROValidate
