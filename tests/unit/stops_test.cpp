// The quote test and the ways a run stops: exit status, standard error, location line.
#include <gtest/gtest.h>

#include <string>

#include "dovrel/stop.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using testing::Lines;
using WholeRun = testing::Run;  // (Run alone is a member of every test)

TEST(Inquotes, OddNumberOfQuotesBeforeTheColumn) {
  Line quote128(std::string(127, ' ') + "\"");
  struct Case {
    const char* text;
    int col;
    bool want;
  } cases[] = {
      {"P\"ab c", 6, true},     // one quote in columns 1 to 5
      {"P\"ab c", 3, true},     //
      {"P\"ab c", 2, false},    // the quote in column 2 itself is not counted
      {"P\"ab c", 1, false},    // column 1: nothing in front
      {"\"abc", 1, false},      //
      {"\"abc", 0, false},      //
      {"\"abc", -4, false},     //
      {"\"a\" P", 5, false},    // two quotes
      {"\"a\" \"P", 6, true},   // three
      {"no quotes", 9, false},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.col));
    EXPECT_EQ(inquotes(Line(c.text), c.col), c.want);
  }
  EXPECT_FALSE(inquotes(quote128, 128));
  EXPECT_TRUE(inquotes(quote128, 129));
  EXPECT_TRUE(inquotes(quote128, 500));
}

// What a stop left behind.
struct Outcome {
  int status;
  Lines out, err;
};

template <class F>
Outcome stopped(Harness& h, F f) {
  int s = h.stops(f);
  return {s, h.world.stdoutlines, h.world.stderrlines};
}

