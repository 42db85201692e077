// Windows backend only: windows, menus and message boxes are user32's own.
// What is left here is the catching of the message boxes that MessageBoxA
// shows while a handler is installed: a WH_CBT hook on the thread that
// installed it sees each box being activated, when its caption, text and
// buttons are in place, hands them to the handler and ends the box with the
// handler's answer before it can take the activation from the owner.
#include "MessageBoxHook.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "KROKernel.h"
#include "KROPlatform.h"

namespace {

struct BoxWatch {
  HHOOK hook = nullptr;
  std::vector<HWND> answered;  // boxes ended but not yet destroyed: activated again, they are not asked twice
};

BoxWatch& boxWatch() {
  static BoxWatch instance;
  return instance;
}

// The static control of a message box that holds its text, on Windows and wine alike.
constexpr int kTextControl = 0xFFFF;

std::string windowText(HWND hWnd) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hWnd)) + 1, '\0');
  const int copied = GetWindowTextA(hWnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

bool isMessageBox(HWND hWnd) {
  char className[16] = {};
  return GetClassNameA(hWnd, className, sizeof className) != 0 && std::strcmp(className, "#32770") == 0 &&
         GetDlgItem(hWnd, kTextControl) != nullptr;
}

// A box may keep the controls of the buttons it does not show (wine does),
// so a button counts when it is there and visible.
bool hasButton(HWND box, int id) {
  const HWND button = GetDlgItem(box, id);
  return button != nullptr && (GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE) != 0;
}

struct ButtonSet {
  UINT type;
  std::vector<int> buttons;
};

// What of the type flags of MessageBoxA can be read back from the box: the
// buttons and the icon. The default button (which wine marks only once the
// box is active, and it never becomes active here), modality and the other
// options read as 0.
UINT typeOf(HWND box) {
  static const ButtonSet sets[] = {
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
      {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
      {MB_YESNO, {IDYES, IDNO}},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
      {MB_OKCANCEL, {IDOK, IDCANCEL}},
      {MB_OK, {IDOK}},
  };
  UINT type = MB_OK;
  for (const ButtonSet& set : sets) {
    if (!std::all_of(set.buttons.begin(), set.buttons.end(), [box](int id) { return hasButton(box, id); })) continue;
    type = set.type;
    break;
  }
  static const struct {
    LPCSTR icon;
    UINT flag;
  } icons[] = {{IDI_HAND, MB_ICONHAND},
               {IDI_QUESTION, MB_ICONQUESTION},
               {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
               {IDI_ASTERISK, MB_ICONASTERISK}};
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if ((style & WS_VISIBLE) == 0 || (style & SS_TYPEMASK) != SS_ICON) continue;
    const auto shown = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    for (const auto& icon : icons)
      if (shown != nullptr && shown == LoadIconA(nullptr, icon.icon)) type |= icon.flag;
  }
  return type;
}

// The handler may throw, but not through user32's frames back into
// MessageBoxA: the failure goes to the host log and the box ends with 0, the
// result of a MessageBoxA that failed.
int ask(const KROPlatform::MessageBoxHandler& handler, HWND box) {
  try {
    return handler(GetWindow(box, GW_OWNER), windowText(GetDlgItem(box, kTextControl)), windowText(box), typeOf(box));
  } catch (const std::exception& failure) {
    TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage(
        std::string("The message box handler failed: ") + failure.what(), TOVRAL_KRO_KERNEL::LML_CRITICAL);
  } catch (...) {
    TOVRAL_KRO_KERNEL::LogManager::getSingleton().logMessage("The message box handler failed",
                                                             TOVRAL_KRO_KERNEL::LML_CRITICAL);
  }
  return 0;
}

LRESULT CALLBACK watchProc(int code, WPARAM wParam, LPARAM lParam) {
  BoxWatch& watch = boxWatch();
  const auto hWnd = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_DESTROYWND) {
    const auto answered = std::find(watch.answered.begin(), watch.answered.end(), hWnd);
    if (answered != watch.answered.end()) {
      watch.answered.erase(answered);
      // The box disabled its owner, which took the focus away, and it never
      // was active, so no reactivation gives the focus back as it would after
      // a box that a user closed: the owner takes it, as its DefWindowProcA
      // would on being activated again.
      const HWND owner = GetWindow(hWnd, GW_OWNER);
      if (GetFocus() == nullptr && owner != nullptr && owner == GetActiveWindow()) SetFocus(owner);
    }
  } else if (code == HCBT_ACTIVATE && isMessageBox(hWnd)) {
    if (std::find(watch.answered.begin(), watch.answered.end(), hWnd) != watch.answered.end()) return 1;
    // Held for the call: the handler may install another one while it runs.
    if (const auto handler = KROPlatform::detail::messageBoxHandler()) {
      const int answer = ask(*handler, hWnd);
      boxWatch().answered.push_back(hWnd);
      EndDialog(hWnd, answer);
      return 1;  // refuses the activation: the owner stays the active window
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void KROPlatform::detail::watchMessageBoxes(bool handlerInstalled) {
  BoxWatch& watch = boxWatch();
  if (handlerInstalled && watch.hook == nullptr) {
    watch.hook = SetWindowsHookExA(WH_CBT, watchProc, nullptr, GetCurrentThreadId());
  } else if (!handlerInstalled && watch.hook != nullptr) {
    UnhookWindowsHookEx(watch.hook);
    watch.hook = nullptr;
  }
}
