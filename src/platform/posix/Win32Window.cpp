// POSIX backend only: the in-process window system that stands in for user32.
#include <cstdio>
#include <string>

#include "KROPlatform.h"
#include "MessageBoxHook.h"

namespace {

// All state of the stand-in window system.
struct WindowSystem {
  HWND active = nullptr;
};

WindowSystem& windows() {
  static WindowSystem instance;
  return instance;
}

}  // namespace

extern "C" {

HWND GetActiveWindow(void) { return windows().active; }

BOOL GetClientRect(HWND, LPRECT) { return FALSE; }

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = text != nullptr ? text : "";
  // Windows titles a box without caption "Error".
  const std::string title = caption != nullptr ? caption : "Error";
  if (const auto& handler = KROPlatform::detail::messageBoxHandler()) return handler(owner, body, title, type);
  std::fprintf(stderr, "%s: %s\n", KROPlatform::toUtf8(title).c_str(), KROPlatform::toUtf8(body).c_str());
  return IDOK;
}

}  // extern "C"
