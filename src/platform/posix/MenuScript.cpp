// POSIX backend only: the resource-script reader behind kro_rcmenu.
#include "MenuScript.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace KROPlatform::MenuScript {
namespace {

// The values of KROWin32.h, repeated so that the tool builds without the
// platform library it is a tool for.
constexpr unsigned kGrayed = 0x0001;
constexpr unsigned kDisabled = 0x0002;
constexpr unsigned kChecked = 0x0008;
constexpr unsigned kPopup = 0x0010;
constexpr unsigned kMenuBarBreak = 0x0020;
constexpr unsigned kMenuBreak = 0x0040;
constexpr unsigned kSeparator = 0x0800;
constexpr unsigned kHelp = 0x4000;
constexpr unsigned kDefaultLanguage = 0x0409;       // what windres assumes before any LANGUAGE
constexpr unsigned long kMaxNumber = 0xFFFFFFFFul;  // numbers of resource scripts are 32 bits wide
// The reader descends once per POPUP; a bound keeps a hostile or broken script
// from exhausting the stack, and no real menu comes near it.
constexpr int kMaxPopupDepth = 64;

const std::map<std::string, unsigned>& itemOptions() {
  static const std::map<std::string, unsigned> options{
      {"CHECKED", kChecked},           {"GRAYED", kGrayed},      {"HELP", kHelp}, {"INACTIVE", kDisabled},
      {"MENUBARBREAK", kMenuBarBreak}, {"MENUBREAK", kMenuBreak}};
  return options;
}

const std::map<std::string, unsigned>& languageNames() {
  static const std::map<std::string, unsigned> names{{"LANG_NEUTRAL", 0x00},
                                                     {"LANG_CHINESE", 0x04},
                                                     {"LANG_GERMAN", 0x07},
                                                     {"LANG_ENGLISH", 0x09},
                                                     {"SUBLANG_NEUTRAL", 0x00},
                                                     {"SUBLANG_DEFAULT", 0x01},
                                                     {"SUBLANG_CHINESE_TRADITIONAL", 0x01},
                                                     {"SUBLANG_CHINESE_SIMPLIFIED", 0x02},
                                                     {"SUBLANG_ENGLISH_US", 0x01}};
  return names;
}

// Memory options that may follow a resource type; they change nothing here.
bool isMemoryOption(const std::string& word) {
  return word == "DISCARDABLE" || word == "PRELOAD" || word == "LOADONCALL" || word == "MOVEABLE" || word == "FIXED" ||
         word == "PURE" || word == "IMPURE" || word == "SHARED" || word == "NONSHARED";
}

enum class Kind { Word, Number, String, Punct, End };

struct Token {
  Kind kind = Kind::End;
  std::string text;  // word, punctuation or the string's bytes
  unsigned long number = 0;
  int line = 0;
  std::string problem;  // a string whose bytes cannot be told; fatal only where the string is used
};

// The escape "\\" + c as an error message names it: printable ASCII as
// itself, any other byte by its value, so that the message stays one line of
// readable text whatever the script holds.
std::string escapeName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("\\") + c;
  char name[32];
  std::snprintf(name, sizeof name, "\\ before the byte 0x%02X", byte);
  return name;
}

struct Failure : std::runtime_error {
  Failure(int line, const std::string& reason) : std::runtime_error("line " + std::to_string(line) + ": " + reason) {}
};

class Lexer {
public:
  explicit Lexer(const std::string& text) : m_text(text) {}

