// The free search: an occurrence outside backslash spans. A span opens at a backslash and
// closes at a backslash followed by a blank; after it, the next opens at a blank followed by a
// backslash. D texts (D, a double quote, text, a double quote) are blanked first, so that a
// backslash inside one opens no span.
#include <cstring>

#include "dovrel/body.h"

namespace dovrel {

int freeindex(Job& job, std::string_view text, std::string_view pat) {
  if (text.size() > static_cast<size_t>(linewidth)) text = text.substr(0, linewidth);
  // The blanks after the last non-blank column hold no backslash, nor an occurrence of a
  // pattern that ends in a non-blank: the searches stop before them.
  if (!pat.empty() && pat.back() != ' ')
    text = text.substr(0, static_cast<size_t>(trimlen(text, static_cast<int>(text.size()))));
  int pos = find(text, pat);
  // A line without a backslash has no span: the first occurrence is free.
  if (text.empty() || std::memchr(text.data(), '\\', text.size()) == nullptr) return pos;

  Line work(text);
  int bs = find(work, "\\");
  while (bs > 0) {
    int d = find(work, "D\"");
    if (d == 0) break;
    int e = find(work, "\"", d + 2);
    if (e == 0) {
      job.say("Something is really wierd here");
      job.failhere();
    }
    for (int i = d; i <= e; ++i) work.set(i, ' ');
    bs = find(work, "\\");
  }
  if (bs == 0 || pos < bs) return pos;

  int n = trimlen(work, linewidth);
  bool inspan = true;
  for (int i = bs + 1; i <= n; ++i) {
    if (i == pos) {
      if (!inspan) return pos;
      int next = find(work, pat, i + 1, n);
      pos = next == 0 ? i : next;
      // The span may close right after an occurrence inside it.
      if (work(i + 1) == '\\' && work(i + 2) == ' ') inspan = false;
    } else if (inspan && work(i + 1) == '\\' && work(i + 2) == ' ') {
      inspan = false;
    } else if (!inspan && work(i + 1) == ' ' && work(i + 2) == '\\') {
      inspan = true;
    }
  }
  // The first occurrence can lie in a blanked D text after the last column traced: it is
  // free when the trace ended outside a span.
  if (pos > n && !inspan) return pos;
  return 0;
}

}  // namespace dovrel
