// A part's header numbers, read back from its scratch store and written for the part alone:
// the placeholders become the part's staff count and page count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dovrel/reading.h"

namespace dovrel {

PartFile::PartFile(Job& job, std::string name) : job_(job), name_(std::move(name)) {
  try {
    sink_ = job_.world.createpart(name_);
  } catch (const IoError& e) {
    cannotcreate(job_, name_, e);
  }
}

void PartFile::cannotcreate(Job& job, const std::string& name, const IoError& e) {
  job.say("Cannot create part file " + name + ": " + e.reason);
  job.fail();
}

void PartFile::cannotwrite(Job& job, const std::string& name, const IoError& e) {
  job.say("Cannot write part file " + name + ": " + e.reason);
  job.fail();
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
  cannotwrite(job_, name_, e);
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

bool PartReader::read(Line& l) {
  std::string_view text;
  Origin origin;
  bool marked;
  if (!readtext(text, origin, marked)) return false;
  take(l, text, origin);
  return true;
}

void PartReader::take(Line& l, std::string_view text, const Origin& origin) {
  l.assign(text);
  job.place.origin = origin;
  // The line is put in the place's text only when a stop needs it.
  job.place.pending = text;
  if (text.data() == nullptr) job.place.text.clear();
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

float readpartnum(PartReader& in, PartFile& out, int& icol) {
  Line& l = in.hold;
  std::string token;
  return nextnumber(
      in.job, l, icol,
      [&] {
        // Comment lines among the header lines go to the part file in their place.
        do {
          if (!in.read(l)) in.job.endoffile("a header number");
          if (l(1) == '%') out.writeline(l);
        } while (l(1) == '%');
      },
      token);
}

void writepartheader(PartReader& in, PartFile& out, int& meternum, int& meterden) {
  Job& job = in.job;
  int icol = 0;
  for (int item = 1; item <= 12; ++item) {
    float v = readpartnum(in, out, icol);
    if (item == 2) {
      // The instrument count: a positive count, however small, is written as a whole number
      // and has no staff counts after it.
      int k = whole(v);
      if (v > 0) {
        out.write(fmtint(k));
      } else {
        // A count that is not positive is written back as read, followed by the staff
        // counts that the header reading takes after it: 1 - k of them. A fractional count
        // that would read back otherwise is written as the whole count that reads alike.
        long long n = 1LL - k;
        long long c = rounded(v);
        if (1 - whole(static_cast<float>(c)) != n) c = -n;
        out.write(fmtint(c));
        for (long long i = 0; i < n; ++i) out.write(fmtint(whole(readpartnum(in, out, icol))));
      }
    } else if (v < 0 && item != 5 && item != 8) {
      if (whole(-v) == 999)
        out.write(fmtint(job.instrstaves[in.iv]));
      else
        out.write(fmtint((job.nsyst - 1) / 12 + 1));
    } else if (item == 7 || item == 12) {
      out.write(fmtdec(v));
    } else {
      out.write(fmtint(rounded(v)));
    }
    if (item == 3) meternum = static_cast<int>(rounded(v));
    if (item == 4) {
      meterden = static_cast<int>(rounded(v));
      job.place.meterorigin = job.place.origin;
      job.place.metertext = job.place.intext();
    }
  }
}

}  // namespace dovrel
