// The Win32 input constants and macros that plug-ins' handlers use: the same
// code compiles on both targets and gets Win32's values (on Windows from the
// real headers, which thereby check this table).
#include <gtest/gtest.h>

#include <type_traits>

#include "KROWin32.h"

namespace {

TEST(Win32Input, KeyCodesAndMouseKeyFlagsHaveWin32sValues) {
  struct Case {
    const char* name;
    unsigned long value;
    unsigned long expected;
  };
  const Case cases[] = {
      {"VK_LBUTTON", VK_LBUTTON, 0x1},
      {"VK_RBUTTON", VK_RBUTTON, 0x2},
      {"VK_CANCEL", VK_CANCEL, 0x3},
      {"VK_MBUTTON", VK_MBUTTON, 0x4},
      {"VK_XBUTTON1", VK_XBUTTON1, 0x5},
      {"VK_XBUTTON2", VK_XBUTTON2, 0x6},
      {"VK_BACK", VK_BACK, 0x8},
      {"VK_TAB", VK_TAB, 0x9},
      {"VK_CLEAR", VK_CLEAR, 0xC},
      {"VK_RETURN", VK_RETURN, 0xD},
      {"VK_SHIFT", VK_SHIFT, 0x10},
      {"VK_CONTROL", VK_CONTROL, 0x11},
      {"VK_MENU", VK_MENU, 0x12},
      {"VK_PAUSE", VK_PAUSE, 0x13},
      {"VK_CAPITAL", VK_CAPITAL, 0x14},
      {"VK_ESCAPE", VK_ESCAPE, 0x1B},
      {"VK_SPACE", VK_SPACE, 0x20},
      {"VK_PRIOR", VK_PRIOR, 0x21},
      {"VK_NEXT", VK_NEXT, 0x22},
      {"VK_END", VK_END, 0x23},
      {"VK_HOME", VK_HOME, 0x24},
      {"VK_LEFT", VK_LEFT, 0x25},
      {"VK_UP", VK_UP, 0x26},
      {"VK_RIGHT", VK_RIGHT, 0x27},
      {"VK_DOWN", VK_DOWN, 0x28},
      {"VK_SELECT", VK_SELECT, 0x29},
      {"VK_PRINT", VK_PRINT, 0x2A},
      {"VK_EXECUTE", VK_EXECUTE, 0x2B},
      {"VK_SNAPSHOT", VK_SNAPSHOT, 0x2C},
      {"VK_INSERT", VK_INSERT, 0x2D},
      {"VK_DELETE", VK_DELETE, 0x2E},
      {"VK_HELP", VK_HELP, 0x2F},
      {"VK_LWIN", VK_LWIN, 0x5B},
      {"VK_RWIN", VK_RWIN, 0x5C},
      {"VK_APPS", VK_APPS, 0x5D},
      {"VK_SLEEP", VK_SLEEP, 0x5F},
      {"VK_NUMPAD0", VK_NUMPAD0, 0x60},
      {"VK_NUMPAD1", VK_NUMPAD1, 0x61},
      {"VK_NUMPAD2", VK_NUMPAD2, 0x62},
      {"VK_NUMPAD3", VK_NUMPAD3, 0x63},
      {"VK_NUMPAD4", VK_NUMPAD4, 0x64},
      {"VK_NUMPAD5", VK_NUMPAD5, 0x65},
      {"VK_NUMPAD6", VK_NUMPAD6, 0x66},
      {"VK_NUMPAD7", VK_NUMPAD7, 0x67},
      {"VK_NUMPAD8", VK_NUMPAD8, 0x68},
      {"VK_NUMPAD9", VK_NUMPAD9, 0x69},
      {"VK_MULTIPLY", VK_MULTIPLY, 0x6A},
      {"VK_ADD", VK_ADD, 0x6B},
      {"VK_SEPARATOR", VK_SEPARATOR, 0x6C},
      {"VK_SUBTRACT", VK_SUBTRACT, 0x6D},
      {"VK_DECIMAL", VK_DECIMAL, 0x6E},
      {"VK_DIVIDE", VK_DIVIDE, 0x6F},
      {"VK_F1", VK_F1, 0x70},
      {"VK_F2", VK_F2, 0x71},
      {"VK_F3", VK_F3, 0x72},
      {"VK_F4", VK_F4, 0x73},
      {"VK_F5", VK_F5, 0x74},
      {"VK_F6", VK_F6, 0x75},
      {"VK_F7", VK_F7, 0x76},
      {"VK_F8", VK_F8, 0x77},
      {"VK_F9", VK_F9, 0x78},
      {"VK_F10", VK_F10, 0x79},
      {"VK_F11", VK_F11, 0x7A},
      {"VK_F12", VK_F12, 0x7B},
      {"VK_F13", VK_F13, 0x7C},
      {"VK_F14", VK_F14, 0x7D},
      {"VK_F15", VK_F15, 0x7E},
      {"VK_F16", VK_F16, 0x7F},
      {"VK_F17", VK_F17, 0x80},
      {"VK_F18", VK_F18, 0x81},
      {"VK_F19", VK_F19, 0x82},
      {"VK_F20", VK_F20, 0x83},
      {"VK_F21", VK_F21, 0x84},
      {"VK_F22", VK_F22, 0x85},
      {"VK_F23", VK_F23, 0x86},
      {"VK_F24", VK_F24, 0x87},
      {"VK_NUMLOCK", VK_NUMLOCK, 0x90},
      {"VK_SCROLL", VK_SCROLL, 0x91},
      {"VK_LSHIFT", VK_LSHIFT, 0xA0},
      {"VK_RSHIFT", VK_RSHIFT, 0xA1},
      {"VK_LCONTROL", VK_LCONTROL, 0xA2},
      {"VK_RCONTROL", VK_RCONTROL, 0xA3},
      {"VK_LMENU", VK_LMENU, 0xA4},
      {"VK_RMENU", VK_RMENU, 0xA5},
      {"VK_OEM_1", VK_OEM_1, 0xBA},
      {"VK_OEM_PLUS", VK_OEM_PLUS, 0xBB},
      {"VK_OEM_COMMA", VK_OEM_COMMA, 0xBC},
      {"VK_OEM_MINUS", VK_OEM_MINUS, 0xBD},
      {"VK_OEM_PERIOD", VK_OEM_PERIOD, 0xBE},
      {"VK_OEM_2", VK_OEM_2, 0xBF},
      {"VK_OEM_3", VK_OEM_3, 0xC0},
      {"VK_OEM_4", VK_OEM_4, 0xDB},
      {"VK_OEM_5", VK_OEM_5, 0xDC},
      {"VK_OEM_6", VK_OEM_6, 0xDD},
      {"VK_OEM_7", VK_OEM_7, 0xDE},
      {"MK_LBUTTON", MK_LBUTTON, 0x1},
      {"MK_RBUTTON", MK_RBUTTON, 0x2},
      {"MK_SHIFT", MK_SHIFT, 0x4},
      {"MK_CONTROL", MK_CONTROL, 0x8},
      {"MK_MBUTTON", MK_MBUTTON, 0x10},
      {"MK_XBUTTON1", MK_XBUTTON1, 0x20},
      {"MK_XBUTTON2", MK_XBUTTON2, 0x40},
      {"XBUTTON1", XBUTTON1, 0x1},
      {"XBUTTON2", XBUTTON2, 0x2},
      {"WHEEL_DELTA", WHEEL_DELTA, 0x78},
      {"KF_EXTENDED", KF_EXTENDED, 0x100},
      {"KF_ALTDOWN", KF_ALTDOWN, 0x2000},
      {"KF_REPEAT", KF_REPEAT, 0x4000},
      {"KF_UP", KF_UP, 0x8000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

// The parameter macros take signed coordinates and wheel turns apart as
// Win32 does: a point left of or above the window and a turn towards the
// user are negative.
TEST(Win32Input, ParameterMacrosTakeSignedWordsApart) {
  const LPARAM point = MAKELPARAM(static_cast<WORD>(-5), 300);
  EXPECT_EQ(GET_X_LPARAM(point), -5);
  EXPECT_EQ(GET_Y_LPARAM(point), 300);
  const LPARAM above = MAKELPARAM(70, static_cast<WORD>(-32768));
  EXPECT_EQ(GET_X_LPARAM(above), 70);
  EXPECT_EQ(GET_Y_LPARAM(above), -32768);

  const WPARAM wheel = MAKEWPARAM(MK_CONTROL | MK_LBUTTON, static_cast<WORD>(-2 * WHEEL_DELTA));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel), -240);
  static_assert(std::is_same_v<decltype(GET_WHEEL_DELTA_WPARAM(wheel)), short>, "a signed 16-bit turn");
  EXPECT_EQ(GET_KEYSTATE_WPARAM(wheel), MK_CONTROL | MK_LBUTTON);
  EXPECT_EQ(GET_XBUTTON_WPARAM(MAKEWPARAM(MK_XBUTTON2, XBUTTON2)), XBUTTON2);
  EXPECT_EQ(GET_KEYSTATE_LPARAM(MAKELPARAM(MK_SHIFT, 0)), MK_SHIFT);
}

}  // namespace
