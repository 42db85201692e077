/*
 * Formats the values that the host's lines and errors show, and turns words of a command into
 * numbers within a range. The formatters return new strings and keep no state. The readers throw
 * BadInput with the problem and the expected form, so a caller that gets a value back needs no
 * check of its own.
 */
#include "HostText.h"

#include <KROPluginBase7.h>

#include <cstdio>

#include "ScriptLine.h"

namespace KROHost {

std::string utf8(const std::string& gbk) { return KROPlatform::toUtf8(gbk); }

std::string inQuotes(const std::string& text) { return "\"" + escapedControls(text) + "\""; }

std::string hex(unsigned long long value) {
  // "0x", 16 digits and the terminator take 19 characters, so the widest 64-bit value fits.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", value);
  return text;
}

std::string degrees(float radians) {
  char text[24];
  std::snprintf(text, sizeof text, "%.1f deg", radians * 57.29577951308232);
  return text;
}

std::string fileName(const std::string& path) {
  // A path without a separator comes back whole; one that ends in a separator gives an empty name.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string milliseconds(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", std::chrono::duration<double, std::milli>(elapsed).count());
  return text;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "(none)" : text;
}

long long number(const std::string& word, const std::string& what, long long least, long long most) {
  long long value = 0;
  // Both limits are inclusive, and value is compared only after the word was parsed.
  if (!parseNumber(word, value) || value < least || value > most)
    throw BadInput{inQuotes(word) + " is not a valid " + what,
                   what + " as a number from " + std::to_string(least) + " to " + std::to_string(most)};
  return value;
}

long long parameter(const std::string& word, const std::string& what) {
  long long value = 0;
  if (!parseParameter(word, value))
    throw BadInput{inQuotes(word) + " is not a valid " + what,
                   what + " as a number, or as x,y with two numbers from -32768 to 65535"};
  return value;
}

int coordinate(const std::string& word, const char* what) { return static_cast<int>(number(word, what, 0, 65535)); }

}  // namespace KROHost
