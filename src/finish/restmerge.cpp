// Multi-bar rests: a run of two or more whole-bar rests, over any number of lines, becomes
// one line "rm" with the count of rests. Comment lines met inside a run are moved in front.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "dovrel/body.h"
#include "dovrel/finish.h"

namespace dovrel {

namespace {

// The symbols that continue a run as further whole-bar rests: the meter's rest tokens, a bare
// "r" after a two-column token or after an "rp" that began the run, "rd" after a
// three-column token, and "rp". Each is a text of at most three characters, kept as one
// number (its characters and its length), so that a symbol is looked up at once.
class RunSymbols {
 public:
  RunSymbols(const Tokens& t, bool startrp) {
    for (int k = 1; k <= t.nresttok; ++k)
      add(std::string_view(t.resttok[k]).substr(0, static_cast<size_t>(t.lresttok)));
    if (t.lresttok == 2 || startrp) add("r");
    if (t.lresttok == 3) add("rd");
    add("rp");
  }
  // Whether the symbol sym continues the run.
  bool continues(std::string_view sym) const {
    if (sym.empty() || sym.size() > 3 || sym[0] != 'r') return false;
    std::uint32_t v = key(sym);
    for (int i = 0; i < n_; ++i)
      if (keys_[i] == v) return true;
    return false;
  }

