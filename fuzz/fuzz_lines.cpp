// Fuzz target: the line-level routines on one line. The first byte chooses the routine (and,
// for the free search, the pattern); the bytes up to the first line end are the line, and
// the lines after it are the rest of a score file "t.qsn", for the routines that read on.
// Every run checks that a stop has exit status 1 and said why, and what each routine's
// result must satisfy whatever the line:
// - freeindex: 0, or the column of an occurrence of the pattern within 128 columns, no
//   earlier than the first occurrence; on a line without a backslash, the first occurrence;
// - allparts (the command extraction of a first-staff line): the trimmed length it hands
//   back matches the line, no text is left held over an MS span, every line sent to the
//   parts fits 128 columns, and an AN name fits its line;
// - readin: the twelve header numbers, each a finite value whose token ends within the line;
// - meterline: whole-bar rest tokens that fill a bar of the meter read, or none, and a rest
//   run search that finds a rest token where it reports one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "dovrel/body.h"
#include "dovrel/finish.h"
#include "dovrel/job.h"
#include "dovrel/reading.h"
#include "memoryworld.h"

namespace {

using dovrel::Line;
using dovrel::linewidth;

[[noreturn]] void broken(const char* what, const dovrel::MemoryWorld& w) {
  std::fprintf(stderr, "fuzz_lines: %s\n", what);
  for (const std::string& l : w.stdoutlines) std::fprintf(stderr, "  out|%s\n", l.c_str());
  std::abort();
}

void check(bool ok, const char* what, const dovrel::MemoryWorld& w) {
  if (!ok) broken(what, w);
}

constexpr std::string_view patterns[] = {"/",  "//", "X",  "\"",  "P", "M", "I",  "R",
                                         "rp", "r0", "r2", "rd2", "m", "A", " M", "\\"};

struct Bench {
  dovrel::MemoryWorld world;
  dovrel::Job job{world};
  explicit Bench(std::string_view rest) {
    world.files["t.qsn"] = std::string(rest);
    job.names.jobname = "t";
    job.names.jobnamelen = 1;
    job.names.scorename = "t.qsn";
    job.score =
        std::make_unique<dovrel::ScoreFile>(world.openscore("t.qsn"), std::function<void(int)>());
    job.leading.open = false;  // as in the body, each part's store receives its lines
  }
  // Every line sent to a part fits the line width and is not empty.
  void partsfit() {
    for (int p = 1; p <= dovrel::maxparts; ++p)
      for (const std::string& l : job.scratch[p].lines())
        check(!l.empty() && l.size() <= static_cast<size_t>(linewidth), "a part line too long",
              world);
  }
};

void fuzzfreeindex(Bench& b, std::string_view line, std::string_view pat) {
  int r = dovrel::freeindex(b.job, line, pat);
  std::string_view text = line.substr(0, std::min<size_t>(line.size(), linewidth));
  int first = dovrel::find(text, pat);
  if (r != 0) {
    check(r >= 1 && static_cast<size_t>(r) - 1 + pat.size() <= text.size(),
          "freeindex beyond the line", b.world);
    check(text.substr(static_cast<size_t>(r) - 1, pat.size()) == pat,
          "freeindex where the pattern is not", b.world);
    check(r >= first && first != 0, "freeindex before the first occurrence", b.world);
  }
  if (text.find('\\') == std::string_view::npos)
    check(r == first, "freeindex without a span is not the first occurrence", b.world);
}

void fuzzallparts(Bench& b, std::string_view text) {
  dovrel::Job& job = b.job;
  job.inheader = false;
  job.line.assign(text);
  Line& l = job.line;
  if (dovrel::trimlen(l, linewidth) == 0) return;
  dovrel::leftadjust(l, linewidth);
  // What the body loop sends elsewhere before a staff line reaches the extraction.
  if (l(1) == '%' || l(1) == 'T' || (l(1) == '\\' && l(2) == '\\')) return;
  if ((l(1) == 'h' || l(1) == 'l') && (l(2) == ' ' || l(2) == '+' || l(2) == '-')) return;
  int len = dovrel::trimlen(l, linewidth);
  dovrel::BodyState body;
  bool goes = dovrel::allparts(job, body, len);
  if (goes) check(len == dovrel::trimlen(l, linewidth), "allparts lost the line length", b.world);
  check(body.heldlen == 0, "text left held over an MS span", b.world);
  for (int p = 1; p <= dovrel::maxparts; ++p)
    check(job.names.partfilelen[p] >= 0 && job.names.partfilelen[p] <= linewidth,
          "AN name beyond its line", b.world);
  b.partsfit();
}

void fuzzreadin(Bench& b, std::string_view text, uint8_t codes) {
  dovrel::Job& job = b.job;
  Line& l = job.line;
  l.assign(text);
  int icol = 0;
  // Every code in turn, or the number as read where a bit of `codes` says so.
  static constexpr int every[] = {dovrel::notwritten,    dovrel::asread,   dovrel::ownstaves,
                                  dovrel::oneinstrument, dovrel::ownpages, dovrel::fixed11,
                                  dovrel::fixed12};
  for (int n = 1; n <= dovrel::item::last; ++n) {
    int code = (codes >> (n % 8)) & 1 ? dovrel::asread : every[n % 7];
    float v = dovrel::readin(job, l, icol, code);
    check(std::isfinite(v), "a header number that is not finite", b.world);
    check(icol >= 1 && icol <= linewidth, "readin left its column outside the line", b.world);
  }
  b.partsfit();
}

void fuzzmeterline(Bench& b, std::string_view text) {
  Line l(text);
  l.set(1, 'm');
  dovrel::Tokens t;
  dovrel::meterline(b.job, l, t);
  check(t.nresttok >= 0 && t.nresttok <= 2, "rest token count", b.world);
  if (t.nresttok > 0) {
    check(t.lresttok == static_cast<int>(t.resttok[1].size()), "rest token length", b.world);
    check(t.bardur == static_cast<long long>(t.meternum) * dovrel::codedur(b.job, t.meterden),
          "bar duration", b.world);
  }
  // The line after the meter change, searched for a rest run of that meter.
  Line next(text.substr(std::min<size_t>(text.size(), 1)));
  int c = dovrel::restcol(b.job, next, t);
  if (c != 0) {
    bool token = next.cols(c, c + 1) == "rp";
    for (int k = 1; k <= t.nresttok; ++k)
      token = token || next.cols(c, c + t.lresttok - 1) == t.resttok[k];
    check(token, "a rest run where no rest token stands", b.world);
    check(c == 1 || next(c - 1) == ' ', "a rest run inside a symbol", b.world);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t sel = data[0];
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t nl = in.find('\n');
  std::string_view line = in.substr(0, nl);
  std::string_view rest = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);

  Bench b(rest);
  int status = -1;
  try {
    switch (sel % 4) {
      case 0:
        fuzzfreeindex(b, line, patterns[(sel >> 2) % std::size(patterns)]);
        break;
      case 1:
        fuzzallparts(b, line);
        break;
      case 2:
        fuzzreadin(b, line, sel);
        break;
      default:
        fuzzmeterline(b, line);
        break;
    }
  } catch (const dovrel::Stop& s) {
    status = s.status;
    check(status == 1, "a stop with an exit status other than 1", b.world);
    check(!b.world.stdoutlines.empty(), "a stop without a message", b.world);
  }
  return 0;
}
