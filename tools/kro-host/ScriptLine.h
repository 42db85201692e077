#pragma once

#include <string>
#include <vector>

// The words and numbers of kro-host's command lines.
namespace KROHost {

/// Splits `line` into words: runs of characters between blanks (spaces, tabs,
/// a carriage return). A word in double quotes may hold blanks; inside quotes
/// \" stands for " and \\ for \. A "#" outside quotes starts a comment that
/// runs to the end of the line. False, with `error` saying what is missing,
/// for a quote that is not closed; `words` is then incomplete.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error);

/// The whole of `word` as a number: decimal, or hexadecimal after "0x" or
/// "0X", with an optional leading "-". False for anything else and for a
/// value beyond 64 bits.
bool parseNumber(const std::string& word, long long& value);

/// A window-message parameter: a number, or "low,high", two numbers from
/// -32768 to 65535 packed into the low and high 16 bits as MAKELONG does
/// (a point's x and y, or a wheel's keys and turn).
bool parseParameter(const std::string& word, long long& value);

/// `text` with each control byte (below 0x20, and 0x7f) written as \xNN, so
/// that echoing a line never sends the terminal a control sequence. Other
/// bytes, UTF-8 and GBK included, stay as they are.
std::string escapedControls(const std::string& text);

}  // namespace KROHost