  Token next() {
    skipBlanks();
    Token token;
    token.line = m_line;
    if (m_pos >= m_text.size()) return token;
    const char c = m_text[m_pos];
    if (c == '"') {
      token.kind = Kind::String;
      token.text = readString(token.problem);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      token.kind = Kind::Number;
      token.number = readNumber();
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token.kind = Kind::Word;
      while (m_pos < m_text.size() &&
             (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_')) {
        token.text += m_text[m_pos++];
      }
    } else {
      token.kind = Kind::Punct;
      token.text = std::string(1, c);
      ++m_pos;
    }
    return token;
  }

private:
  void skipBlanks() {
    bool lineStart = m_pos == 0 || m_text[m_pos - 1] == '\n';
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (c == '\n') {
        ++m_line;
        ++m_pos;
        lineStart = true;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++m_pos;
      } else if ((c == '#' && lineStart) || m_text.compare(m_pos, 2, "//") == 0) {
        skipLine();
      } else if (m_text.compare(m_pos, 2, "/*") == 0) {
        const std::size_t end = m_text.find("*/", m_pos + 2);
        if (end == std::string::npos) throw Failure(m_line, "unterminated comment");
        for (std::size_t i = m_pos; i < end; ++i) m_line += m_text[i] == '\n' ? 1 : 0;
        m_pos = end + 2;
        lineStart = false;
      } else {
        return;
      }
    }
  }

  // The length of a backslash that continues the line at `pos`, with its line
  // break (LF or CRLF: scripts are usually written with CRLF), or 0.
  std::size_t continuationAt(std::size_t pos) const {
    if (m_text.compare(pos, 2, "\\\n") == 0) return 2;
    if (m_text.compare(pos, 3, "\\\r\n") == 0) return 3;
    return 0;
  }

  void skipLine() {
    while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
      if (const std::size_t length = continuationAt(m_pos)) {
        ++m_line;
        m_pos += length;
      } else {
        ++m_pos;
      }
    }
  }

  // Refused above 32 bits here, so that no caller narrows a wider value.
  unsigned long readNumber() {
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
      value = std::stoull(m_text.substr(m_pos, 32), &used, 0);
    } catch (const std::out_of_range&) {
      throw Failure(m_line, "number out of range");
    } catch (const std::exception&) {
      throw Failure(m_line, "bad number");
    }
    if (value > kMaxNumber) throw Failure(m_line, "number out of range");
    m_pos += used;
    while (m_pos < m_text.size() &&
           (m_text[m_pos] == 'L' || m_text[m_pos] == 'l' || m_text[m_pos] == 'U' || m_text[m_pos] == 'u')) {
      ++m_pos;
    }
    if (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_')) {
      throw Failure(m_line, "bad number");
    }
    return static_cast<unsigned long>(value);
  }

  std::string readString(std::string& problem) {
    std::string bytes;
    ++m_pos;  // opening quote
    for (;;) {
      if (m_pos >= m_text.size() || m_text[m_pos] == '\n') throw Failure(m_line, "unterminated string");
      const char c = m_text[m_pos++];
      if (c == '"') {
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
          bytes += '"';
          ++m_pos;
          continue;
        }
        return bytes;
      }
      if (c != '\\') {
        bytes += c;
        continue;
      }
      if (m_pos >= m_text.size() || continuationAt(m_pos - 1) != 0) throw Failure(m_line, "unterminated string");
      const char escape = m_text[m_pos++];
      switch (escape) {
        case '\\': bytes += '\\'; break;
        case 't': bytes += '\t'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 'x': {
          const std::string digits = m_text.substr(m_pos, 2);
          if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
              !std::isxdigit(static_cast<unsigned char>(digits[1]))) {
            if (problem.empty()) problem = "\\x needs two hexadecimal digits";
            break;
          }
          bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
          m_pos += 2;
          break;
        }
        default:
          // Resource compilers disagree on the rest (\a, \", octal), so no
          // guess is made about the bytes they stand for.
          if (problem.empty()) problem = "unsupported escape " + escapeName(escape);
          bytes += escape;
      }
    }
  }

  const std::string& m_text;
  std::size_t m_pos = 0;
  int m_line = 1;
};

class Parser {
public:
  explicit Parser(const std::string& script) : m_lexer(script) { advance(); }