 private:
  static std::uint32_t key(std::string_view s) {
    std::uint32_t v = static_cast<std::uint32_t>(s.size()) << 24;
    for (size_t i = 0; i < s.size(); ++i)
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    return v;
  }
  void add(std::string_view s) {
    if (s.size() <= 3) keys_[n_++] = key(s);
  }
  std::uint32_t keys_[5] = {};
  int n_ = 0;
};

// The line written in front of a comment line met inside a run, which is moved in front.
constexpr std::string_view movedforward = "% Following comment has been moved forward";

// Writes the multi-bar rest that a run of nmbr whole-bar rests becomes: "rm", the count, " /".
void writerm(PartFile& out, std::int64_t nmbr) {
  char rm[32] = "rm";
  char* e = std::to_chars(rm + 2, rm + sizeof rm - 2, nmbr).ptr;
  *e++ = ' ';
  *e++ = '/';
  out.write(std::string_view(rm, static_cast<size_t>(e - rm)));
}

// Column c of a text, from 1; a blank outside it, as in a line.
char colof(std::string_view s, int c) {
  return c >= 1 && static_cast<size_t>(c) <= s.size() ? s[static_cast<size_t>(c - 1)] : ' ';
}

// A text without its trailing blanks.
std::string_view trimmedtext(std::string_view s) {
  return s.substr(0, static_cast<size_t>(trimlen(s, static_cast<int>(s.size()))));
}

}  // namespace

int restcol(Voice& v, std::string_view text, const Tokens& t) {
  // Every rest begins with "r"; a line with a backslash is searched all the same, since
  // tracing its spans can stop the run.
  std::string_view used = text.substr(0, std::min(text.size(), static_cast<size_t>(linewidth)));
  if (!holdseither(used, 'r', '\\')) return 0;
  bool spans = used.find('\\') != std::string_view::npos;
  int best = 0;
  auto candidate = [&](std::string_view tok) {
    // Without a backslash the line has no span: the first occurrence is the free one.
    int p = spans ? freeindex(v, used, tok) : find(used, tok);
    if (p == 0) return;
    // A rest begins a symbol and a blank follows it (past column 128 is a blank).
    if (p > 1 && colof(used, p - 1) != ' ') return;
    if (colof(used, p + static_cast<int>(tok.size())) != ' ') return;
    if (best == 0 || p < best) best = p;
  };
  candidate("rp");
  for (int k = 1; k <= t.nresttok; ++k)
    candidate(std::string_view(t.resttok[k]).substr(0, static_cast<size_t>(t.lresttok)));
  return best;
}

bool restrun(Part& in, PartFile& out, Inhand& h, int runcol, const Tokens& t) {
  const std::string_view first = h.text;
  bool startrp = colof(first, runcol) == 'r' && colof(first, runcol + 1) == 'p';
  int runend = startrp ? runcol + 1 : runcol + t.lresttok - 1;
  std::int64_t nmbr = 1;
  bool atend = false;
  // The lines read ahead: only while the run holds one rest can they be written again, as
  // they stand in the part's lines from `ahead` on (comment lines, written at once, aside);
  // they are counted, not kept. `cur` is the line being scanned (cut at 128 columns, as a
  // line in hand is); h keeps the stored line it is and its origin.
  const PartLines::At ahead = in.at();
  const RunSymbols further(t, startrp);
  size_t between = 0;
  bool readahead = false;
  std::string_view cur = first;
  int scan = runend;
  Symbol sym;        // the symbol scanned last
  int symfirst = 0;  // the column where it begins
  int len = trimlen(cur, linewidth);
  for (;;) {
    if (scan == len) {
      if (readahead && nmbr == 1) ++between;
      // The next line takes the place of the one scanned (at the end of the part's lines,
      // `cur` is not looked at again).
      std::string_view text;
      Origin origin;
      bool got = false;
      while ((got = in.readtext(text, origin)) && !text.empty() && text[0] == '%') {
        out.write(movedforward);
        out.write(trimmedtext(text.substr(0, std::min(text.size(), size_t{linewidth}))));
      }
      if (!got) {
        in.progress({Progress::endedinrest});
        atend = true;
        break;
      }
      readahead = true;
      cur = text.substr(0, std::min(text.size(), static_cast<size_t>(linewidth)));
      h.stored = text;
      h.origin = origin;
      in.place.origin = origin;
      in.place.pending = text;
      scan = 0;
      len = trimlen(cur, linewidth);
      continue;
    }
    // The next symbol: column `len` is not blank, so one lies ahead. A bar line symbol
    // goes on with the run, a further whole-bar rest adds to it, anything else ends it.
    nextsym(in, cur, len, scan, sym);
    symfirst = sym.iplast - sym.symlen + 1;
    std::string_view s = sym.symtext;
    if (s[0] == '/' || s[0] == '|') {
      scan = sym.iplast;
    } else if (sym.symlen <= 3 && further.continues(s)) {
      ++nmbr;
      scan = sym.iplast;
      between = 0;
    } else {
      break;
    }
  }

  if (nmbr >= 2) {
    if (runcol > 1) out.write(first.substr(0, static_cast<size_t>(runcol - 1)));
    in.progress({Progress::restinserted, in.iv, nmbr});
    writerm(out, nmbr);
    if (atend) return false;
    int curlen = trimlen(cur, linewidth);
    h.text =
        cur.substr(static_cast<size_t>(symfirst - 1), static_cast<size_t>(curlen - symfirst + 1));
    return true;
  }
  if (atend || readahead) {
    // One rest, over lines: not merged, and every line read on the way stays as it was.
    out.write(trimmedtext(first));
    PartLines::At c = ahead;
    std::string_view text;
    Origin origin;
    while (between > 0 && in.lines().next(c, text, origin)) {
      if (!text.empty() && text[0] == '%') continue;
      out.write(trimmedtext(text.substr(0, std::min(text.size(), size_t{linewidth}))));
      --between;
    }
    if (atend) return false;
    h.text = cur;
    return true;
  }
  // One rest, and the run ended on its own line: the line is split after the rest.
  out.write(first.substr(0, static_cast<size_t>(runend)));
  int firstlen = trimlen(first, linewidth);
  h.text = runend + 2 <= firstlen ? first.substr(static_cast<size_t>(runend + 1),
                                                 static_cast<size_t>(firstlen - runend - 1))
                                  : first.substr(0, 0);
  return true;
}

}  // namespace dovrel
