#pragma once

#include <string>

// The library's two ways of telling the host something itself, in one place
// so that every caller reports in the same form. Exceptions of plug-in code
// are reported through detail::Callee (core/PluginCall.h), which writes them
// with log().
namespace KRO::Report {

/// Writes `text` to the host's log at level 3 with the flag false, as every
/// log line of the library is written.
void log(const std::string& text);

/// Shows `text` in a message box owned by the active window, with the caption
/// "提示" and only an OK button.
void notice(const std::string& text);

}  // namespace KRO::Report
