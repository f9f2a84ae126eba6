// The search outside backslash spans. A span opens at a backslash and closes at a backslash
// followed by a blank; after it, the next opens at a blank followed by a backslash. D texts
// (D, a double quote, text, a double quote) are blanked first, so that a backslash inside one
// opens no span.
#include "dovrel/spans.h"

#include <algorithm>
#include <array>
#include <cstring>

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

int freesearch(SpanTrace& s, std::string_view text, std::string_view pat) {
  if (text.size() > static_cast<size_t>(linewidth)) text = text.substr(0, linewidth);
  // The blanks after the last non-blank column hold no backslash, nor an occurrence of a
  // pattern that ends in a non-blank: the searches stop before them.
  std::string_view trimmedtext =
      text.substr(0, static_cast<size_t>(trimlen(text, static_cast<int>(text.size()))));
  if (!pat.empty() && pat.back() != ' ') text = trimmedtext;
  int pos = find(text, pat);
  // A line without a backslash has no span: the first occurrence is free.
  const void* b = text.empty() ? nullptr : std::memchr(text.data(), '\\', text.size());
  if (b == nullptr) return pos;
  // Without a D text the spans are those of the text itself, and tracing them cannot stop the
  // run: an occurrence before the first backslash, or none at all, is the answer as it stands.
  int bs = static_cast<int>(static_cast<const char*>(b) - text.data()) + 1;
  if ((pos == 0 || pos < bs) && find(trimmedtext, "D\"") == 0) return pos;
  if (!traced(s, trimmedtext)) return -1;
  return freeafter(s, pat, pos);
}

}  // namespace dovrel
