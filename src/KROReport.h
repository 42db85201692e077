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
/// listeners have been called when this returns.
void broadcast(const std::string& name, WPARAM wParam, LPARAM lParam);
/// Posts the numeric message `id` to every listener of the host's bus.
void broadcast(long id, WPARAM wParam, LPARAM lParam);

}  // namespace KRO::Report
