// Texts for the list of parts: their width on the console, and as JSON strings.
#include <string>
#include <string_view>

#include "dovrel/listing.h"

namespace dovrel {

size_t utf8at(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the byte after the first
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;  // no overlong form
    if (b == 0xED) hi = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

size_t textwidth(std::string_view s) {
  size_t w = 0;
  for (size_t i = 0; i < s.size(); ++w) {
    size_t n = utf8at(s, i);
    i += n == 0 ? 1 : n;
  }
  return w;
}

std::string jsonstring(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string j = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n = utf8at(s, i);
    if (n > 1) {
      j.append(s.substr(i, n));
      i += n;
      continue;
    }
    ++i;
    switch (b) {
      case '"':
        j += "\\\"";
        continue;
      case '\\':
        j += "\\\\";
        continue;
      case '\b':
        j += "\\b";
        continue;
      case '\f':
        j += "\\f";
        continue;
      case '\n':
        j += "\\n";
        continue;
      case '\r':
        j += "\\r";
        continue;
      case '\t':
        j += "\\t";
        continue;
      default:
        break;
    }
    // Control characters, DEL, and the bytes that are no UTF-8 character.
    if (b < 0x20 || b >= 0x7F) {
      j += "\\u00";
      j += hex[b >> 4];
      j += hex[b & 15];
    } else {
      j += static_cast<char>(b);
    }
  }
  return j + "\"";
}

}  // namespace dovrel
