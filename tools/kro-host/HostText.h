#pragma once

#include <chrono>
#include <string>
#include <vector>

// The words that kro-host's lines and errors are made of, shared by the
// files of the Host class.
namespace KROHost {

/// A command line that cannot run: what is wrong, and what would have done.
/// Thrown by the commands, caught by Host::runLine(), which writes its line.
struct BadInput {
  std::string problem;
  std::string expected;
};

/// GBK text, as the library and the plug-ins keep it, as UTF-8.
std::string utf8(const std::string& gbk);
/// `text` in double quotes, its control characters escaped.
std::string inQuotes(const std::string& text);
/// "0x1f".
std::string hex(unsigned long long value);
/// An angle in degrees with one decimal: "90.0 deg".
std::string degrees(float radians);
/// The last part of a path, after its last separator of either style.
std::string fileName(const std::string& path);
/// "1.25 ms".
std::string milliseconds(std::chrono::steady_clock::duration elapsed);
/// The names separated by ", "; "(none)" for none.
std::string joined(const std::vector<std::string>& names);

/// `word` as a number from `least` to `most`; BadInput naming `what` else.
long long number(const std::string& word, const std::string& what, long long least, long long most);
/// `word` as a message parameter (a number, or x,y); BadInput naming `what` else.
long long parameter(const std::string& word, const std::string& what);
/// `word` as a coordinate from 0 to 65535; BadInput naming `what` else.
int coordinate(const std::string& word, const char* what);

}  // namespace KROHost