TEST(Stops, StatusStandardErrorAndLocationLine) {
  {
    // A plain refusal: its message, and on standard error one line naming the file without a
    // score line, whatever line is in hand.
    Harness h("first\n  second line  \nthird\n");
    Line l;
    h.job.readline(l, "x");
    h.job.readline(l, "x");
    Outcome o = stopped(h, [&] { h.job.refuse(Stopkind::plain, {"", "Cannot   "}); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, (Lines{" ", " Cannot   "}));
    EXPECT_EQ(o.err, Lines{"t.qsn: error: Cannot"});
  }
  {
    Harness h("first\n  second line  \nthird\n");
    Line l;
    h.job.readline(l, "x");
    h.job.readline(l, "x");
    Outcome o = stopped(h, [&] { h.job.refuse(Stopkind::ours, {"Refused"}); });
    EXPECT_EQ(o.status, 1);
    // The message stays on the standard output; its location goes to the standard error
    // stream, leading blanks of the line kept.
    EXPECT_EQ(o.out, Lines{" Refused"});
    EXPECT_EQ(o.err, (Lines{"t.qsn:2: error: Refused", "    2 |   second line"}));
  }
  {
    // An error stop before any line is read: no line to show, the stop code after it.
    Harness h("first\n");
    Outcome o = stopped(h, [&] { h.job.refuse(Stopkind::error, {"Bad"}); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Lines{" Bad"});
    EXPECT_EQ(o.err, (Lines{"t.qsn: error: Bad (the file holds no line there)", "1"}));
  }
  {
    Harness h("first\n");
    Line l;
    h.job.readline(l, "x");
    Outcome o = stopped(h, [&] { h.job.refuse(Stopkind::error, {"", "Bad", "more of it"}); });
    EXPECT_EQ(o.status, 1);
    // The location names the message's first line that is not empty; the stop code is last.
    EXPECT_EQ(o.out, (Lines{" ", " Bad", " more of it"}));
    EXPECT_EQ(o.err, (Lines{"t.qsn:1: error: Bad", "    1 | first", "1"}));
  }
  {
    // Nothing read yet: no line to show.
    Harness h("first\n");
    Outcome o = stopped(h, [&] { h.job.refuse(Stopkind::ours, {"Refused"}); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Lines{" Refused"});
    EXPECT_EQ(o.err, Lines{"t.qsn: error: Refused (the file holds no line there)"});
  }
  {
    // In the part pass the location names the part file and the score line of the part's
    // line in hand.
    Harness h("first\n");
    auto part = h.finishing(2, "t2.qsn");
    part->place.origin = Origin{nullptr, 7};
    part->place.text.assign("r0 /   ");
    Outcome o = stopped(h, [&] { part->refuse(Stopkind::error, {"Bad"}); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Lines{" Bad"});
    EXPECT_EQ(o.err, (Lines{"t.qsn:7: error: Bad (writing t2.qsn)", "    7 | r0 /", "1"}));
  }
  {
    // A progress line before a refusal is no part of its message: a refusal without one
    // says so.
    Harness h("first\n");
    Line l;
    h.job.readline(l, "x");
    h.job.note("a note");
    Outcome o = stopped(h, [&] { h.job.refuse(Stopkind::ours, {}); });
    EXPECT_EQ(o.out, Lines{" a note"});
    EXPECT_EQ(o.err, (Lines{"t.qsn:1: error: the run stops here", "    1 | first"}));
  }
  {
    // Line numbers of more than five digits widen the field.
    Harness h;
    h.stops([&] { h.job.refuse(Stopkind::ours, {"Bad"}, {{1234567, Line("x"), ""}}); });
    EXPECT_EQ(h.world.stderrlines, (Lines{"t.qsn:1234567: error: Bad", "1234567 | x"}));
  }
  {
    // Given score lines: the first is the error, each further one a note saying what it is;
    // the line in hand is not shown.
    Harness h("first\n");
    Line l;
    h.job.readline(l, "x");
    Outcome o = stopped(h, [&] {
      h.job.refuse(
          Stopkind::ours, {"", "Clash"},
          {{3, Line("AN1\"a\""), "unused"}, {9, Line("AN2\"a\""), "part 2 is named here"}});
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, (Lines{" ", " Clash"}));
    EXPECT_EQ(o.err, (Lines{"t.qsn:3: error: Clash", "    3 | AN1\"a\"",
                            "t.qsn:9: note: part 2 is named here", "    9 | AN2\"a\""}));
  }
}

TEST(Stops, EndOfTheScoreWhereALineIsExpected) {
  Harness h("only line\n");
  Line l;
  h.job.readline(l, "x");
  Outcome o = stopped(h, [&] { h.job.readline(l, "the staff-letter line"); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, (Lines{" The score file t.qsn ends where the staff-letter line is expected."}));
  EXPECT_EQ(o.err,
            (Lines{"t.qsn:1: error: The score file t.qsn ends where the staff-letter line is "
                   "expected.",
                   "    1 | only line"}));

  Harness more("a\n");
  EXPECT_TRUE(more.job.readmaybe(l));
  EXPECT_FALSE(more.job.readmaybe(l));  // readmaybe leaves the end to its caller
  EXPECT_EQ(more.world.stdoutlines, Lines{});
}

TEST(Stops, AScoreThatCannotBeRead) {
  Harness h("x\n");
  h.world.unreadable.insert("t.qsn");
  h.job.score = std::make_unique<ScoreFile>(h.world.openscore("t.qsn"), nullptr);
  Line l;
  Outcome o = stopped(h, [&] { h.job.readmaybe(l); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, Lines{" Cannot read file t.qsn: Input/output error"});
  EXPECT_EQ(o.err, Lines{"t.qsn: error: Cannot read file t.qsn: Input/output error"});
}

TEST(Stops, TheLocationLineOfAScoreOfMoreThan2To31Lines) {
  Harness h;
  h.stops([&] {
    h.job.refuse(Stopkind::ours, {"Bad"}, {{int64_t{1} << 33, Line("c4 d e f /"), ""}});
  });
  EXPECT_EQ(h.world.stderrlines,
            (Lines{"t.qsn:8589934592: error: Bad", "8589934592 | c4 d e f /"}));
}

TEST(Stops, ConsoleLinesBeginWithABlank) {
  Harness h;
  h.job.note("");
  h.job.note("text");
  h.stops([&] { h.job.refuse(Stopkind::plain, {"", "stop"}); });
  EXPECT_EQ(h.world.stdoutlines, (Lines{" ", " text", " ", " stop"}));
}

// Whole runs: an error stop leaves its stop code on the standard error stream; a failure
// that is no error stop leaves nothing there; both exit with status 1.
TEST(Stops, WholeRuns) {
  const std::string header = "1 1 4 4 0 6 0 0 1 2 16 0\nFlute\nx\n./\n";
  WholeRun an(header + "AN1\"flute\nc4 /\n");
  EXPECT_EQ(an.status, 1);
  EXPECT_EQ(an.world.stdoutlines,
            (Lines{testing::bannerline, " ", " User-defined part file name must be in quotes"}));
  EXPECT_EQ(an.world.stderrlines,
            (Lines{"song.qsn:5: error: User-defined part file name must be in quotes",
                   "    5 | AN1\"flute", "1"}));
  EXPECT_EQ(an.world.created, Lines{});

  WholeRun missing(header, {"other"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.world.stdoutlines,
            (Lines{testing::bannerline, " Cannot find file other.qsn" + std::string(27 - 9, ' ')}));
  EXPECT_EQ(missing.world.stderrlines, Lines{"other.qsn: error: Cannot find file other.qsn"});

  WholeRun fine(header + "c4 d e f /\n");
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.world.stderrlines, Lines{});
  EXPECT_EQ(fine.world.created, Lines{"song1.qsn"});
}

}  // namespace
}  // namespace dovrel
