/*
 * Turns the text of a command line into words and numbers, and makes text printable for an echo.
 * The functions share no state: each works on its arguments alone and reports bad input by
 * returning false. parseParameter() builds on parseNumber(), handing it the whole word or each
 * side of a comma.
 */
#include "ScriptLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace KROHost {

bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  std::size_t i = 0;
  const auto blank = [&line](std::size_t at) { return line[at] == ' ' || line[at] == '\t' || line[at] == '\r'; };
  while (i < line.size()) {
    if (blank(i)) {
      ++i;
      continue;
    }
    // Looked at only where a word would begin, so a#b stays one word.
    if (line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      const std::size_t opened = i++;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
          continue;
        }
        word += c;
      }
      if (!closed) {
        // The index counts from 0 and the column from 1: for say "a the quote at index 4 is
        // reported at column 5.
        error = "the quote opened at column " + std::to_string(opened + 1) + " is not closed";
        return false;
      }
    } else {
      while (i < line.size() && !blank(i) && line[i] != '"') word += line[i++];
    }
    // Reached for "" too, which gives an empty word.
    words.push_back(word);
  }
  return true;
}

bool parseNumber(const std::string& word, long long& value) {
  std::size_t at = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (negative) at = 1;
  int base = 10;
  if (word.size() > at + 2 && word[at] == '0' && (word[at + 1] == 'x' || word[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  if (at >= word.size()) return false;
  // strtoull would skip leading blanks, accept a second sign and stop quietly at the first bad
  // character, so every character is checked beforehand.
  for (std::size_t i = at; i < word.size(); ++i) {
    const char c = word[i];
    const bool digit = (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return false;
  }
  errno = 0;
  const unsigned long long magnitude = std::strtoull(word.c_str() + at, nullptr, base);
  if (errno == ERANGE) return false;
  if (negative) {
    if (magnitude > 1ull << 63) return false;
    value = static_cast<long long>(0 - magnitude);  // two's complement, -2^63 included
  } else {
    // 0xffffffffffffffff becomes -1.
    value = static_cast<long long>(magnitude);  // a 64-bit pattern, as a WPARAM may hold
  }
  return true;
}

bool parseParameter(const std::string& word, long long& value) {
  const std::size_t comma = word.find(',');
  if (comma == std::string::npos) return parseNumber(word, value);
  long long low = 0;
  long long high = 0;
  const auto word16 = [](long long v) { return v >= -32768 && v <= 65535; };
  if (!parseNumber(word.substr(0, comma), low) || !parseNumber(word.substr(comma + 1), high) || !word16(low) ||
      !word16(high))
    return false;
  // The masks drop the sign extension of negative halves: -1,2 gives 0xffff and 0x20000, together
  // 0x2ffff.
  value = static_cast<long long>((static_cast<unsigned long long>(high) & 0xffff) << 16 |
                                 (static_cast<unsigned long long>(low) & 0xffff));
  return true;
}

std::string escapedControls(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would compare as negative and be escaped as a
    // control.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
      continue;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    shown += escape;
  }
  return shown;
}

}  // namespace KROHost
