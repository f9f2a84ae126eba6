// Whole-bar rest tokens: note-length durations, the tokens of each bar duration, and the meter
// of a meter-change line in its compact and slash forms.
#include <gtest/gtest.h>

#include <string>

#include "dovrel/finish.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using testing::Lines;

// The token state after a bar duration: how many tokens, their length, and the tokens (only
// their first lresttok characters count).
struct Want {
  int nresttok;
  int lresttok;
  std::string tok1, tok2;
};

void expecttokens(const Tokens& t, const Want& w, const std::string& what) {
  EXPECT_EQ(t.nresttok, w.nresttok) << what;
  EXPECT_EQ(t.lresttok, w.lresttok) << what;
  if (w.nresttok >= 1) {
    EXPECT_EQ(t.resttok[1].substr(0, w.lresttok), w.tok1) << what;
  }
  if (w.nresttok >= 2) {
    EXPECT_EQ(t.resttok[2].substr(0, w.lresttok), w.tok2) << what;
  }
}

TEST(Codedur, EveryNoteLengthCode) {
  struct Row {
    int code, dur;
  } rows[] = {{0, 64}, {2, 32}, {4, 16}, {8, 8}, {1, 4}, {16, 4}, {3, 2}, {6, 1}};
  for (const Row& r : rows) {
    Harness h;
    EXPECT_EQ(codedur(h.job, r.code), r.dur) << "code " << r.code;
    EXPECT_TRUE(h.world.stdoutlines.empty());
  }
}

TEST(Codedur, AnInvalidCodeStopsWithStatusOne) {
  // 5, 7 and 32 are no codes; -16 is what a blank gives in a compact meter's denominator.
  for (int code : {5, 7, 32, 9, -1, -16}) {
    Harness h;
    EXPECT_EQ(h.stops([&] { codedur(h.job, code); }), 1) << "code " << code;
    ASSERT_FALSE(h.world.stdoutlines.empty());
    EXPECT_EQ(h.world.stdoutlines[0], " You entered an invalid note-length value.");
    EXPECT_FALSE(testing::stopcode(h.world.stderrlines));
  }
}

TEST(Barrests, EveryBarDurationWithTokens) {
  struct Row {
    long long dur;
    Want want;
  } rows[] = {
      {8, {1, 2, "r8", ""}},      {16, {1, 2, "r4", ""}},     {32, {1, 2, "r2", ""}},
      {64, {1, 2, "r0", ""}},     {128, {1, 2, "r9", ""}},    {24, {2, 3, "rd4", "r4d"}},
      {48, {2, 3, "rd2", "r2d"}}, {96, {2, 3, "rd0", "r0d"}},
  };
  for (const Row& r : rows) {
    Harness h;
    Tokens t;
    barrests(h.job, t, r.dur);
    expecttokens(t, r.want, "bardur " + std::to_string(r.dur));
    EXPECT_TRUE(h.world.stdoutlines.empty()) << "bardur " << r.dur;
  }
}

TEST(Barrests, ADurationWithoutTokensSaysSoAndLeavesNoneInForce) {
  struct Row {
    long long dur;
    std::string field;  // the duration in its three columns
  } rows[] = {{80, " 80"},  {12, " 12"},   {0, "  0"},   {7, "  7"},
              {999, "999"}, {1000, "***"}, {-48, "-48"}, {-100, "***"}};
  for (const Row& r : rows) {
    Harness h;
    Tokens t;
    barrests(h.job, t, 64);  // a meter with a token was in force before
    barrests(h.job, t, r.dur);
    expecttokens(t, {0, 0, "", ""}, "bardur " + std::to_string(r.dur));
    EXPECT_EQ(h.world.stdoutlines,
              Lines{" Any whole-bar rests of duration " + r.field + "/64 will not be recognized"});
  }
}

TEST(Settokens, TheBarOfAMeterAndItsTokens) {
  struct Row {
    int num, den;
    long long bardur;
    Want want;
  } rows[] = {
      {4, 4, 64, {1, 2, "r0", ""}},      {2, 2, 64, {1, 2, "r0", ""}},
      {2, 4, 32, {1, 2, "r2", ""}},      {4, 2, 128, {1, 2, "r9", ""}},
      {1, 8, 8, {1, 2, "r8", ""}},       {3, 4, 48, {2, 3, "rd2", "r2d"}},
      {6, 8, 48, {2, 3, "rd2", "r2d"}},  {3, 8, 24, {2, 3, "rd4", "r4d"}},
      {12, 8, 96, {2, 3, "rd0", "r0d"}}, {1, 4, 16, {1, 2, "r4", ""}},
      {4, 1, 16, {1, 2, "r4", ""}},      {16, 6, 16, {1, 2, "r4", ""}},
      {8, 3, 16, {1, 2, "r4", ""}},
  };
  for (const Row& r : rows) {
    Harness h;
    Tokens t;
    t.meternum = r.num;
    t.meterden = r.den;
    settokens(h.job, t);
    std::string what = std::to_string(r.num) + "/" + std::to_string(r.den);
    EXPECT_EQ(t.bardur, r.bardur) << what;
    expecttokens(t, r.want, what);
    EXPECT_TRUE(h.world.stdoutlines.empty()) << what;
  }
}

// A harness that stands in the pass of part 1, with a meter-change line in hand, so that a
// stop's location line shows the line.
struct MeterHarness : Harness {
  std::unique_ptr<Part> part = finishing(1, "t1.qsn");
  explicit MeterHarness(const std::string& text) {
    part->place.origin = Origin{nullptr, 7};
    part->place.text.assign(text);
  }
};

