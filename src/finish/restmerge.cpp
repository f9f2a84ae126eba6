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

// For a trimmed text whose first backslash is in column bs and that holds no D text: whether
// each column after bs lies inside a backslash span, as the free search traces them (a span
// is open at the first backslash; a later backslash followed by a blank closes it from its
// own column on, a blank followed by a backslash opens the next from the blank on).
void spancols(std::string_view s, int bs, std::array<bool, linewidth + 2>& inspan) {
  int n = static_cast<int>(s.size());
  bool open = true;
  int from = bs + 1;
  auto change = [&](int at) {
    std::fill(inspan.begin() + from, inspan.begin() + at, open);
    from = at;
    open = !open;
  };
  for (int q = find(s, "\\", bs + 2); q != 0; q = find(s, "\\", q + 1)) {
    if (!open && colof(s, q - 1) == ' ') change(q - 1);
    if (open && colof(s, q + 1) == ' ') change(q);
  }
  std::fill(inspan.begin() + from, inspan.begin() + n + 2, open);
}

}  // namespace

int quickrestcol(std::string_view text, const Tokens& t) {
  std::string_view used = text.substr(0, static_cast<size_t>(trimlen(text, linewidth)));
  size_t n = used.size();
  const void* bsat = n == 0 ? nullptr : std::memchr(used.data(), '\\', n);
  // The spans are those of the text with its D texts blanked, as the free search traces
  // them; a D text left open stops the run, which restcol tells.
  std::string_view work = used;
  char blanked[linewidth];
  int bs = bsat == nullptr ? 0 : static_cast<int>(static_cast<const char*>(bsat) - used.data()) + 1;
  if (bs != 0 && find(used, "D\"") != 0) {
    std::memcpy(blanked, used.data(), n);
    work = std::string_view(blanked, n);
    while (bs > 0) {
      int d = find(work, "D\"");
      if (d == 0) break;
      int e = find(work, "\"", d + 2);
      if (e == 0) return -1;
      std::memset(blanked + d - 1, ' ', static_cast<size_t>(e - d + 1));
      bs = find(work, "\\");
    }
    work = work.substr(0, static_cast<size_t>(trimlen(work, static_cast<int>(n))));
  }
  if (n == 0 || std::memchr(used.data(), 'r', n) == nullptr) return 0;
  std::array<bool, linewidth + 2> inspan;
  bool traced = false;
  int best = 0;
  int last = static_cast<int>(work.size());
  auto candidate = [&](std::string_view tok) {
    // The first occurrence in the text itself; after the first backslash, the first one
    // outside a span, searched for in the text with its D texts blanked.
    int p = find(used, tok);
    if (bs != 0 && p > bs) {
      if (!traced) spancols(work, bs, inspan);
      traced = true;
      while (p <= last && inspan[static_cast<size_t>(p)]) {
        p = find(work, tok, p + 1);
        if (p == 0) return;
      }
      // One in a blanked D text after the last column traced is free when the trace ended
      // outside a span.
      if (p > last && inspan[static_cast<size_t>(last + 1)]) return;
    }
    if (p == 0) return;
    if (colof(used, p - 1) != ' ' && p > 1) return;
    if (colof(used, p + static_cast<int>(tok.size())) != ' ') return;
    if (best == 0 || p < best) best = p;
  };
  candidate("rp");
  for (int k = 1; k <= t.nresttok; ++k)
    candidate(std::string_view(t.resttok[k]).substr(0, static_cast<size_t>(t.lresttok)));
  return best;
}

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
  const Scratch::Cursor ahead = job.store(in.iv).cursor();
  size_t between = 0;
  bool readahead = false;
  Line cur = first;
  int scan = runend;
  const RunSymbols further(t, startrp);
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
        out.write(movedforward);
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
    } else if (sym.symlen <= 3 && further.continues(s)) {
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
    writerm(out, nmbr);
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
    while (between > 0 && job.store(in.iv).next(c, text, origin, marked)) {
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

bool quickrestrun(Job& job, int iv, PartFile& out, Inhand& h, int runcol, const Tokens& t) {
  Scratch& store = job.store(iv);
  const std::string_view first = h.text;
  bool startrp = colof(first, runcol) == 'r' && colof(first, runcol + 1) == 'p';
  int runend = startrp ? runcol + 1 : runcol + t.lresttok - 1;
  std::int64_t nmbr = 1;
  bool atend = false;
  // As restrun does: the lines read ahead are counted, not kept, and written again from
  // `ahead` when the run holds one rest. `cur` is the line being scanned (cut at 128
  // columns, as a line in hand is); h keeps the stored line it is and its origin.
  const Scratch::Cursor ahead = store.cursor();
  const RunSymbols further(t, startrp);
  size_t between = 0;
  bool readahead = false;
  std::string_view cur = first;
  int scan = runend;
  int symfirst = 0;  // the column where the symbol scanned last begins
  int len = trimlen(cur, linewidth);
  for (;;) {
    if (scan == len) {
      if (readahead && nmbr == 1) ++between;
      std::string_view text;
      Origin origin;
      bool marked;
      bool got = false;
      while ((got = store.readtext(text, origin, marked)) && !text.empty() && text[0] == '%') {
        out.write(movedforward);
        out.write(text.substr(0, static_cast<size_t>(trimlen(text, linewidth))));
      }
      if (!got) {
        job.progress({Progress::endedinrest});
        atend = true;
        break;
      }
      readahead = true;
      cur = text.substr(0, std::min(text.size(), static_cast<size_t>(linewidth)));
      h.stored = text;
      h.origin = origin;
      scan = 0;
      len = trimlen(cur, linewidth);
      continue;
    }
    // The next symbol: column `len` is not blank, so one lies ahead.
    size_t ip = static_cast<size_t>(scan);
    size_t end = static_cast<size_t>(len);
    while (ip < end && cur[ip] == ' ') ++ip;
    size_t b = ip + 1;
    while (b < end && cur[b] != ' ') ++b;
    std::string_view sym(cur.data() + ip, b - ip);
    symfirst = static_cast<int>(ip) + 1;
    if (sym[0] == '/' || sym[0] == '|') {
      scan = static_cast<int>(b);
    } else if (further.continues(sym)) {
      ++nmbr;
      scan = static_cast<int>(b);
      between = 0;
    } else {
      break;
    }
  }

  if (nmbr >= 2) {
    if (runcol > 1) out.write(first.substr(0, static_cast<size_t>(runcol - 1)));
    job.progress({Progress::restinserted, iv, nmbr});
    writerm(out, nmbr);
    if (atend) return false;
    int curlen = trimlen(cur, linewidth);
    h.text =
        cur.substr(static_cast<size_t>(symfirst - 1), static_cast<size_t>(curlen - symfirst + 1));
    return true;
  }
  if (atend || readahead) {
    out.write(first.substr(0, static_cast<size_t>(trimlen(first, linewidth))));
    Scratch::Cursor c = ahead;
    std::string_view text;
    Origin origin;
    bool marked;
    while (between > 0 && store.next(c, text, origin, marked)) {
      if (!text.empty() && text[0] == '%') continue;
      out.write(text.substr(0, static_cast<size_t>(trimlen(text, linewidth))));
      --between;
    }
    if (atend) return false;
    h.text = cur;
    return true;
  }
  out.write(first.substr(0, static_cast<size_t>(runend)));
  int firstlen = trimlen(first, linewidth);
  h.text = runend + 2 <= firstlen ? first.substr(static_cast<size_t>(runend + 1),
                                                 static_cast<size_t>(firstlen - runend - 1))
                                  : first.substr(0, 0);
  return true;
}

}  // namespace dovrel
