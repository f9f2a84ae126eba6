// Header numbers: read in free form, one or several to a line, comment lines between; each
// one's line for the parts is written as it is read.
#include <cmath>
#include <cstdlib>
#include <string>

#include "dovrel/body.h"
#include "dovrel/reading.h"

namespace dovrel {

namespace {

// A decimal number: an optional leading minus, digits (at least one), at most one point.
bool isdecimal(std::string_view t) {
  size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
  int digits = 0, points = 0;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9')
      ++digits;
    else if (t[i] == '.')
      ++points;
    else
      return false;
  }
  return digits > 0 && points <= 1;
}

}  // namespace

int whole(float v) { return static_cast<int>(std::trunc(v + 0.1f)); }

long long rounded(float v) { return static_cast<long long>(std::round(v)); }

float readtoken(Voice& v, Line& l, int s, int& icol, std::string& token) {
  char c = l(s);
  if (!numberchar(c)) {
    v.refuse(Stopkind::error, {std::string("Found \"") + c + "\" instead of number"});
  }
  token.assign(1, c);
  icol = s;
  // The token ends at the first other character, which is consumed with it, or at column 128.
  while (icol < linewidth) {
    char ch = fetchchar(l, icol, [](Line&) {});
    if (!numberchar(ch)) break;
    token += ch;
  }
  if (token.size() > 9 || !isdecimal(token)) {
    v.refuse(Stopkind::ours, {"Cannot read \"" + token +
                                "\" as a number: a header number is a decimal number of "
                                "at most 9 characters."});
  }
  return std::strtof(token.c_str(), nullptr);
}

float readin(Job& job, Line& l, int& icol, int code) {
  std::string token;
  float v = nextnumber(
      job, l, icol,
      [&] {
        job.readline(l, "a header number");
        job.scoreonly = false;
        if (docomments(job, l)) job.refuse(Stopkind::ours, {job.endswhere("a header number")});
      },
      token);
  if (job.scoreonly) return v;
  // The line each part receives for the number.
  std::string_view out;
  switch (code) {
    case asread:
      out = token;
      break;
    case ownstaves:
      out = "-999";
      break;
    case oneinstrument:
      out = "1";
      break;
    case ownpages:
      out = "-998";
      break;
    case fixed11:
      out = "20";
      break;
    case fixed12:
      out = ".05";
      break;
    case notwritten:
      return v;
    default:
      job.refuse(Stopkind::plain, {"Error with iread in readin"});
  }
  writesel(job, out, static_cast<int>(out.size()));
  return v;
}

}  // namespace dovrel