  std::vector<Menu> parseScript() {
    std::vector<Menu> menus;
    while (m_token.kind != Kind::End) {
      if (isWord("LANGUAGE")) {
        advance();
        m_language = parseLanguage();
      } else if (isWord("VERSION") || isWord("CHARACTERISTICS")) {
        advance();
        expectNumber();
      } else if (isWord("STRINGTABLE")) {
        advance();
        skipResourceBody();
      } else {
        parseResource(menus);
      }
    }
    return menus;
  }

private:
  void advance() { m_token = m_lexer.next(); }

  bool isWord(const char* word) const { return m_token.kind == Kind::Word && m_token.text == word; }
  bool isPunct(char c) const { return m_token.kind == Kind::Punct && m_token.text[0] == c; }
  bool isBegin() const { return isWord("BEGIN") || isPunct('{'); }
  bool isEnd() const { return isWord("END") || isPunct('}'); }

  [[noreturn]] void fail(const std::string& reason) const { throw Failure(m_token.line, reason); }

  unsigned long expectNumber() {
    if (m_token.kind != Kind::Number) fail("number expected");
    const unsigned long value = m_token.number;
    advance();
    return value;
  }

  std::string expectString() {
    if (m_token.kind != Kind::String) fail("string expected");
    if (!m_token.problem.empty()) fail(m_token.problem);
    std::string text = m_token.text;
    advance();
    return text;
  }

  unsigned languagePart() {
    if (m_token.kind == Kind::Number) return static_cast<unsigned>(expectNumber());
    if (m_token.kind != Kind::Word) fail("language expected");
    const auto it = languageNames().find(m_token.text);
    if (it == languageNames().end()) fail("unknown language name " + m_token.text);
    advance();
    return it->second;
  }

  unsigned parseLanguage() {
    const unsigned primary = languagePart();
    if (!isPunct(',')) fail("',' expected in LANGUAGE");
    advance();
    const unsigned sub = languagePart();
    if (primary > 0x3ff || sub > 0x3f) fail("language out of range");
    return (sub << 10) | primary;
  }

  void parseResource(std::vector<Menu>& menus) {
    const Token name = m_token;
    if (name.kind != Kind::Number && name.kind != Kind::Word && name.kind != Kind::String) fail("resource expected");
    advance();
    const Token type = m_token;
    if (type.kind != Kind::Word && type.kind != Kind::Number) fail("resource type expected");
    advance();
    if (type.kind == Kind::Word && type.text == "MENUEX") fail("MENUEX is not supported");
    if (type.kind == Kind::Word && type.text == "MENU") {
      if (name.kind != Kind::Number || name.number > 0xFFFF) fail("a MENU needs a numeric id below 65536");
      Menu menu{static_cast<unsigned>(name.number), m_language, {}};
      while (m_token.kind == Kind::Word && isMemoryOption(m_token.text)) advance();
      for (;;) {
        if (isWord("LANGUAGE")) {
          advance();
          menu.language = parseLanguage();
        } else if (isWord("VERSION") || isWord("CHARACTERISTICS")) {
          advance();
          expectNumber();
        } else {
          break;
        }
      }
      parseMenuBody(0, menu.entries);
      menus.push_back(std::move(menu));
      return;
    }
    while (m_token.kind == Kind::Word && isMemoryOption(m_token.text)) advance();
    if (m_token.kind == Kind::String) {  // a resource read from a file
      advance();
      return;
    }
    skipResourceBody();
  }

  // Everything up to and including the balanced block that follows.
  void skipResourceBody() {
    while (!isBegin()) {
      if (m_token.kind == Kind::End) fail("BEGIN expected");
      advance();
    }
    int depth = 0;
    do {
      if (m_token.kind == Kind::End) fail("END expected");
      if (isBegin()) ++depth;
      if (isEnd()) --depth;
      advance();
    } while (depth > 0);
  }

  unsigned parseItemOptions() {
    unsigned flags = 0;
    for (;;) {
      if (isPunct(',')) {
        advance();
      } else if (m_token.kind == Kind::Word && itemOptions().count(m_token.text) != 0) {
        flags |= itemOptions().at(m_token.text);
        advance();
      } else {
        return flags;
      }
    }
  }

