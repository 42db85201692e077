// POSIX backend only: GBK to UTF-8 through iconv.
#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "KROPlatform.h"

namespace KROPlatform {

std::string toUtf8(const std::string& gbk) {
  // ASCII reads the same in both. Most log lines are ASCII (paths, the
  // engine's own lines), and opening a converter costs more than writing the
  // line.
  if (std::all_of(gbk.begin(), gbk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return gbk;
  iconv_t converter = iconv_open("UTF-8", "GBK");
  if (converter == reinterpret_cast<iconv_t>(-1)) return gbk;
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(gbk.data());
  std::size_t inLeft = gbk.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // An invalid or truncated sequence: show one '?' for its first byte.
      out.push_back('?');
      ++in;
      --inLeft;
    }
  }
  iconv_close(converter);
  return out;
}

}  // namespace KROPlatform
