// A part's header numbers, read back from its scratch store and written for the part alone:
// the placeholders become the part's staff count and page count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dovrel/reading.h"

namespace dovrel {

PartFile::PartFile(Voice& v, std::string name) : voice_(v), name_(std::move(name)) {
  try {
    sink_ = voice_.world.createpart(name_);
  } catch (const IoError& e) {
    cannotcreate(voice_, name_, e);
  }
}

void PartFile::cannotcreate(Voice& v, const std::string& name, const IoError& e) {
  v.refuse(Stopkind::plain, {"Cannot create part file " + name + ": " + e.reason});
}

void PartFile::cannotwrite(Voice& v, const std::string& name, const IoError& e) {
  v.refuse(Stopkind::plain, {"Cannot write part file " + name + ": " + e.reason});
}

PartFile::~PartFile() {
  // A stop closes what was written so far; the world throws it away, as the run does not
  // put its part files in place.
  if (!sink_) return;
  try {
    flush();
    sink_->close();
  } catch (...) {
  }
}

void PartFile::failed(const IoError& e) {
  sink_.reset();
  cannotwrite(voice_, name_, e);
}

void PartFile::flush() {
  if (used_ == 0) return;
  sink_->write(buf_.get(), used_);
  used_ = 0;
}

void PartFile::writeany(std::string_view text) {
  if (size_ - used_ < text.size() + 1) {
    // The buffer holds a whole flush and a line beyond it, or grows for a longer line.
    size_t size = std::max(flushsize + 2 * linewidth, 2 * (used_ + text.size() + 1));
    auto grown = std::make_unique_for_overwrite<char[]>(size);
    if (used_ > 0) std::memcpy(grown.get(), buf_.get(), used_);
    buf_ = std::move(grown);
    size_ = size;
  }
  if (!text.empty()) std::memcpy(buf_.get() + used_, text.data(), text.size());
  used_ += text.size();
  buf_[used_++] = '\n';
  if (used_ >= flushsize) {
    try {
      flush();
    } catch (const IoError& e) {
      failed(e);
    }
  }
}

void PartFile::writeline(const Line& l) {
  int n = trimlen(l, linewidth);
  write(n == 0 ? std::string_view(" ") : l.cols(1, n));
}

void PartFile::writeline(std::string_view text) {
  int n = trimlen(text, static_cast<int>(text.size()));
  write(n == 0 ? std::string_view(" ") : text.substr(0, static_cast<size_t>(n)));
}

void PartFile::close() {
  try {
    flush();
    auto s = std::move(sink_);
    s->close();
  } catch (const IoError& e) {
    failed(e);
  }
}

bool PartLines::nextleading(At& at, std::string_view& text, Origin& origin) const {
  while (at.inlead) {
    if (!leading_.lines.next(at.lead, text, origin)) {
      at.inlead = false;
      break;
    }
    if (leading_.to[at.leadline++] & bit_) return true;
  }
  return own_.next(at.own, text, origin);
}

Part::Part(World& w, const Job& run, int part, std::string name)
    : Voice(w),
      iv(part),
      staves(run.layout.instrstaves[part]),
      nsyst(run.layout.nsyst),
      fastlines(run.config.settings.fastlines),
      file(std::move(name)),
      scorename_(run.names.scorename),
      score_(run.score ? run.score->text() : std::string_view()),
      lines_(run.leading, run.scratch[part], part) {}

bool Part::read(Line& l) {
  std::string_view text;
  Origin origin;
  if (!readtext(text, origin)) return false;
  take(l, text, origin);
  return true;
}

void Part::take(Line& l, std::string_view text, std::string_view stored, const Origin& origin) {
  l.assign(text);
  place.origin = origin;
  // The line is put in the place's text only when a stop needs it.
  place.pending = stored;
  if (stored.data() == nullptr) place.text.clear();
}

std::int64_t Part::lineof(const Origin& o) const { return dovrel::lineof(score_, o); }

std::string Part::endswhere(std::string_view expected) const {
  return "The lines of part file " + file + " end where " + std::string(expected) +
         " is expected.";
}

void Part::where(std::string what) {
  // The message names the part file, unless it does already.
  if (what.find(file) == std::string::npos) what += " (writing " + file + ")";
  diagnostic(lineof(place.origin), &place.intext(), "error", what);
}

std::string fmtint(long long v) {
  std::string s = std::to_string(v);
  if (s.size() < 5) s.insert(0, 5 - s.size(), ' ');
  return s;
}

std::string fmtdec(float v) {
  // A float times 100 is exact in a double, so halves are found exactly and round away
  // from zero.
  double x = std::round(static_cast<double>(v) * 100.0);
  std::string s;
  if (std::fabs(x) < 1e15) {
    long long r = static_cast<long long>(x);
    long long a = r < 0 ? -r : r;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", r < 0 ? "-" : "", a / 100, a % 100);
    s = buf;
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    s = buf;
  }
  if (s.size() < 5) s.insert(0, 5 - s.size(), ' ');
  return s;
}

float readpartnum(Part& in, PartFile& out, int& icol) {
  Line& l = in.hold;
  std::string token;
  return nextnumber(
      in, l, icol,
      [&] {
        // Comment lines among the header lines go to the part file in their place.
        do {
          if (!in.read(l)) in.refuse(Stopkind::ours, {in.endswhere("a header number")});
          if (l(1) == '%') out.writeline(l);
        } while (l(1) == '%');
      },
      token);
}

namespace {

// How a part's header writes each of the twelve numbers, by position (from 1).
struct HeaderItem {
  bool ownsign;  // may be negative in its own right; elsewhere a negative number is a placeholder
  bool decimal;  // written as a decimal with two places, else as a whole number
};
constexpr HeaderItem headeritems[item::last + 1] = {
    {},              // (no number 0)
    {false, false},  // 1: the part's number of staves, the placeholder -999
    {false, false},  // 2: the instrument count (written on its own terms, see below)
    {false, false},  // 3: the meter's upper number
    {false, false},  // 4: the meter's lower number
    {true, false},   // 5: not read by dovrel
    {false, false},  // 6: not read by dovrel
    {false, true},   // 7: not read by dovrel
    {true, false},   // 8: not read by dovrel
    {false, false},  // 9: the part's page count, the placeholder -998
    {false, false},  // 10: the number of systems of the whole score
    {false, false},  // 11: 20 in every part
    {false, true},   // 12: .05 in every part
};

// The number of staff counts that the header reading takes after an instrument count that is
// not positive: one per instrument, and a count of -n (whole: -(n - 1)) or 0 stands for
// 1 - whole(count) instruments.
long long staffcountsafter(float count) { return 1LL - whole(count); }

}  // namespace

void writepartheader(Part& in, PartFile& out, int& meternum, int& meterden) {
  int icol = 0;
  for (int n = 1; n <= item::last; ++n) {
    float v = readpartnum(in, out, icol);
    if (n == item::instruments) {
      // The instrument count: a positive count, however small, is written as a whole number
      // and has no staff counts after it.
      if (v > 0) {
        out.write(fmtint(whole(v)));
      } else {
        // A count that is not positive is written back as read (rounded), followed by the
        // staff counts that the header reading takes after it. A fractional count whose
        // rounding would read back as another number of instruments is written as the
        // whole count that reads alike, -staves.
        long long staves = staffcountsafter(v);
        long long c = rounded(v);
        if (staffcountsafter(static_cast<float>(c)) != staves) c = -staves;
        out.write(fmtint(c));
        for (long long i = 0; i < staves; ++i) out.write(fmtint(whole(readpartnum(in, out, icol))));
      }
    } else if (v < 0 && !headeritems[n].ownsign) {
      if (whole(-v) == stavesplaceholder)
        out.write(fmtint(in.staves));
      else
        out.write(fmtint((in.nsyst - 1) / systemsperpage + 1));
    } else if (headeritems[n].decimal) {
      out.write(fmtdec(v));
    } else {
      out.write(fmtint(rounded(v)));
    }
    if (n == item::meternum) meternum = static_cast<int>(rounded(v));
    if (n == item::meterden) {
      meterden = static_cast<int>(rounded(v));
      in.place.meterorigin = in.place.origin;
      in.place.metertext = in.place.intext();
    }
  }
}

}  // namespace dovrel