  void parseMenuBody(int level, std::vector<Entry>& entries) {
    if (!isBegin()) fail("BEGIN expected");
    advance();
    while (!isEnd()) {
      if (isWord("MENUITEM")) {
        advance();
        if (isWord("SEPARATOR")) {
          advance();
          entries.push_back({level, kSeparator, 0, ""});
          continue;
        }
        std::string text = expectString();
        if (isPunct(',')) advance();
        const unsigned long id = expectNumber();
        if (id > 0xFFFF) fail("menu item id above 65535");
        entries.push_back({level, parseItemOptions(), static_cast<unsigned>(id), std::move(text)});
      } else if (isWord("POPUP")) {
        if (level == kMaxPopupDepth) fail("POPUP nested more than " + std::to_string(kMaxPopupDepth) + " deep");
        advance();
        std::string text = expectString();
        const unsigned flags = kPopup | parseItemOptions();
        entries.push_back({level, flags, 0, std::move(text)});
        parseMenuBody(level + 1, entries);
      } else if (m_token.kind == Kind::End) {
        fail("END expected");
      } else {
        fail("MENUITEM, POPUP or END expected");
      }
    }
    advance();
  }

  Lexer m_lexer;
  Token m_token;
  unsigned m_language = kDefaultLanguage;
};

// Every byte outside printable ASCII, and the quote and backslash, as a
// three-digit octal escape: unlike \x, it cannot swallow a following digit.
std::string cppLiteral(const std::string& bytes) {
  std::string literal = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
      literal += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      literal += escape;
    }
  }
  return literal + "\"";
}

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace

bool parse(const std::string& script, std::vector<Menu>& menus, std::string& error) {
  try {
    menus = Parser(script).parseScript();
    return true;
  } catch (const Failure& failure) {
    error = failure.what();
    return false;
  }
}

std::string emitRegistration(const std::vector<Menu>& menus, const std::string& origin) {
  std::string out;
  out += "// Generated by kro_rcmenu from " + origin + ": edit the resource script, not this file.\n";
  out += "#include \"KROResources.h\"\n\nnamespace {\n\n";
  for (std::size_t m = 0; m < menus.size(); ++m) {
    const Menu& menu = menus[m];
    if (menu.entries.empty()) continue;
    out += "const KROPlatform::MenuTemplateItem kMenu" + std::to_string(m) + "[] = {\n";
    for (const Entry& entry : menu.entries) {
      out += "    {" + std::to_string(entry.level) + ", " + hex(entry.flags) + ", " + std::to_string(entry.id) + "u, " +
             cppLiteral(entry.text) + "},\n";
    }
    out += "};\n\n";
  }
  out +=
      "HINSTANCE thisModule() {\n"
      "  static const char anchor = 0;\n"
      "  HMODULE module = nullptr;\n"
      "  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,\n"
      "                     &anchor, &module);\n"
      "  return module;\n"
      "}\n\n"
      "struct Registration {\n"
      "  Registration() {\n";
  for (std::size_t m = 0; m < menus.size(); ++m) {
    const Menu& menu = menus[m];
    const std::string items = menu.entries.empty() ? "nullptr" : "kMenu" + std::to_string(m);
    out += "    KROPlatform::registerMenuResource(thisModule(), " + std::to_string(menu.id) + ", " +
           hex(menu.language) + ", " + items + ", " + std::to_string(menu.entries.size()) + ");\n";
  }
  out += "  }\n  ~Registration() {\n";
  for (const Menu& menu : menus) {
    out += "    KROPlatform::unregisterMenuResource(thisModule(), " + std::to_string(menu.id) + ", " +
           hex(menu.language) + ");\n";
  }
  out += "  }\n};\n\nconst Registration registration;\n\n}  // namespace\n";
  return out;
}

}  // namespace KROPlatform::MenuScript
