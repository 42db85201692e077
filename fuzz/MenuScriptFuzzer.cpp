// Any bytes given to the resource-script reader give either menus that keep
// the reader's promises or one error that names a line of the input; never a
// crash, a hang or memory beyond the input's measure (the runner's limits).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MenuScript.h"

namespace {

using KROPlatform::MenuScript::Entry;
using KROPlatform::MenuScript::Menu;

// The flags an entry can carry: MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP,
// MF_MENUBARBREAK, MF_MENUBREAK, MF_SEPARATOR and MF_HELP.
constexpr unsigned kKnownFlags = 0x0001 | 0x0002 | 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x0800 | 0x4000;
constexpr unsigned kPopup = 0x0010;
constexpr unsigned kSeparator = 0x0800;

void require(bool holds, const char* promise, const std::string& detail) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s (%s)\n", promise, detail.c_str());
  std::abort();
}

void checkMenus(const std::vector<Menu>& menus) {
  for (const Menu& menu : menus) {
    require(menu.id <= 0xFFFF, "menu ids fit 16 bits", std::to_string(menu.id));
    require(menu.language <= 0xFFFF, "a language is 10 + 6 bits", std::to_string(menu.language));
    int level = 0;
    bool opened = false;  // the entry before opened a POPUP
    for (const Entry& entry : menu.entries) {
      require(entry.level >= 0 && entry.level <= 64, "POPUPs nest at most 64 deep", std::to_string(entry.level));
      require(entry.level <= level + (opened ? 1 : 0), "a level deepens only under a POPUP",
              std::to_string(entry.level));
      require((entry.flags & ~kKnownFlags) == 0, "only known flags", std::to_string(entry.flags));
      require(entry.id <= 0xFFFF, "item ids fit 16 bits", std::to_string(entry.id));
      if (entry.flags & (kPopup | kSeparator)) require(entry.id == 0, "popups and separators have no id", "");
      if (entry.flags & kSeparator) require(entry.flags == kSeparator && entry.text.empty(), "bare separators", "");
      level = entry.level;
      opened = (entry.flags & kPopup) != 0;
    }
  }
}

// "line N: reason", N a line of the input, the reason one line of printable
// text, so that kro_rcmenu's message reads as one line on any terminal.
void checkError(const std::string& error, const std::string& script) {
  std::size_t lines = 1;
  for (const char c : script) lines += c == '\n' ? 1 : 0;
  require(error.rfind("line ", 0) == 0, "an error starts with its line", error);
  std::size_t digits = 5;
  while (digits < error.size() && error[digits] >= '0' && error[digits] <= '9') ++digits;
  require(digits > 5 && digits - 5 <= 10, "a line number", error);
  const unsigned long long line = std::stoull(error.substr(5, digits - 5));
  require(line >= 1 && line <= lines, "the line is one of the input's", error);
  require(error.compare(digits, 2, ": ") == 0 && error.size() > digits + 2, "a reason after the line", error);
  for (const char c : error) {
    const auto byte = static_cast<unsigned char>(c);
    require(byte >= 0x20 && byte < 0x7F, "the error is printable ASCII", error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<Menu> menus;
  std::string error;
  if (KROPlatform::MenuScript::parse(script, menus, error)) {
    require(error.empty(), "no error with the menus", error);
    checkMenus(menus);
    const std::string source = KROPlatform::MenuScript::emitRegistration(menus, "fuzz.rc");
    require(!source.empty(), "a registration source", "");
  } else {
    checkError(error, script);
  }
  return 0;
}
