#include <windows.h>

#include "ResourceCount.h"

namespace KROValidate {

ResourceCount countResources() {
  ResourceCount count;
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  count.values = {{"kernel handles", static_cast<long long>(handles), 1},
                  {"GDI objects", static_cast<long long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)), 1},
                  {"user objects", static_cast<long long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)), 1}};
  return count;
}

}  // namespace KROValidate