TEST(Meterline, CompactAndSlashForms) {
  struct Row {
    std::string line;
    int num, den;
    long long bardur;
    Want want;
  } rows[] = {
      // Compact: numerator in column 2 ("o" for 1, "1" and a digit for 10 to 19), then the
      // denominator's code; nothing after that column is read.
      {"m128", 12, 8, 96, {2, 3, "rd0", "r0d"}},
      {"m128 c4 d e /", 12, 8, 96, {2, 3, "rd0", "r0d"}},
      {"m34", 3, 4, 48, {2, 3, "rd2", "r2d"}},
      {"m34xyz", 3, 4, 48, {2, 3, "rd2", "r2d"}},
      {"mo8", 1, 8, 8, {1, 2, "r8", ""}},
      {"mo4 c4 /", 1, 4, 16, {1, 2, "r4", ""}},
      {"m22", 2, 2, 64, {1, 2, "r0", ""}},
      {"m44 r0 /", 4, 4, 64, {1, 2, "r0", ""}},
      {"m102", 10, 2, 320, {0, 0, "", ""}},
      // A "/" after the first blank leaves the line in the compact form.
      {"m34 rd2 /", 3, 4, 48, {2, 3, "rd2", "r2d"}},
      // Slash: numerator and denominator each end at a "/"; what follows is not read.
      {"m3/4/", 3, 4, 48, {2, 3, "rd2", "r2d"}},
      {"m3/4/ c4 d e /", 3, 4, 48, {2, 3, "rd2", "r2d"}},
      {"m3/4/xyz", 3, 4, 48, {2, 3, "rd2", "r2d"}},
      {"m12/8/", 12, 8, 96, {2, 3, "rd0", "r0d"}},
      {"m6/8/", 6, 8, 48, {2, 3, "rd2", "r2d"}},
      {"m4/2/", 4, 2, 128, {1, 2, "r9", ""}},
      {"m1/8/", 1, 8, 8, {1, 2, "r8", ""}},
      {"m3/16/", 3, 16, 12, {0, 0, "", ""}},
      {"m5/4/", 5, 4, 80, {0, 0, "", ""}},
      {"m000000003/000000004/", 3, 4, 48, {2, 3, "rd2", "r2d"}},
  };
  for (const Row& r : rows) {
    Harness h;
    Tokens t;
    t.meternum = 4;
    t.meterden = 4;
    settokens(h.job, t);
    meterline(h.job, Line(r.line), t);
    EXPECT_EQ(t.meternum, r.num) << r.line;
    EXPECT_EQ(t.meterden, r.den) << r.line;
    EXPECT_EQ(t.bardur, r.bardur) << r.line;
    expecttokens(t, r.want, r.line);
  }
}

TEST(Meterline, AMeterWithoutTokensSaysSo) {
  for (std::string line : {"m54", "m5/4/"}) {
    Harness h;
    Tokens t;
    meterline(h.job, Line(line), t);
    EXPECT_EQ(h.world.stdoutlines,
              Lines{" Any whole-bar rests of duration  80/64 will not be recognized"})
        << line;
  }
  Harness h;
  Tokens t;
  meterline(h.job, Line("m3/16/"), t);
  EXPECT_EQ(h.world.stdoutlines,
            Lines{" Any whole-bar rests of duration  12/64 will not be recognized"});
}

TEST(Meterline, ARefusedSlashFormStopsShowingTheLine) {
  const char* lines[] = {
      "m3/4",            // no second "/"
      "m3/4 c4 /",       // the "/" after the blank is not the second one: the field holds blanks
      "m/4/",            // empty numerator
      "m3//",            // empty denominator
      "mx/4/",           // not a digit
      "m3/a/",           // not a digit
      "m-3/4/",          // a sign is no digit
      "m1234567890/4/",  // 10 digits
      "m3/0000000004/",  // 10 digits
  };
  for (const char* line : lines) {
    MeterHarness h(line);
    Tokens t;
    EXPECT_EQ(h.stops([&] { meterline(*h.part, Line(line), t); }), 1) << line;
    ASSERT_EQ(h.world.stdoutlines.size(), 1u) << line;
    // Our own refusal, not the note-length message; the location shows the line.
    EXPECT_NE(h.world.stdoutlines[0].find("meter-change line"), std::string::npos) << line;
    EXPECT_EQ(h.world.stderrlines,
              testing::located("t.qsn", 7, h.world.stdoutlines[0].substr(1) + " (writing t1.qsn)",
                               line))
        << line;
  }
}

TEST(Meterline, AnInvalidDenominatorCodeStops) {
  // Compact: the code is one character, a blank or a letter giving a value outside 0 to 9.
  for (const char* line : {"m35", "m3", "m3x", "mo", "m12", "m1", "m3/5/", "m3/32/"}) {
    MeterHarness h(line);
    Tokens t;
    EXPECT_EQ(h.stops([&] { meterline(*h.part, Line(line), t); }), 1) << line;
    EXPECT_EQ(h.world.stdoutlines, Lines{" You entered an invalid note-length value."}) << line;
    EXPECT_EQ(h.world.stderrlines,
              testing::located("t.qsn", 7,
                               "You entered an invalid note-length value. (writing t1.qsn)", line))
        << line;
  }
}

}  // namespace
}  // namespace dovrel
