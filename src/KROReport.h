#pragma once

#include <string>

#include "KROWin32.h"

// The library's three ways of telling the host something, in one place so
// that every caller reports in the same form.
namespace KRO::Report {

/// Writes `text` to the host's log at level 3 with the flag false, as every
/// log line of the library is written.
void log(const std::string& text);

/// Shows `text` in a message box owned by the active window, with the caption
/// "提示" and only an OK button.
void notice(const std::string& text);

/// Posts the named message `name` to every listener of the host's bus; the
/// listeners have been called when this returns. Listeners are plug-in and
/// host code: an exception from one ends the post and is logged (escaped()),
/// and never reaches the caller.
void broadcast(const std::string& name, WPARAM wParam, LPARAM lParam);
/// Posts the numeric message `id` to every listener of the host's bus, as
/// above.
void broadcast(long id, WPARAM wParam, LPARAM lParam);

/// Logs the exception being handled, which left `what` of `whose` (for
/// example "dllStopPlugin" of a library's path): its text where it has one
/// (std::exception, the scene engine's exception), its kind otherwise; a
/// framework exception (CException*) is released. Call only from inside a
/// catch handler. Never throws.
void escaped(const char* what, const std::string& whose) noexcept;

/// Runs `call`, which is plug-in code, and stops any exception that leaves it
/// here: it is logged with escaped() and false returned; true when `call`
/// returned normally.
template <typename Call>
bool shielded(const char* what, const std::string& whose, Call&& call) noexcept {
  try {
    call();
    return true;
  } catch (...) {
    escaped(what, whose);
    return false;
  }
}

}  // namespace KRO::Report
