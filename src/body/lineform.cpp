// The form of a score line: what the body needs to know of it before its rules run, found
// in one pass over its bytes. For a large score the forms of all its lines are found before
// the body is read, in parallel over fixed pieces of the score.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dovrel/body.h"
#include "dovrel/forkjoin.h"

namespace dovrel {

namespace {

// What a staff line holds of the characters that call for a rule: a slash (a terminator,
// and "//" a voice's), a backslash (a span, which decides which slashes are free), an X (an X
// word), a command letter (a command for all parts, in the first staff). Found in one pass
// over the line's bytes, 16 at a time where the processor can.
struct Kinds {
  bool slash = false, dbl = false, backslash = false, x = false, command = false;
};

constexpr std::string_view commandletters = "PmVRAhwKMI";

#if defined(__SSE2__)
Kinds kindsof(std::string_view t, bool commands) {
  const char* p = t.data();
  size_t n = t.size();
  std::uint64_t slashes[3] = {0, 0, 0};  // by column, from 0 (128 columns at most)
  __m128i bs = _mm_setzero_si128(), x = bs, cmd = bs;
  auto take = [&](__m128i v, size_t at) {
    auto m = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('/'))));
    slashes[at / 64] |= m << (at % 64);
    bs = _mm_or_si128(bs, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    x = _mm_or_si128(x, _mm_cmpeq_epi8(v, _mm_set1_epi8('X')));
    if (commands)
      for (char c : commandletters) cmd = _mm_or_si128(cmd, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), i);
  if (i < n) {
    alignas(16) char tail[16] = {};
    std::memcpy(tail, p + i, n - i);
    take(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)), i);
  }
  Kinds k;
  k.slash = (slashes[0] | slashes[1]) != 0;
  k.dbl = ((slashes[0] & (slashes[0] >> 1 | slashes[1] << 63)) | (slashes[1] & (slashes[1] >> 1))) != 0;
  k.backslash = _mm_movemask_epi8(bs) != 0;
  k.x = _mm_movemask_epi8(x) != 0;
  k.command = _mm_movemask_epi8(cmd) != 0;
  return k;
}
#else
Kinds kindsof(std::string_view t, bool commands) {
  Kinds k;
  char before = ' ';
  for (char c : t) {
    k.dbl = k.dbl || (c == '/' && before == '/');
    k.slash = k.slash || c == '/';
    k.backslash = k.backslash || c == '\\';
    k.x = k.x || c == 'X';
    k.command = k.command || (commands && commandletters.find(c) != std::string_view::npos);
    before = c;
  }
  return k;
}
#endif

}  // namespace

LineForm lineform(std::string_view text, SpanTrace& s, bool commands) {
  LineForm f;
  if (text.empty() || text.size() > static_cast<size_t>(linewidth)) return f;
  char c1 = text[0];
  // A comment line, a line for all parts, or one with leading blanks.
  if (c1 == ' ' || c1 == '%' || c1 == 'T' || c1 == 'h' || c1 == 'l') return f;
  size_t n = static_cast<size_t>(trimlen(text, static_cast<int>(text.size())));
  std::string_view t = text.substr(0, n);
  Kinds k = kindsof(t, commands);
  if (k.x) return f;  // an X word is for the full way to take out
  bool dbl = k.dbl, slash = k.slash;
  if (k.backslash) {
    if (t.size() >= 2 && t[1] == '\\') return f;  // a double-backslash line, for all parts
    // The free slashes are those outside its backslash spans; a D text left open on it stops
    // the run, which the full way tells.
    int d = freesearch(s, t, "//");
    if (d < 0) return f;
    dbl = d > 0;
    slash = !dbl && freesearch(s, t, "/") > 0;
  }
  f.n = static_cast<std::uint8_t>(text.size());
  f.trim = static_cast<std::uint8_t>(n);
  f.bits = static_cast<std::uint8_t>(LineForm::plain | (k.command ? LineForm::command : 0) |
                                     (dbl ? LineForm::dbl : 0) | (slash ? LineForm::slash : 0));
  return f;
}

size_t lineforms(std::string_view score, size_t from, size_t to, size_t pieces,
                 std::vector<LineForm>& out) {
  out.clear();
  // Each piece begins at a line's beginning: the first after its nominal place.
  std::vector<size_t> begin(pieces + 1, to);
  begin[0] = from;
  for (size_t k = 1; k < pieces; ++k) {
    size_t at = from + (to - from) / pieces * k;
    const void* nl = std::memchr(score.data() + at, '\n', to - at);
    begin[k] = nl ? static_cast<size_t>(static_cast<const char*>(nl) - score.data()) + 1 : to;
    begin[k] = std::max(begin[k], begin[k - 1]);
  }
  // Each piece's forms, and where its last line ends.
  std::vector<std::vector<LineForm>> found(pieces);
  std::vector<size_t> ends(pieces);
  forkjoin(pieces, [&](size_t k) {
    SpanTrace s;
    std::vector<LineForm>& forms = found[k];
    size_t at = begin[k];
    while (at < begin[k + 1]) {
      const char* b = score.data() + at;
      auto nl = static_cast<const char*>(std::memchr(b, '\n', begin[k + 1] - at));
      if (nl == nullptr) break;  // the score's last line, which no LF ends
      size_t total = static_cast<size_t>(nl - b);
      bool cr = total > 0 && b[total - 1] == '\r';
      LineForm f = lineform(std::string_view(b, cr ? total - 1 : total), s, true);
      if (cr) f.bits |= LineForm::crlf;
      forms.push_back(f);
      at += total + 1;
    }
    ends[k] = at;
  });
  size_t count = 0;
  for (const auto& v : found) count += v.size();
  out.reserve(count);
  size_t end = from;
  for (size_t k = 0; k < pieces; ++k) {
    out.insert(out.end(), found[k].begin(), found[k].end());
    std::vector<LineForm>().swap(found[k]);
    end = ends[k];
    if (end < begin[k + 1]) break;  // a line no LF ends: the forms end before it
  }
  return end;
}

}  // namespace dovrel
