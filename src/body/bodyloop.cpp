// The body line loop: the staves of the layout give their input in turn, each ended by a
// free "/" ("//" closes a first voice and keeps the staff). Lines for all parts go to every
// part of the selection, staff lines to the part that owns the staff in progress.
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dovrel/body.h"

namespace dovrel {

namespace {

// The staff's input is complete: on to the next staff, after the last one to the first.
void nextstaff(const Selection& sel, BodyState& body) {
  // (A staff beyond the layout, after an instrument list line made it smaller, wraps round;
  // the division is made only then.)
  if (body.curstaff < sel.ncurstaves)
    ++body.curstaff;
  else
    body.curstaff = body.curstaff == sel.ncurstaves ? 1 : body.curstaff % sel.ncurstaves + 1;
  body.cursel = sel.staffpart[body.curstaff];
}

// A staff line is written: a free "//" closes its first voice and the staff stays for the
// second; otherwise a free "/" completes the staff's input.
void staffstep(const Selection& sel, BodyState& body, bool dbl, bool slash) {
  body.firstvoice = !dbl;
  if (!dbl && slash) nextstaff(sel, body);
}

// Gives the R word that closed the first staff's input to the first staff of each further
// instrument, as a line of its own in front of the terminator of its first voice. Returns
// whether the line in hand was replaced by the word and the terminator.
bool closingr(Job& job, BodyState& body, bool hasdbl, bool wasfirst, int& len) {
  Line& l = job.line;
  bool endsinslash = len >= 1 && l(len) == '/';
  bool replaced = false;
  if (wasfirst && body.endr && job.sel.newinstr[body.curstaff] && endsinslash) {
    int t = hasdbl ? len - 2 : len - 1;
    std::string repl = body.endrsym + (hasdbl ? " //" : " /");
    if (t >= 1) job.append(job.sel.selpart[body.cursel], l.cols(1, t));
    l.assign(repl);
    len = static_cast<int>(repl.size());
    endsinslash = true;
    replaced = true;
  }
  if (body.curstaff == job.sel.ncurstaves && body.endr && wasfirst && endsinslash)
    body.endr = false;
  return replaced;
}

// The staff line in job.line, of trimmed length len and with a free "//" or not, is written
// to its part: as it is, or as the text before its terminator followed by the closing R word
// and the terminator, when the word waits for this staff.
void writestaff(Job& job, BodyState& body, int len, bool hasdbl) {
  const Line& l = job.line;
  bool wasfirst = body.firstvoice;
  // The line written is the word and the terminator when the R word was put in front of
  // it: a word ending in "//" then closes the first voice itself, and the staff stays.
  if (closingr(job, body, hasdbl, wasfirst, len)) hasdbl = freeindex(job, l.usedcols(), "//") > 0;
  job.append(job.sel.selpart[body.cursel], l.cols(1, len));
  staffstep(job.sel, body, hasdbl, !hasdbl && freeindex(job, l.usedcols(), "/") > 0);
}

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

// A staff line that no rule changes, which most of a score is, recognised in one pass over
// its bytes: it begins with none of the characters that make a comment line, a line for all
// parts or leading blanks, holds no X, and in the first staff no command letter, while no
// closing R word waits for the other instruments. Every step of the loop would leave such a
// line as it is, so it goes to its part straight from the score's text, and its free slashes
// move the staff on as in the loop. False, with nothing done, for any other line, and for one
// whose span trace would stop the run: the loop's full way takes those.
bool plainline(Job& job, BodyState& body, std::string_view text) {
  if (body.endr || text.empty() || text.size() > static_cast<size_t>(linewidth)) return false;
  char c1 = text[0];
  if (c1 == ' ' || c1 == '%' || c1 == 'T' || c1 == 'h' || c1 == 'l') return false;
  size_t n = static_cast<size_t>(trimlen(text, static_cast<int>(text.size())));
  std::string_view t = text.substr(0, n);
  Kinds k = kindsof(t, body.curstaff == 1);
  if (k.x || k.command) return false;
  bool dbl = k.dbl, slash = k.slash;
  if (k.backslash) {
    if (t.size() >= 2 && t[1] == '\\') return false;  // a double-backslash line, for all parts
    int d = freesearch(job.spans, t, "//");
    if (d < 0) return false;
    dbl = d > 0;
    slash = !dbl && freesearch(job.spans, t, "/") > 0;
  }
  assert(!job.leading.open);  // the body's lines go to the parts' own stores
  job.scratch[job.sel.selpart[body.cursel]].appendref(job.score->text().data(), t.data(), n);
  staffstep(job.sel, body, dbl, !dbl && slash);
  return true;
}

}  // namespace

bool xwords(Job& job, int& len) {
  Line& l = job.line;
  // A line without an X has no X word. One with a backslash is searched all the same, since
  // tracing its spans can stop the run.
  std::string_view used = l.usedcols();
  bool spans = used.find('\\') != std::string_view::npos;
  if (used.find('X') == std::string_view::npos && !spans) return true;
  int p = 1;
  while (p <= linewidth) {
    // Without a backslash (and taking words out brings none) the first X is the free one.
    std::string_view rest = l.cols(p, l.used());
    int r = spans ? freeindex(job, rest, "X") : find(rest, "X");
    if (r == 0) break;
    int x = p - 1 + r;
    if (x > 1 && l(x - 1) != ' ') {
      p = x + 1;
      continue;
    }
    // The word runs to the blank after it, or to column 128 when none follows.
    int e = find(l, " ", x + 1);
    if (e == 0) e = linewidth;
    int pp = find(l, "P", x + 1, e);
    if (pp != 0) {
      l.erase(pp, pp);
      --len;
      --e;
    }
    std::string_view word = l.cols(x, e);
    bool stays = pp != 0 || word.find_first_of(":SB") != std::string_view::npos;
    if (stays) {
      p = e + 1;
      continue;
    }
    if (x == 1 && e >= len) return false;
    // The word and the blank after it go (the columns after len are blank).
    l.erase(x, e);
    len = trimlen(l, linewidth);
    p = x;
  }
  return true;
}

BodyState bodyloop(Job& job) {
  BodyState body;
  Line& l = job.line;
  const bool fast = job.config.settings.fastlines;
  std::string_view text;
  for (;;) {
    if (!job.readtext(text)) return body;
    if (fast && plainline(job, body, text)) continue;
    l.assign(text);
    if (trimlen(l, linewidth) == 0) continue;
    leftadjust(l, linewidth);
    if (l(1) == '%') {
      if (docomments(job, l)) return body;
      // The line after the comment lines is read: it may be a plain staff line like any other
      // (one that begins with a blank is not, and so it stands shifted left as it was read).
      if (fast && plainline(job, body, job.score->currenttext())) continue;
    }
    int len = trimlen(l, linewidth);
    if (len == 0) continue;

    if (takesnext(l(1), l(2), Asker::body)) {
      writesel(job, l.all(), linewidth);
      job.readline(l, "the line after a T, h or l line");
      writesel(job, l.all(), linewidth);
      continue;
    }
    if (l(1) == '\\' && l(2) == '\\') {
      writesel(job, l.all(), linewidth);
      continue;
    }

    if (body.curstaff == 1 && !allparts(job, body, len)) continue;
    if (!xwords(job, len)) continue;
    writestaff(job, body, len, freeindex(job, l.usedcols(), "//") > 0);
  }
}

}  // namespace dovrel
