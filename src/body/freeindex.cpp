// The free search: an occurrence outside backslash spans. A span opens at a backslash and
// closes at a backslash followed by a blank; after it, the next opens at a blank followed by a
// backslash. D texts (D, a double quote, text, a double quote) are blanked first, so that a
// backslash inside one opens no span.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dovrel/body.h"

namespace dovrel {

namespace {

// Traces the text into s: its D texts blanked, its first backslash and its trimmed length.
// False, and s left with no trace, when a D text is left open.
bool blankdtexts(SpanTrace& s, std::string_view text) {
  s.len = -1;
  Line& work = s.work;
  work.assign(text);
  int bs = find(work, "\\");
  while (bs > 0) {
    int d = find(work, "D\"");
    if (d == 0) break;
    int e = find(work, "\"", d + 2);
    if (e == 0) return false;
    for (int i = d; i <= e; ++i) work.set(i, ' ');
    bs = find(work, "\\");
  }
  s.bs = bs;
  s.n = trimlen(work, linewidth);
  s.marked = false;
  s.text.assign(text);
  s.len = static_cast<int>(text.size());
  return true;
}

// The trace of the text in s, made unless s holds it already (the trace of the text searched
// last is reused as it stands); false when a D text on it is left open.
bool traced(SpanTrace& s, std::string_view text) {
  if (s.len == static_cast<int>(text.size()) &&
      std::memcmp(s.text.data(), text.data(), text.size()) == 0)
    return true;
  return blankdtexts(s, text);
}

// The job's trace of the text: a D text left open stops the run.
SpanTrace& trace(Job& job, std::string_view text) {
  if (!traced(job.spans, text)) opendtext(job);
  return job.spans;
}

// Marks the columns after the first backslash that lie inside a span, once for the text.
void mark(SpanTrace& s) {
  if (s.marked) return;
  // A span is open at the first backslash. A later backslash followed by a blank closes it
  // from its own column on; a blank followed by a backslash opens the next from the blank's
  // column on. The state changes only at a backslash or the blank before one, so the columns
  // between two changes are marked at once.
  const Line& work = s.work;
  bool inspan = true;
  int from = s.bs + 1;         // the first column not yet marked
  auto change = [&](int at) {  // the state changes on reaching column `at`
    std::fill(s.inspan.begin() + from, s.inspan.begin() + at, inspan);
    from = at;
    inspan = !inspan;
  };
  for (int q = find(work, "\\", s.bs + 2, s.n); q != 0; q = find(work, "\\", q + 1, s.n)) {
    if (!inspan && work(q - 1) == ' ') change(q - 1);
    if (inspan && work(q + 1) == ' ') change(q);
  }
  std::fill(s.inspan.begin() + from, s.inspan.begin() + s.n + 2, inspan);
  s.marked = true;
}

}  // namespace

namespace {

// The free search once the text's spans are traced: pos is the first occurrence of pat in
// the text itself.
int freeafter(SpanTrace& s, std::string_view pat, int pos) {
  if (s.bs == 0 || pos < s.bs) return pos;
  mark(s);
  // The first occurrence after the first backslash that lies outside a span; those after
  // the first are searched for in the text with its D texts blanked.
  while (pos > s.bs && pos <= s.n) {
    if (!s.inspan[static_cast<size_t>(pos)]) return pos;
    pos = find(s.work, pat, pos + 1, s.n);
    if (pos == 0) return 0;
  }
  // The first occurrence can lie in a blanked D text after the last column traced: it is
  // free when the trace ended outside a span.
  if (pos > s.n && !s.inspan[static_cast<size_t>(s.n + 1)]) return pos;
  return 0;
}

}  // namespace

void opendtext(Job& job) { job.refuse(Stopkind::ours, {"Something is really wierd here"}); }

int freesearch(SpanTrace& s, std::string_view text, std::string_view pat) {
  if (text.size() > static_cast<size_t>(linewidth)) text = text.substr(0, linewidth);
  // The blanks after the last non-blank column hold no backslash, nor an occurrence of a
  // pattern that ends in a non-blank: the searches stop before them.
  std::string_view trimmedtext =
      text.substr(0, static_cast<size_t>(trimlen(text, static_cast<int>(text.size()))));
  if (!pat.empty() && pat.back() != ' ') text = trimmedtext;
  int pos = find(text, pat);
  // A line without a backslash has no span: the first occurrence is free.
  if (text.empty() || std::memchr(text.data(), '\\', text.size()) == nullptr) return pos;
  if (!traced(s, trimmedtext)) return -1;
  return freeafter(s, pat, pos);
}

int freeindex(Job& job, std::string_view text, std::string_view pat) {
  int pos = freesearch(job.spans, text, pat);
  if (pos < 0) opendtext(job);
  return pos;
}

namespace {

// The columns (from 0) of the backslashes, slashes and D's of a text of at most 128 columns,
// as bits: 16 columns at a time where the processor has the vector instructions every
// x86-64 processor has, else one after the other.
void specials(std::string_view line, std::uint64_t bits[2]) {
  bits[0] = bits[1] = 0;
  size_t n = line.size();
#if defined(__SSE2__)
  alignas(16) char buf[128];
  size_t blocks = (n + 15) / 16;
  std::memset(buf + (blocks - (blocks > 0)) * 16, 0, 16);
  std::memcpy(buf, line.data(), n);
  for (size_t i = 0; i < blocks; ++i) {
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(buf + 16 * i));
    __m128i m = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8('D')));
    bits[i / 4] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)))
                   << (16 * (i % 4));
  }
