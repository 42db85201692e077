// The reason GetLastError gives after a failed call: code that reports why a
// window, a menu or a module could not be had reads the same on both builds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KROPlatform.h"
#include "KROWin32.h"
#include "PlatformSide.h"
#include "WindowMsgDispatcher.h"

namespace {

LRESULT CALLBACK plainProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

constexpr char kClass[] = "KROLastError";

constexpr char kLibraryName[] = KRO_LIBRARY_FILE_NAME;
// The library's resources are asked for: a call into it keeps it loaded
// in the program, which links only what it uses.
[[maybe_unused]] const bool kLibraryLoaded = (KRO::setViewRoadObserver(nullptr, nullptr), true);

class LastError : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = plainProc;
    windowClass.lpszClassName = kClass;
    RegisterClassA(&windowClass);  // 0 when an earlier case of this process registered it
    m_window = CreateWindowExA(0, kClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // Both gone last: a new window or menu would take the place of either
    // in the system's handle table.
    m_gone = CreateWindowExA(0, kClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    m_goneMenu = CreatePopupMenu();
    DestroyWindow(m_gone);
    DestroyMenu(m_goneMenu);
    m_library = GetModuleHandleA(kLibraryName);
  }
  void TearDown() override { DestroyWindow(m_window); }

  HWND m_window = nullptr;
  HWND m_gone = nullptr;
  HMENU m_goneMenu = nullptr;
  HMODULE m_library = nullptr;
};

struct Case {
  const char* name;
  std::function<bool()> fails;  // the call, true when its result says it failed
  DWORD expected;
};

void expectReasons(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    SetLastError(0xDEADu);
    const bool failed = c->fails();
    const DWORD error = GetLastError();
    EXPECT_EQ(std::to_string(failed) + " " + std::to_string(error), "1 " + std::to_string(c->expected));
  }
}

TEST_F(LastError, WindowCallsOnAHandleThatIsNoWindow) {
  RECT r{};
  const Case cases[] = {
      {"GetClientRect", [&] { return !GetClientRect(m_gone, &r); }, ERROR_INVALID_WINDOW_HANDLE},
      {"GetWindowRect", [&] { return !GetWindowRect(m_gone, &r); }, ERROR_INVALID_WINDOW_HANDLE},
      {"MoveWindow", [&] { return !MoveWindow(m_gone, 0, 0, 1, 1, TRUE); }, ERROR_INVALID_WINDOW_HANDLE},
      {"SetWindowPos", [&] { return !SetWindowPos(m_gone, nullptr, 0, 0, 1, 1, SWP_NOZORDER); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"SetWindowLongA", [&] { return SetWindowLongA(m_gone, GWL_USERDATA, 1) == 0; }, ERROR_INVALID_WINDOW_HANDLE},
      {"SetActiveWindow", [&] { return SetActiveWindow(m_gone) == nullptr; }, ERROR_INVALID_WINDOW_HANDLE},
      {"SetFocus", [&] { return SetFocus(m_gone) == nullptr; }, ERROR_INVALID_WINDOW_HANDLE},
      {"ShowWindow", [&] { return !ShowWindow(m_gone, SW_SHOW); }, ERROR_INVALID_WINDOW_HANDLE},
      {"SendMessageA", [&] { return SendMessageA(m_gone, WM_USER, 0, 0) == 0; }, ERROR_INVALID_WINDOW_HANDLE},
      {"a parent for CreateWindowExA",
       [&] {
         return CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 1, 1, m_gone, nullptr, nullptr, nullptr) == nullptr;
       },
       ERROR_INVALID_WINDOW_HANDLE},
  };
  expectReasons(std::begin(cases), std::end(cases));
}

