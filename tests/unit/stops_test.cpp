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
    Harness h("first\n  second line  \nthird\n");
    Line l;
    h.job.readline(l, "x");
    h.job.readline(l, "x");
    Outcome o = stopped(h, [&] { h.job.fail(); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Lines{});
    EXPECT_EQ(o.err, Lines{});
  }
  {
    Harness h("first\n  second line  \nthird\n");
    Line l;
    h.job.readline(l, "x");
    h.job.readline(l, "x");
    Outcome o = stopped(h, [&] { h.job.failhere(); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Lines{" At line 2 of t.qsn:   second line"});
    EXPECT_EQ(o.err, Lines{});
  }
  {
    Harness h("first\n");
    Outcome o = stopped(h, [&] { h.job.errorstop(); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Lines{});
    EXPECT_EQ(o.err, Lines{"1"});
  }
  {
    Harness h("first\n");
    Line l;
    h.job.readline(l, "x");
    Outcome o = stopped(h, [&] { h.job.errorstophere(); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Lines{" At line 1 of t.qsn: first"});
    EXPECT_EQ(o.err, Lines{"1"});
  }
  {
    // Nothing read yet: no line to show.
    Harness h("first\n");
    Outcome o = stopped(h, [&] { h.job.failhere(); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Lines{" At the start of t.qsn, which holds no line there."});
  }
  {
    // In the part pass the location names the part file and the score line of the part's
    // line in hand.
    Harness h("first\n");
    h.job.place.active = true;
    h.job.place.origin = Origin{nullptr, 7};
    h.job.place.text.assign("r0 /   ");
    h.job.place.partfile = "t2.qsn";
    Outcome o = stopped(h, [&] { h.job.errorstophere(); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, Lines{" At line 7 of t.qsn, writing t2.qsn: r0 /"});
    EXPECT_EQ(o.err, Lines{"1"});
  }
}

TEST(Stops, EndOfTheScoreWhereALineIsExpected) {
  Harness h("only line\n");
  Line l;
  h.job.readline(l, "x");
  Outcome o = stopped(h, [&] { h.job.readline(l, "the staff-letter line"); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, (Lines{" The score file t.qsn ends where the staff-letter line is expected.",
                          " At line 1 of t.qsn: only line"}));
  EXPECT_EQ(o.err, Lines{});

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
  EXPECT_EQ(o.err, Lines{});
}

TEST(Stops, TheLocationLineOfAScoreOfMoreThan2To31Lines) {
  Harness h;
  h.job.whereat(int64_t{1} << 33, Line("c4 d e f /"));
  EXPECT_EQ(h.world.stdoutlines, (Lines{" At line 8589934592 of t.qsn: c4 d e f /"}));
}

TEST(Stops, ConsoleLinesBeginWithABlank) {
  Harness h;
  h.job.say("");
  h.job.say("text");
  EXPECT_EQ(h.world.stdoutlines, (Lines{" ", " text"}));
}

// Whole runs: an error stop leaves its stop code on the standard error stream; a failure
// that is no error stop leaves nothing there; both exit with status 1.
TEST(Stops, WholeRuns) {
  const std::string header = "1 1 4 4 0 6 0 0 1 2 16 0\nFlute\nx\n./\n";
  WholeRun an(header + "AN1\"flute\nc4 /\n");
  EXPECT_EQ(an.status, 1);
  EXPECT_EQ(an.world.stdoutlines, (Lines{" This is dovrel for QSN 2.511, 12 August 06", " ",
                                         " User-defined part file name must be in quotes",
                                         " At line 5 of song.qsn: AN1\"flute"}));
  EXPECT_EQ(an.world.stderrlines, Lines{"1"});
  EXPECT_EQ(an.world.created, Lines{});

  WholeRun missing(header, {"other"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.world.stdoutlines,
            (Lines{" This is dovrel for QSN 2.511, 12 August 06",
                   " Cannot find file other.qsn" + std::string(27 - 9, ' ')}));
  EXPECT_EQ(missing.world.stderrlines, Lines{});

  WholeRun fine(header + "c4 d e f /\n");
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.world.stderrlines, Lines{});
  EXPECT_EQ(fine.world.created, Lines{"song1.qsn"});
}

}  // namespace
}  // namespace dovrel
