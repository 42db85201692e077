/*
 * Turns a key word into a virtual key code by trying the table of names, then a single letter or
 * digit after "VK_", then a plain number; the first that fits wins. The list of known names is
 * built from the same table, so a row added there is both accepted and shown. The letters and
 * digits are not in the table and are handled by a rule of their own.
 */
#include "Keys.h"

#include "ScriptLine.h"

namespace KROHost {
namespace {

struct NamedKey {
  const char* name;
  unsigned key;
};

// The values are Win32's, which the POSIX stand-in shares.
constexpr NamedKey kKeys[] = {
    {"VK_BACK", 0x08},     {"VK_TAB", 0x09},     {"VK_RETURN", 0x0D},   {"VK_SHIFT", 0x10},   {"VK_CONTROL", 0x11},
    {"VK_MENU", 0x12},     {"VK_PAUSE", 0x13},   {"VK_CAPITAL", 0x14},  {"VK_ESCAPE", 0x1B},  {"VK_SPACE", 0x20},
    {"VK_PRIOR", 0x21},    {"VK_NEXT", 0x22},    {"VK_END", 0x23},      {"VK_HOME", 0x24},    {"VK_LEFT", 0x25},
    {"VK_UP", 0x26},       {"VK_RIGHT", 0x27},   {"VK_DOWN", 0x28},     {"VK_INSERT", 0x2D},  {"VK_DELETE", 0x2E},
    {"VK_NUMPAD0", 0x60},  {"VK_NUMPAD1", 0x61}, {"VK_NUMPAD2", 0x62},  {"VK_NUMPAD3", 0x63}, {"VK_NUMPAD4", 0x64},
    {"VK_NUMPAD5", 0x65},  {"VK_NUMPAD6", 0x66}, {"VK_NUMPAD7", 0x67},  {"VK_NUMPAD8", 0x68}, {"VK_NUMPAD9", 0x69},
    {"VK_MULTIPLY", 0x6A}, {"VK_ADD", 0x6B},     {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E}, {"VK_DIVIDE", 0x6F},
    {"VK_F1", 0x70},       {"VK_F2", 0x71},      {"VK_F3", 0x72},       {"VK_F4", 0x73},      {"VK_F5", 0x74},
    {"VK_F6", 0x75},       {"VK_F7", 0x76},      {"VK_F8", 0x77},       {"VK_F9", 0x78},      {"VK_F10", 0x79},
    {"VK_F11", 0x7A},      {"VK_F12", 0x7B},     {"VK_LSHIFT", 0xA0},   {"VK_RSHIFT", 0xA1},  {"VK_LCONTROL", 0xA2},
    {"VK_RCONTROL", 0xA3}, {"VK_LMENU", 0xA4},   {"VK_RMENU", 0xA5},
};

}  // namespace

// Names are compared exactly, so "vk_left" is not found. The key is written only on success; after
// false it still holds what the caller put there.
bool virtualKey(const std::string& word, unsigned& key) {
  for (const NamedKey& known : kKeys)
    if (word == known.name) {
      key = known.key;
      return true;
    }
  // The letter and digit keys are their upper-case characters.
  if (word.size() == 4 && word.compare(0, 3, "VK_") == 0 &&
      ((word[3] >= 'A' && word[3] <= 'Z') || (word[3] >= '0' && word[3] <= '9'))) {
    // "VK_A" gives 65 and "VK_7" gives 55, the character codes themselves.
    key = static_cast<unsigned char>(word[3]);
    return true;
  }
  long long value = 0;
  if (!parseNumber(word, value) || value < 0 || value > 255) return false;
  key = static_cast<unsigned>(value);
  return true;
}

std::string knownKeyNames() {
  std::string names;
  // The separator goes before every name but the first.
  for (const NamedKey& known : kKeys) names += std::string(names.empty() ? "" : ", ") + known.name;
  return names + ", VK_A..VK_Z, VK_0..VK_9";
}

}  // namespace KROHost
