// Multi-bar rests: a run of two or more whole-bar rests, over any number of lines, becomes
// one line "rm" with the count of rests. Comment lines met inside a run are moved in front.
#include <algorithm>
#include <string>

#include "dovrel/body.h"
#include "dovrel/finish.h"

namespace dovrel {

namespace {

// Whether a symbol continues a run as a further whole-bar rest.
bool continues(std::string_view sym, const Tokens& t, bool startrp) {
  for (int k = 1; k <= t.nresttok; ++k)
    if (sym == std::string_view(t.resttok[k]).substr(0, static_cast<size_t>(t.lresttok)))
      return true;
  if (sym == "r" && (t.lresttok == 2 || startrp)) return true;
  if (sym == "rd" && t.lresttok == 3) return true;
  return sym == "rp";
}

}  // namespace

int restcol(Job& job, const Line& l, const Tokens& t) {
  // Every rest begins with "r"; a line with a backslash is searched all the same, since
  // tracing its spans can stop the run.
  std::string_view used = l.usedcols();
  bool spans = used.find('\\') != std::string_view::npos;
  if (used.find('r') == std::string_view::npos && !spans) return 0;
  int best = 0;
  auto candidate = [&](std::string_view tok) {
    // Without a backslash the line has no span: the first occurrence is the free one.
    int p = spans ? freeindex(job, used, tok) : find(used, tok);
    if (p == 0) return;
    // A rest begins a symbol and a blank follows it (past column 128 is a blank).
    if (p > 1 && l(p - 1) != ' ') return;
    if (l(p + static_cast<int>(tok.size())) != ' ') return;
    if (best == 0 || p < best) best = p;
  };
  candidate("rp");
  for (int k = 1; k <= t.nresttok; ++k)
    candidate(std::string_view(t.resttok[k]).substr(0, static_cast<size_t>(t.lresttok)));
  return best;
}

bool restrun(PartReader& in, PartFile& out, int runcol, const Tokens& t) {
  Job& job = in.job;
  Line& first = in.hold;
  bool startrp = first(runcol) == 'r' && first(runcol + 1) == 'p';
  int runend = startrp ? runcol + 1 : runcol + t.lresttok - 1;
  std::int64_t nmbr = 1;
  bool atend = false;
  // The lines read ahead: only while the run holds one rest can they be written again, as
  // they stand in the store from `ahead` on (comment lines, written at once, aside); they
  // are counted, not kept. `cur` is the line being scanned.
  const Scratch::Cursor ahead = job.scratch[in.iv].cursor();
  size_t between = 0;
  bool readahead = false;
  Line cur = first;
  int scan = runend;
  Symbol sym;        // the symbol scanned last
  int symfirst = 0;  // the column where it begins
  int len = trimlen(cur, linewidth);
  for (;;) {
    if (scan == len) {
      if (readahead && nmbr == 1) ++between;
      // The next line takes the place of the one scanned (at the end of the store, `cur` is
      // not looked at again).
      bool got = false;
      while ((got = in.read(cur)) && cur(1) == '%') {
        out.write("% Following comment has been moved forward");
        out.write(trimmed(cur));
      }
      if (!got) {
        job.progress({Progress::endedinrest});
        atend = true;
        break;
      }
      readahead = true;
      scan = 0;
      len = trimlen(cur, linewidth);
      continue;
    }
    // The next symbol: column `len` is not blank, so one lies ahead. A bar line symbol
    // goes on with the run, a further whole-bar rest adds to it, anything else ends it.
    nextsym(job, cur, len, scan, sym);
    symfirst = sym.iplast - sym.symlen + 1;
    std::string_view s = sym.symtext.cols(1, std::min(sym.symlen, Text<80>::width));
    if (s[0] == '/' || s[0] == '|') {
      scan = sym.iplast;
    } else if (sym.symlen <= 3 && continues(s, t, startrp)) {
      ++nmbr;
      scan = sym.iplast;
      between = 0;
    } else {
      break;
    }
  }

  if (nmbr >= 2) {
    if (runcol > 1) out.write(first.cols(1, runcol - 1));
    job.progress({Progress::restinserted, in.iv, nmbr});
    out.write("rm" + std::to_string(nmbr) + " /");
    if (atend) return false;
    first.assign(cur.cols(symfirst, trimlen(cur, linewidth)));
    return true;
  }
  if (atend || readahead) {
    // One rest, over lines: not merged, and every line read on the way stays as it was.
    out.write(trimmed(first));
    Scratch::Cursor c = ahead;
    std::string_view text;
    Origin origin;
    bool marked;
    while (between > 0 && job.scratch[in.iv].next(c, text, origin, marked)) {
      if (!text.empty() && text[0] == '%') continue;
      out.write(text.substr(0, static_cast<size_t>(trimlen(text, linewidth))));
      --between;
    }
    if (atend) return false;
    first = cur;
    return true;
  }
  // One rest, and the run ended on its own line: the line is split after the rest.
  out.write(first.cols(1, runend));
  first.assign(first.cols(runend + 2, trimlen(first, linewidth)));
  return true;
}

}  // namespace dovrel
