#include "Input.h"

namespace KROFuzz {

bool uiHandles(unsigned message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_COMMAND:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEWHEEL: return true;
    default: return false;
  }
}

bool inputHandles(unsigned message) {
  return message == WM_SIZE || message == WM_KEYDOWN || message == WM_KEYUP ||
         (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL);
}

bool pluginHandles(unsigned message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_MOUSEWHEEL:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_COMMAND: return true;
    default: return false;
  }
}

std::uint32_t Reader::word() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
  return value;
}

std::vector<std::uint8_t> Reader::bytes(std::size_t n) {
  std::vector<std::uint8_t> out;
  while (n-- > 0 && !empty()) out.push_back(byte());
  return out;
}

Reaction readReaction(Reader& in) {
  Reaction reaction;
  reaction.sites = in.byte();
  reaction.throws = in.byte();
  reaction.throwKind = in.byte();
  const std::uint8_t filter = in.byte();
  reaction.message = filter < countOf(kMessages) ? kMessages[filter] : 0;
  reaction.budget = 1 + in.byte() % 4;
  reaction.program = in.bytes(in.byte() % (kMaxProgram + 1));
  return reaction;
}

}  // namespace KROFuzz
