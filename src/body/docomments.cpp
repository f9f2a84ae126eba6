// Comment lines: "%" in column 1. By column 2 a comment goes to every part, to one part, to
// every part as an ordinary line ("%!"), or nowhere ("%%", with the line after it).
#include <string>

#include "dovrel/body.h"

namespace dovrel {

namespace {

constexpr std::string_view partchars = "123456789abc";

bool isdigit1(char c) { return c >= '0' && c <= '9'; }

// The refusal of an instrument list line that the body cannot serve.
[[noreturn]] void badlist(Job& job, const std::string& why) {
  job.refuse(Stopkind::ours, {"Cannot use this instrument list line: " + why});
}

}  // namespace

bool instrumentlist(Job& job, const Line& l) {
  int m = find(l, "M");
  if (m == 0) return false;
  int el = find(l, "L");
  if (el != 0 && el > m) return false;
  int n = find(l, "n");
  if (n == 0 || n < m) return false;
  int b = find(l, " ");
  if (b != 0 && n > b) return false;

  // The count and the listed parts are single digits; lines sent to a part that is never
  // finished would be lost, and more than 12 staves overflow the staff tables, so such a
  // list is refused rather than followed.
  char cc = l(n + 1);
  if (!isdigit1(cc) || cc == '0')
    badlist(job,
            std::string("the count after \"n\" must be a digit 1 to 9, found \"") + cc + "\".");
  int count = cc - '0';
  int staves = 0;
  std::array<int, maxparts + 1> parts{};
  for (int k = 1; k <= count; ++k) {
    char pc = l(n + 1 + k);
    int p = isdigit1(pc) ? pc - '0' : 0;
    if (p < 1 || p > job.layout.ninstr)
      badlist(job, "listed part " + std::to_string(k) + " is \"" + std::string(1, pc) +
                       "\", not an instrument 1 to " + std::to_string(job.layout.ninstr) + ".");
    parts[k] = p;
    staves += job.layout.instrstaves[p];
  }
  if (staves > maxstaves)
    badlist(job, "the listed instruments have " + std::to_string(staves) +
                     " staves; dovrel handles at most 12.");

  job.sel.nsel = count;
  job.sel.ncurstaves = 0;
  for (int k = 1; k <= count; ++k) {
    job.sel.selpart[k] = parts[k];
    for (int j = 1; j <= job.layout.instrstaves[parts[k]]; ++j) {
      ++job.sel.ncurstaves;
      job.sel.staffpart[job.sel.ncurstaves] = k;
      job.sel.newinstr[job.sel.ncurstaves] = j == 1 && k != 1;
    }
  }
  return true;
}

bool docomments(Job& job, Line& l) {
  while (l(1) == '%') {
    char c2 = l(2);
    size_t pc = partchars.find(c2);
    if (c2 == '%') {
      if (job.inheader) {
        job.scoreonly = true;
      } else {
        job.readline(l, "the line after a \"%%\" line");
        instrumentlist(job, l);
        if (takesnext(l(1), l(2), Asker::dropped))
          job.readline(l, "the second line of a \"%%\" case");
      }
    } else if (c2 == '!') {
      // The line from column 3 on, its last column (128) left out: 125 columns.
      writesel(job, l.from(3), linewidth - 3);
    } else if (pc != std::string_view::npos && static_cast<int>(pc) + 1 <= job.layout.ninstr) {
      int p = static_cast<int>(pc) + 1;
      int t = trimlen(l, linewidth);
      job.append(p, t <= 2 ? std::string_view(" ") : l.cols(3, t));
    } else {
      writesel(job, l.usedcols(), linewidth);
    }
    if (!job.readmaybe(l)) return true;
    leftadjust(l, linewidth);
  }
  return false;
}

}  // namespace dovrel
