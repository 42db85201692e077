#pragma once

#include <string>
#include <vector>

#include "KROWin32.h"

namespace KROTest {

/// A menu as text, read only through the Win32 menu calls: entries separated
/// by blanks, a string entry as "text=id", a separator as "-", a popup as
/// "text[entries]". "<invalid>" for a handle that is not a menu.
inline std::string menuText(HMENU menu) {
  const int count = GetMenuItemCount(menu);
  if (count < 0) return "<invalid>";
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    const UINT position = static_cast<UINT>(i);
    const int length = GetMenuStringA(menu, position, nullptr, 0, MF_BYPOSITION);
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    GetMenuStringA(menu, position, buffer.data(), static_cast<int>(buffer.size()), MF_BYPOSITION);
    const std::string label(buffer.data());
    if (const HMENU sub = GetSubMenu(menu, i)) {
      text += label + "[" + menuText(sub) + "]";
    } else if ((GetMenuState(menu, position, MF_BYPOSITION) & MF_SEPARATOR) != 0) {
      text += "-";
    } else {
      text += label + "=" + std::to_string(GetMenuItemID(menu, i));
    }
  }
  return text;
}

}  // namespace KROTest