TEST_F(LastError, WindowCallsWithWrongArguments) {
  const Case cases[] = {
      {"an unknown class",
       [&] {
         return CreateWindowExA(0, "KRONoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) == nullptr;
       },
       ERROR_CLASS_DOES_NOT_EXIST},
      {"a child without parent",
       [&] {
         return CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) == nullptr;
       },
       ERROR_TLW_WITH_WSCHILD},
      {"a class registered twice",
       [&] {
         WNDCLASSA again{};
         again.lpfnWndProc = plainProc;
         again.lpszClassName = kClass;
         return RegisterClassA(&again) == 0;
       },
       ERROR_CLASS_ALREADY_EXISTS},
      {"an unknown window long", [&] { return GetWindowLongA(m_window, 1000) == 0; }, ERROR_INVALID_INDEX},
  };
  expectReasons(std::begin(cases), std::end(cases));
}

TEST_F(LastError, IsMenuOfAHandleThatIsNoMenu) {
  const Case cases[] = {{"IsMenu", [&] { return !IsMenu(m_goneMenu); }, ERROR_INVALID_MENU_HANDLE}};
  expectReasons(std::begin(cases), std::end(cases));
}

// Windows validates every window and menu handle the same way; wine answers
// DestroyWindow and GetWindowLongA of a stale window with ERROR_ACCESS_DENIED
// and leaves the error alone for most menu calls.
// What Windows does and wine does not: held on the stand-in only.
class LastErrorStandIn : public LastError {};

TEST_F(LastErrorStandIn, EveryCallOnAStaleHandleSaysWhatIsWrongAsOnWindows) {
  KRO_STAND_IN_ONLY("wine, where the Windows build is tested, differs from Windows here");
  char text[8];
  const Case cases[] = {
      {"DestroyWindow", [&] { return !DestroyWindow(m_gone); }, ERROR_INVALID_WINDOW_HANDLE},
      {"GetWindowLongA", [&] { return GetWindowLongA(m_gone, GWL_WNDPROC) == 0; }, ERROR_INVALID_WINDOW_HANDLE},
      {"DestroyMenu", [&] { return !DestroyMenu(m_goneMenu); }, ERROR_INVALID_MENU_HANDLE},
      {"AppendMenuA", [&] { return !AppendMenuA(m_goneMenu, MF_STRING, 1, "x"); }, ERROR_INVALID_MENU_HANDLE},
      {"GetMenuItemCount", [&] { return GetMenuItemCount(m_goneMenu) == -1; }, ERROR_INVALID_MENU_HANDLE},
      {"GetMenuStringA", [&] { return GetMenuStringA(m_goneMenu, 0, text, 8, MF_BYPOSITION) == 0; },
       ERROR_INVALID_MENU_HANDLE},
      {"RemoveMenu", [&] { return !RemoveMenu(m_goneMenu, 0, MF_BYPOSITION); }, ERROR_INVALID_MENU_HANDLE},
  };
  expectReasons(std::begin(cases), std::end(cases));
}

TEST_F(LastError, ModulesAndResourcesThatAreNotThere) {
  HMODULE module = nullptr;
  const Case cases[] = {
      {"GetModuleHandleA of a module not loaded", [&] { return GetModuleHandleA("KRONoSuchModule.dll") == nullptr; },
       ERROR_MOD_NOT_FOUND},
      {"GetModuleHandleExA of a module not loaded",
       [&] { return !GetModuleHandleExA(0, "KRONoSuchModule.dll", &module); }, ERROR_MOD_NOT_FOUND},
      {"GetModuleHandleExA without a place for the handle",
       [&] { return !GetModuleHandleExA(0, kLibraryName, nullptr); }, ERROR_INVALID_PARAMETER},
      {"LoadMenuA of an id the module lacks", [&] { return LoadMenuA(m_library, MAKEINTRESOURCEA(999)) == nullptr; },
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"FindResourceExA of a type the module lacks",
       [&] {
         return FindResourceExA(m_library, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(1000),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) == nullptr;
       },
       ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"FindResourceExA of a language the module lacks",
       [&] {
         return FindResourceExA(m_library, RT_MENU, MAKEINTRESOURCEA(1000), MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT)) ==
                nullptr;
       },
       ERROR_RESOURCE_LANG_NOT_FOUND},
  };
  expectReasons(std::begin(cases), std::end(cases));
}

}  // namespace
