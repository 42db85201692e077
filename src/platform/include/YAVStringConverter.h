#pragma once

#include <string>

#include "KROPlatformExport.h"

namespace YAV {

/// Number to text conversions of the scene engine.
class KROPLATFORM_API StringConverter {
public:
  /// Decimal text of `value`, padded with `fill` to at least `width`
  /// characters; `flags` are std::ios formatting flags (0: right-aligned
  /// decimal). toString(12, 0, ' ', 0) is "12".
  static std::string toString(unsigned int value, unsigned short width = 0, char fill = ' ', int flags = 0);
};

}  // namespace YAV
