/*
 * Translates between window message numbers and their Win32 spellings, and words a message's two
 * parameters for a reader. One table serves the lookup by name, the lookup by number and the list
 * of names, so a row added there reaches all three. The wording of the parameters never consults
 * that table: it goes by the message number alone.
 */
#include "WindowMessages.h"

#include <cstdio>

namespace KROHost {
namespace {

struct NamedMessage {
  UINT message;
  const char* name;
};

// The messages of a window's life around creation, placement and activation,
// which user32 and the POSIX stand-in send alike.
constexpr UINT kShowWindow = 0x0018;
constexpr UINT kGetMinMaxInfo = 0x0024;
constexpr UINT kWindowPosChanging = 0x0046;
constexpr UINT kWindowPosChanged = 0x0047;
constexpr UINT kNcCalcSize = 0x0083;
constexpr UINT kNcActivate = 0x0086;

constexpr NamedMessage kMessages[] = {
    {WM_CREATE, "WM_CREATE"},
    {WM_DESTROY, "WM_DESTROY"},
    {WM_MOVE, "WM_MOVE"},
    {WM_SIZE, "WM_SIZE"},
    {WM_ACTIVATE, "WM_ACTIVATE"},
    {WM_SETFOCUS, "WM_SETFOCUS"},
    {WM_KILLFOCUS, "WM_KILLFOCUS"},
    {WM_PAINT, "WM_PAINT"},
    {WM_CLOSE, "WM_CLOSE"},
    {WM_KEYDOWN, "WM_KEYDOWN"},
    {WM_KEYUP, "WM_KEYUP"},
    {WM_CHAR, "WM_CHAR"},
    {WM_COMMAND, "WM_COMMAND"},
    {WM_TIMER, "WM_TIMER"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
    {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
    {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
    {WM_RBUTTONUP, "WM_RBUTTONUP"},
    {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
    {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
    {WM_MBUTTONUP, "WM_MBUTTONUP"},
    {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"},
    {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
    {kShowWindow, "WM_SHOWWINDOW"},
    {kGetMinMaxInfo, "WM_GETMINMAXINFO"},
    {kWindowPosChanging, "WM_WINDOWPOSCHANGING"},
    {kWindowPosChanged, "WM_WINDOWPOSCHANGED"},
    {kNcCalcSize, "WM_NCCALCSIZE"},
    {kNcActivate, "WM_NCACTIVATE"},
};

// The longest result, "0x" with 16 digits and the terminating null, takes 19 of the 24 bytes.
std::string hex(unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", value);
  return text;
}

// Not in kMessages, so messageName() gives "0x81" for it, while its lParam is still hidden as an
// address.
constexpr UINT kNcCreate = 0x0081;

bool carriesAPointer(UINT message) {
  return message == WM_CREATE || message == kNcCreate || message == kGetMinMaxInfo || message == kWindowPosChanging ||
         message == kWindowPosChanged || message == kNcCalcSize;
}

// Relies on Win32 numbering these messages in one unbroken run, both ends included. WM_MOUSEWHEEL
// lies just past the end and needs its own case in describeParameters().
bool isMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

}  // namespace

// The comparison is exact, case included; on false, `message` keeps the value the caller gave it.
bool messageByName(const std::string& name, UINT& message) {
  for (const NamedMessage& known : kMessages)
    if (name == known.name) {
      message = known.message;
      return true;
    }
  return false;
}

std::string messageName(UINT message) {
  for (const NamedMessage& known : kMessages)
    if (message == known.message) return known.name;
  return hex(message);
}

std::string knownMessageNames() {
  std::string names;
  for (const NamedMessage& known : kMessages) names += std::string(names.empty() ? "" : ", ") + known.name;
  return names;
}

std::string describeParameters(UINT message, WPARAM wParam, LPARAM lParam, bool showAddresses) {
  const std::string point = "(" + std::to_string(LOWORD(lParam)) + "," + std::to_string(HIWORD(lParam)) + ")";
  if (isMouseMessage(message)) return "keys " + hex(wParam) + " at " + point;
  // The turn is the signed high word of wParam, hence the cast to short: a high word of 0xff88
  // reads as -120, not 65416.
  if (message == WM_MOUSEWHEEL)
    return "turn " + std::to_string(static_cast<short>(HIWORD(wParam))) + " keys " + hex(LOWORD(wParam)) + " at " +
           point;
  if (message == WM_SIZE) return std::to_string(LOWORD(lParam)) + " x " + std::to_string(HIWORD(lParam));
  if (carriesAPointer(message) && !showAddresses) return hex(wParam) + " <address>";
  // Where LPARAM has 64 bits, a key-up's set bit 31 may arrive sign-extended; the mask turns
  // 0xffffffffc0000001 back into 0xc0000001.
  if (message == WM_KEYDOWN || message == WM_KEYUP)  // the key's flags, as the 32 bits Win32 defines
    return hex(wParam) + " " + hex(static_cast<unsigned long long>(lParam) & 0xffffffffu);
  return hex(wParam) + " " + hex(static_cast<unsigned long long>(lParam));
}

}  // namespace KROHost