#else
  for (size_t c = 0; c < n; ++c)
    if (line[c] == '\\' || line[c] == '/' || line[c] == 'D')
      bits[c / 64] |= std::uint64_t{1} << (c % 64);
#endif
}

// The columns (from 0) of a text of at most 128 columns that lie outside its backslash
// spans, as bits, when it holds no D text (its spans are then those of the text itself), and
// the columns of its slashes. Its spans are walked once, as mark() traces them, from one
// backslash or D to the next: every column up to the first backslash is free; after it, a
// span is open; a blank before a backslash opens the next span, from the blank on; a
// backslash before a blank closes the one open, from its own column on (the first
// backslash's neighbour is not looked at). False, with no answer, for a text with a D text.
bool quickfree(std::string_view line, std::uint64_t free[2], std::uint64_t slashes[2]) {
  size_t n = line.size();
  std::uint64_t bits[2];
  specials(line, bits);
  std::uint64_t span[2] = {0, 0};
  auto inside = [&span](size_t a, size_t b) {  // columns a to b - 1 lie in a span
    for (size_t c = a; c < b; ++c) span[c / 64] |= std::uint64_t{1} << (c % 64);
  };
  slashes[0] = slashes[1] = 0;
  size_t bs = std::string_view::npos;  // the first backslash
  bool inspan = true;
  size_t from = 0;  // the first column whose state is not yet set down
  for (int w = 0; w < 2; ++w) {
    for (std::uint64_t m = bits[w]; m != 0; m &= m - 1) {
      size_t c = static_cast<size_t>(64 * w + __builtin_ctzll(m));
      char ch = line[c];
      char next = c + 1 < n ? line[c + 1] : ' ';
      if (ch == '/') {
        slashes[w] |= m & (0 - m);
      } else if (ch == 'D') {
        if (next == '"') return false;
      } else if (bs == std::string_view::npos) {
        bs = c;
        from = c + 1;
      } else if (c >= bs + 2) {
        if (!inspan && line[c - 1] == ' ') {
          from = c - 1;
          inspan = true;
        }
        if (inspan && next == ' ') {
          inside(from, c);
          from = c;
          inspan = false;
        }
      }
    }
  }
  if (bs != std::string_view::npos && inspan) inside(from, n);
  free[0] = ~span[0];
  free[1] = ~span[1];
  return true;
}

}  // namespace

bool quickslashes(std::string_view line, bool& slash, bool& dbl) {
  // A slash is free outside a span; a "//" by its first column.
  slash = dbl = false;
  std::uint64_t free[2], s[2];
  if (line.size() > static_cast<size_t>(linewidth) || !quickfree(line, free, s)) return false;
  std::uint64_t pairs[2] = {s[0] & (s[0] >> 1 | s[1] << 63), s[1] & (s[1] >> 1)};
  slash = ((s[0] & free[0]) | (s[1] & free[1])) != 0;
  dbl = ((pairs[0] & free[0]) | (pairs[1] & free[1])) != 0;
  return true;
}

bool nocommandword(std::string_view line) {
  size_t n = line.size();
  if (n > static_cast<size_t>(linewidth)) return false;
  std::uint64_t free[2] = {~std::uint64_t{0}, ~std::uint64_t{0}}, s[2];
  if (line.find('\\') != std::string_view::npos && !quickfree(line, free, s)) return false;
  // A letter's first free occurrence begins a command word unless it follows a non-blank,
  // is an M without an S after it, or lies in double quotes.
  unsigned done = 0;  // the letters whose first free occurrence was looked at, as bits
  bool quoted = false;
  for (size_t c = 0; c < n; ++c) {
    char ch = line[c];
    if (ch == '"') quoted = !quoted;
    unsigned bit = commandletterbit[static_cast<unsigned char>(ch)];
    if (bit == 0 || (done & bit) || !(free[c / 64] >> (c % 64) & 1)) continue;
    done |= bit;
    bool inword = c > 0 && line[c - 1] != ' ';
    bool nos = ch == 'M' && (c + 1 < n ? line[c + 1] : ' ') != 'S';
    if (!inword && !nos && !quoted) return false;
  }
  return true;
}

namespace {

// A traced line's free "/" and free "//".
void slashesof(SpanTrace& s, std::string_view line, bool& slash, bool& dbl) {
  dbl = freeafter(s, "//", find(line, "//")) > 0;
  slash = dbl || freeafter(s, "/", find(line, "/")) > 0;
}

}  // namespace

void freeslashes(Job& job, std::string_view line, bool& slash, bool& dbl) {
  slashesof(trace(job, line), line, slash, dbl);
}

bool tracedslashes(std::string_view line, bool& slash, bool& dbl) {
  SpanTrace s;
  if (!blankdtexts(s, line)) return false;
  slashesof(s, line, slash, dbl);
  return true;
}

}  // namespace dovrel
