// The search outside backslash spans, on a text of a score line: the spans a text's
// backslashes make, traced once for the searches that look at the same text.
#pragma once

#include <array>
#include <string_view>

#include "dovrel/text.h"

namespace dovrel {

// The backslash spans of a text, as the free search traces them: the text with its D texts
// blanked, its first backslash, and (once a search needs it) for each column after it
// whether the column lies inside a span. Several searches look at the same line; the last
// text traced is kept for them.
struct SpanTrace {
  Line text;                                 // the text traced, trimmed
  int len = -1;                              // its length; -1 before the first trace
  Line work;                                 // the text with its D texts blanked
  int bs = 0;                                // column of the first backslash of work, 0 for none
  int n = 0;                                 // trimmed length of work
  bool marked = false;                       // whether inspan holds the text's spans
  std::array<bool, linewidth + 2> inspan{};  // columns bs + 1 to n, and n + 1 for after them
};

// Column of the first occurrence of pat in text (up to 128 columns) that lies outside every
// backslash span, D texts blanked first; 0 for none; -1 when a D text is left open on a text
// with a backslash (the run stops there: see freeindex). s: the trace of the text searched
// last, reused when the text is the same.
int freesearch(SpanTrace& s, std::string_view text, std::string_view pat);

}  // namespace dovrel
