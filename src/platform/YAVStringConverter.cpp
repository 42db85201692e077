#include "YAVStringConverter.h"

#include <sstream>

namespace YAV {

std::string StringConverter::toString(unsigned int value, unsigned short width, char fill, int flags) {
  std::ostringstream stream;
  stream.width(width);
  stream.fill(fill);
  if (flags != 0) stream.setf(static_cast<std::ios::fmtflags>(flags));
  stream << value;
  return stream.str();
}

}  // namespace YAV
