// Windows backend only: GBK to UTF-8 through the system's code page 936.
#include "KROPlatform.h"

namespace KROPlatform {
namespace {

constexpr UINT kGbk = 936;

bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool isTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

void appendUtf8(std::string& out, const wchar_t* wide, int count) {
  char buffer[8];
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, count, buffer, sizeof buffer, nullptr, nullptr);
  out.append(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

}  // namespace

// One character at a time, so that an invalid sequence costs one '?' for its
// first byte and the rest is read on, as the POSIX build does. The system's
// table for 936 also maps 0x80 and 0xFF, which are not GBK: they count as invalid.
std::string toUtf8(const std::string& gbk) {
  std::string out;
  out.reserve(gbk.size());
  std::size_t i = 0;
  while (i < gbk.size()) {
    const auto c = static_cast<unsigned char>(gbk[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    wchar_t wide[2];
    int converted = 0;
    if (isLeadByte(c) && i + 1 < gbk.size() && isTrailByte(static_cast<unsigned char>(gbk[i + 1])))
      converted = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data() + i, 2, wide, 2);
    if (converted > 0) {
      appendUtf8(out, wide, converted);
      i += 2;
    } else {
      out.push_back('?');
      ++i;
    }
  }
  return out;
}

}  // namespace KROPlatform
