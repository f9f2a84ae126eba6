// Whole-bar rest tokens: the meter gives the bar's duration in sixty-fourths, and the
// duration the rests that fill one bar.
#include <cstdio>
#include <string>

#include "dovrel/finish.h"

namespace dovrel {

// Gives a note length in sixty-fourths: code 0 is a whole note, and 1, 3 and 6 stand for a
// sixteenth, a thirty-second and a sixty-fourth.
int codedur(Voice& v, int code) {
  switch (code) {
    case 0:
      return 64;
    case 2:
      return 32;
    case 4:
      return 16;
    case 8:
      return 8;
    case 1:
      return 4;
    case 16:
      return 4;
    case 3:
      return 2;
    case 6:
      return 1;
    default:
      v.refuse(Stopkind::ours, {"You entered an invalid note-length value."});
  }
}

// Only an exact match counts: a bar of 48 gives "rd2" and "r2d". Both spellings in a row have the
// same length, so one lresttok serves for either.
void barrests(Voice& v, Tokens& t, long long bardur) {
  struct Row {
    long long dur;
    const char* tok1;
    const char* tok2;
  };
  static constexpr Row rows[] = {
      {8, "r8", nullptr},   {16, "r4", nullptr}, {32, "r2", nullptr}, {64, "r0", nullptr},
      {128, "r9", nullptr}, {24, "rd4", "r4d"},  {48, "rd2", "r2d"},  {96, "rd0", "r0d"},
  };
  for (const Row& r : rows) {
    if (r.dur != bardur) continue;
    t.resttok[1] = r.tok1;
    t.resttok[2] = r.tok2 ? r.tok2 : "";
    t.nresttok = r.tok2 ? 2 : 1;
    t.lresttok = static_cast<int>(t.resttok[1].size());
    return;
  }
  // With no tokens the meter still stands, but restcol then finds only "rp" as a whole-bar rest.
  t.nresttok = 0;
  t.lresttok = 0;
  char field[8];
  // Keeps the number within three columns.
  if (bardur >= -99 && bardur <= 999)
    std::snprintf(field, sizeof field, "%3lld", bardur);
  else
    std::snprintf(field, sizeof field, "***");
  v.note(std::string("Any whole-bar rests of duration ") + field + "/64 will not be recognized");
}

void settokens(Voice& v, Tokens& t) {
  // Widened before multiplying, since a nine-digit numerator times 64 overflows a 32-bit int.
  t.bardur = static_cast<long long>(t.meternum) * codedur(v, t.meterden);
  barrests(v, t, t.bardur);
}

namespace {

// A field of a slash-form meter: a decimal integer of 1 to 9 digits.
bool meterfield(std::string_view f, int& v) {
  // At most nine digits keep v within an int.
  if (f.empty() || f.size() > 9) return false;
  v = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

}  // namespace

void meterline(Voice& v, const Line& l, Tokens& t) {
  int s = find(l, "/");
  int b = find(l, " ");
  // Only a slash before the first blank selects the slash form, as in "m3/4/"; a later one belongs
  // to another symbol.
  if (s != 0 && (b == 0 || s < b)) {
    int t2 = find(l, "/", s + 1);
    int num = 0, den = 0;
    if (t2 == 0 || !meterfield(l.cols(2, s - 1), num) || !meterfield(l.cols(s + 1, t2 - 1), den)) {
      v.refuse(Stopkind::ours,
                 {"Cannot read the meter of this meter-change line: it is written m, the "
                  "numerator, \"/\", the denominator and \"/\", each a number of 1 to 9 digits."});
    }
    t.meternum = num;
    t.meterden = den;
  } else {
    char c = l(2);
    int dencol = 3;
    if (c == 'o') {
      t.meternum = 1;
    } else if (c == '1') {
      // A leading 1 starts a two-digit numerator, so "m128" is 12/8; a numerator of one is written
      // "o", as in "mo4".
      t.meternum = 10 + (l(3) - '0');
      dencol = 4;
    } else {
      t.meternum = c - '0';
    }
    t.meterden = l(dencol) - '0';
  }
  settokens(v, t);
}

}  // namespace dovrel
