#include "dovrel/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovrel {

int trimpadding(std::string_view s, int n) {
  // Most of a 128-column line is its blank padding: it is passed over eight columns at once.
  constexpr uint64_t blanks = 0x2020202020202020ULL;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + n - 8, 8);
    if (w != blanks) break;
    n -= 8;
  }
  while (n > 0 && s[static_cast<size_t>(n - 1)] == ' ') --n;
  return n > 0 ? n : 0;
}

bool holdseither(std::string_view t, char a, char b) {
  const char* p = t.data();
  size_t n = t.size(), i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))) != 0)
      return true;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == a || p[i] == b) return true;
  return false;
}

int findpattern(std::string_view t, std::string_view pat, int first) {
  if (first < 1) first = 1;
  if (pat.empty() || static_cast<size_t>(first - 1) >= t.size()) return 0;
  // Each candidate is found by its first character (memchr, the fast way), then compared.
  const char* b = t.data();
  const char* e = b + t.size();
  size_t rest = pat.size() - 1;
  for (const char* p = b + first - 1; e - p > static_cast<ptrdiff_t>(rest); ++p) {
    p = static_cast<const char*>(std::memchr(p, pat[0], static_cast<size_t>(e - p) - rest));
    if (p == nullptr) return 0;
    if (std::equal(pat.begin() + 1, pat.end(), p + 1)) return static_cast<int>(p - b) + 1;
  }
  return 0;
}

}  // namespace dovrel
