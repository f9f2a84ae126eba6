// The free search: the first occurrence of a pattern outside backslash spans, D texts blanked
// before the spans are traced.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dovrel/body.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;

struct Search {
  std::string pat;
  std::string text;
  int col;
};

class FreeIndex : public ::testing::TestWithParam<Search> {};

TEST_P(FreeIndex, GivesTheFirstFreeColumn) {
  const Search& s = GetParam();
  Harness h;
  EXPECT_EQ(freeindex(h.job, s.text, s.pat), s.col) << s.pat << " in " << s.text;
  EXPECT_TRUE(h.world.stdoutlines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FreeIndex,
    ::testing::Values(
        // Plain lines: the first occurrence.
        Search{"/", "c4 d /", 6}, Search{"/", "no slash at all", 0}, Search{"//", "c d // e /", 5},
        // An occurrence inside a span is not free; a later one outside is.
        Search{"X", "c4 \\X\\ d", 0}, Search{"X", "c4 \\a\\ X3", 8}, Search{"/", "\\a/b\\ c /", 9},
        // Before the first backslash the first occurrence is found at once.
        Search{"P", "P c \\x\\ d", 1},
        // A backslash closes a span only when a blank follows it.
        Search{"/", "\\a\\b /", 0},
        // After a span has closed, only a blank followed by a backslash opens the next one.
        Search{"/", "\\a\\ \\/\\ /", 9}, Search{"/", "\\a\\ b\\/ /", 7},
        // A blank, a backslash and a blank open a span and close it at once; two backslashes
        // close it at the second; a backslash right after the first closes nothing.
        Search{"/", "\\a\\ \\ /", 7}, Search{"/", "\\a\\\\ /", 6}, Search{"/", "\\\\ a /", 0},
        Search{"/", "\\ \\a\\ /", 7},
        // The span closes right after an occurrence inside it.
        Search{"/", "\\c/\\ d /", 8}, Search{"//", "\\a//\\ c //", 9},
        // D texts: their backslashes open no span.
        Search{"P", "D\"\\a\" P", 7}, Search{"X", "D\"\\\" D\"\\\" X", 11},
        Search{"X", "D\"\\a\" \\X\\ X", 11},
        // The first occurrence is taken from the text itself, D texts included.
        Search{"X", "D\"X\" \\a\\", 3}, Search{"X", "\\a\\ D\"X\" b", 7},
        // ... and when it lies in a blanked D text after the last traced column, it is free
        // when the trace ended outside a span, not free when inside one.
        Search{"X", "\\a\\ D\"X\"", 7}, Search{"X", "\\a D\"X\"", 0},
        Search{"X", "\\a\\ \\b D\"X\"", 0},
        // A line without a backslash never looks for the end of a D text.
        Search{"D", "c D\"x d", 3}));

TEST(FreeIndex, UnclosedDTextInALineWithABackslashStops) {
  for (const std::string text : {"\\a D\"x", "D\"\\x", "c \\a\\ D\"x /"}) {
    Harness h;
    EXPECT_EQ(h.stops([&] { freeindex(h.job, text, "/"); }), 1) << text;
    ASSERT_FALSE(h.world.stdoutlines.empty());
    EXPECT_EQ(h.world.stdoutlines[0], " Something is really wierd here");
    // The location only (no score line has been read), and no stop code.
    EXPECT_EQ(h.world.stderrlines,
              testing::Lines{
                  "t.qsn: error: Something is really wierd here (the file holds no line there)"});
  }
}

// Several searches look at one line, and the next line may have the same length: each
// search sees the spans of its own text.
TEST(FreeIndex, SearchesInTurnSeeTheirOwnText) {
  Harness h;
  const Search searches[] = {
      {"/", "\\a\\bc /", 0}, {"/", "\\a\\ c /", 7}, {"c", "\\a\\ c /", 5}, {"a", "\\a\\ c /", 0},
      {"/", "\\a\\bc /", 0}, {"c", "\\a\\bc /", 0}, {"/", "c4 d /", 6},    {"/", "\\a\\ c /", 7},
  };
  for (const Search& s : searches)
    EXPECT_EQ(freeindex(h.job, s.text, s.pat), s.col) << s.pat << " in " << s.text;
  EXPECT_TRUE(h.world.stdoutlines.empty());
}

TEST(FreeIndex, UnclosedDTextStopsEverySearchOfIt) {
  Harness h;
  for (int k = 0; k < 2; ++k) EXPECT_EQ(h.stops([&] { freeindex(h.job, "\\a D\"x", "/"); }), 1);
  EXPECT_EQ(std::count(h.world.stdoutlines.begin(), h.world.stdoutlines.end(),
                       " Something is really wierd here"),
            2);
}

TEST(FreeIndex, UnclosedDTextStopsWithTheScoreLine) {
  Harness h("c4 \\a\\ D\"x /\n");
  h.job.readline(h.job.line, "a staff line");
  EXPECT_EQ(h.stops([&] { freeindex(h.job, h.job.line.all(), "/"); }), 1);
  EXPECT_EQ(h.world.stdoutlines, (testing::Lines{" Something is really wierd here"}));
  EXPECT_EQ(h.world.stderrlines,
            testing::located("t.qsn", 1, "Something is really wierd here", "c4 \\a\\ D\"x /"));
}

}  // namespace
}  // namespace dovrel
