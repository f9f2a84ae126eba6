// The header number reader: tokens in free form, separators, comment lines, score-only
// lines, the line each iread code writes to the parts, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dovrel/reading.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using testing::Lines;

// Reads one number per code from a score whose first line readin reads itself.
struct Reading : Harness {
  // Starting at the last column makes the line count as used up, so the first readin call fetches
  // the score's first line instead of searching the still unread job.line.
  int icol = linewidth;
  explicit Reading(const std::string& score) : Harness(score) {}
  std::vector<float> read(const std::vector<int>& codes) {
    std::vector<float> v;
    // Both job.line and icol carry over from one call to the next, and from one read() to the
    // next, so several numbers can come from one line.
    for (int code : codes) v.push_back(readin(job, job.line, icol, code));
    return v;
  }
  // Every part of the starting selection (all twelve) holds the same lines.
  void expectparts(const Lines& want) {
    for (int p = 1; p <= 12; ++p) EXPECT_EQ(part(p), want) << "part " << p;
  }
};

// Puts the text that follows into column n + 1: blanks(126) + "9" has the 9 in column 127,
// blanks(127) + "9" in column 128.
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The search for a number stops before column 128, but a token already begun may reach into it.
// After 124 blanks "1234" fills columns 125 to 128 and ends there, so the 56 of the next line is a
// number of its own and not joined on as 123456.
TEST(Readin, TokensSeparatorsAndCommentLines) {
  struct Case {
    const char* what;
    std::string score;
    std::vector<float> values;  // each read with iread 0
    Lines parts;
  } cases[] = {
      {"two on a line", "3 4\n", {3, 4}, {"3", "4"}},
      {"two lines and a comment line", "3\n% between\n4\n", {3, 4}, {"3", "% between", "4"}},
      {"comment lines first", "% a\n%!b\n  5\n", {5}, {"% a", "b", "5"}},
      {"many blanks", "   3      4   \n", {3, 4}, {"3", "4"}},
      {"any other character separates", "12x5\n", {12, 5}, {"12", "5"}},
      {"a comma", "1,2\n", {1, 2}, {"1", "2"}},
      {"a tab after a number", "7\t8\n", {7, 8}, {"7", "8"}},
      {"last of a line, then the next", "12\n5\n", {12, 5}, {"12", "5"}},
      {"blank lines skipped", "1\n\n\n2\n", {1, 2}, {"1", "2"}},
      {"column 128 is never searched", blanks(127) + "9\n5\n", {5}, {"5"}},
      {"a number in column 127", blanks(126) + "9\n5\n", {9, 5}, {"9", "5"}},
      {"a token reaching column 128 ends there",
       blanks(124) + "1234\n56\n",
       {1234, 56},
       {"1234", "56"}},
      {"as written",
       "007 -1 .05 20. -.5 2.50\n",
       {7, -1, 0.05f, 20, -0.5f, 2.5f},
       {"007", "-1", ".05", "20.", "-.5", "2.50"}},
      {"nine characters",
       "-12345678 123456789\n",
       {-12345678, 123456789.0f},
       {"-12345678", "123456789"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r(c.score);
    // One code per expected value, so readin is called exactly that often and the end of the score
    // is not reached.
    std::vector<int> codes(c.values.size(), asread);
    std::vector<float> got = r.read(codes);
    ASSERT_EQ(got.size(), c.values.size());
    // The values are compared as floats, the parts as text. 123456789 has no exact float, the
    // nearest being 123456792, and the expected literal rounds the same way, while the part must
    // still hold all nine digits as written.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.values[i]) << i;
    r.expectparts(c.parts);
    EXPECT_EQ(r.world.stdoutlines, Lines{});
  }
}

// Columns count from 1. The counter must stay on the ending character, because the next call moves
// on before it looks: after "3" it is on the x in column 4, so 45 is found from column 5.
TEST(Readin, TheColumnCounterStandsOnTheCharacterThatEndedTheNumber) {
  Reading r("  3x45 6\n");
  r.read({asread});
  EXPECT_EQ(r.icol, 4);  // the x
  r.read({asread});
  EXPECT_EQ(r.icol, 7);  // the blank after 45
  r.read({asread});
  // The 6 stands in column 8, and the blank padding behind the text ends it in column 9.
  EXPECT_EQ(r.icol, 9);
}

// The score is empty, so a call that fetched a line here would stop. Column 0 stands just before
// the line, and moving on by one gives the 5 in column 1.
TEST(Readin, APrimedLineIsReadFromItsFirstColumn) {
  Reading r("");
  r.job.line.assign("5 6");
  r.icol = 0;
  std::vector<float> v = r.read({asread, asread});
  EXPECT_FLOAT_EQ(v[0], 5);
  EXPECT_FLOAT_EQ(v[1], 6);
  r.expectparts({"5", "6"});
}

TEST(Readin, EachCodeWritesItsLine) {
  struct Case {
    int code;
    Lines parts;
  } cases[] = {
      {asread, {"-1"}},  {ownstaves, {"-999"}}, {oneinstrument, {"1"}}, {ownpages, {"-998"}},
      {fixed11, {"20"}}, {fixed12, {".05"}},    {notwritten, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("iread " + std::to_string(c.code));
    Reading r("-1\n");
    // Narrows the selection to parts 3 and 1, with entries counted from 1. Part 2 is left out and
    // must stay empty.
    r.job.sel.nsel = 2;
    r.job.sel.selpart[1] = 3;
    r.job.sel.selpart[2] = 1;
    // The value returned is the -1 of the score for every code in the table, even where the line
    // written differs (20 or .05) or nothing is written.
    EXPECT_FLOAT_EQ(r.read({c.code})[0], -1);
    EXPECT_EQ(r.part(3), c.parts);
    EXPECT_EQ(r.part(1), c.parts);
    EXPECT_EQ(r.part(2), Lines{});
  }
}

TEST(Readin, AnUnknownCodeStops) {
  Reading r("4\n");
  EXPECT_EQ(r.stops([&] { r.read({7}); }), 1);
  EXPECT_EQ(r.world.stdoutlines, Lines{" Error with iread in readin"});
  // This stop shows no score line: the message with its leading blank removed is the whole of the
  // error output, unlike the located stops in Refusals.
  EXPECT_EQ(r.world.stderrlines, Lines{"t.qsn: error: Error with iread in readin"});
}

// The numbers 3 and 4 are returned as usual but reach no part. The effect covers one score line,
// so the 5 on the next one is written again.
TEST(Readin, TheLineAfterPercentPercentGivesNoLines) {
  Reading r("%%\n3 4\n5\n");
  std::vector<float> v = r.read({asread, asread, asread});
  EXPECT_FLOAT_EQ(v[0], 3);
  EXPECT_FLOAT_EQ(v[1], 4);
  EXPECT_FLOAT_EQ(v[2], 5);
  r.expectparts({"5"});
  EXPECT_FALSE(r.job.scoreonly);

  // The score-only line may be anywhere among the numbers.
  Reading mid("1 2\n%%\n3\n% c\n4\n");
  // Four numbers from three lines: the 3 is read and dropped, and the comment line after it is
  // written once more.
  mid.read({asread, asread, asread, asread});
  mid.expectparts({"1", "2", "% c", "4"});
}

// The stops: message lines, then the location line of the score line in hand.
TEST(Readin, Refusals) {
  struct Case {
    const char* what;
    std::string score;
    int reads;            // readin calls, the last of which stops
    std::string message;  // the first stdout line, or its beginning
    int lineno;           // the line the location shows
    std::string text;
    bool errorstop;  // the stop code 1 on the standard error stream
  } cases[] = {
      {"a plus sign", "+3\n", 1, " Found \"+\" instead of number", 1, "+3", true},
      {"a letter", "3 4\nx\n", 3, " Found \"x\" instead of number", 2, "x", true},
      {"a tab where a number is expected", "3 \t4\n", 2, " Found \"\t\" instead of number",
       1, "3 \t4", true},
      {"two points", "1.2.3\n", 1, " Cannot read \"1.2.3\" ", 1, "1.2.3", false},
      {"a minus alone", "4 -\n", 2, " Cannot read \"-\" ", 1, "4 -", false},
      {"a minus after a digit", "1-2\n", 1, " Cannot read \"1-2\" ", 1, "1-2",
       false},
      {"a point alone", ". 5\n", 1, " Cannot read \".\" ", 1, ". 5", false},
      {"ten characters", "1234567890\n", 1, " Cannot read \"1234567890\" ",
       1, "1234567890", false},
      {"ten characters ending in column 128", blanks(118) + "0000000001\n", 1,
       " Cannot read \"0000000001\" ", 1, blanks(118) + "0000000001", false},
      {"end of the score", "3\n", 2, " The score file t.qsn ends where", 1, "3",
       false},
      {"end of the score in comment lines", "3\n% c\n", 2, " The score file t.qsn ends where",
       2, "% c", false},
      {"an empty score", "", 1, " The score file t.qsn ends where",
       0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r(c.score);
    for (int i = 1; i < c.reads; ++i) r.read({asread});
    EXPECT_EQ(r.stops([&] { r.read({asread}); }), 1);
    ASSERT_EQ(r.world.stdoutlines.size(), 1u);
    // Searching backwards from position 0 can match only at the beginning, which makes this a test
    // for a prefix. The end-of-score cases give just the start of their message.
    EXPECT_EQ(r.world.stdoutlines[0].rfind(c.message, 0), 0u) << r.world.stdoutlines[0];
    Lines err = testing::located("t.qsn", c.lineno, r.world.stdoutlines[0].substr(1), c.text);
    // Refusing a character where a number should begin adds the stop code line. A token that was
    // collected but cannot be read, such as "1.2.3", and the end of the score do not.
    if (c.errorstop) err.push_back("1");
    EXPECT_EQ(r.world.stderrlines, err);
  }
}

TEST(Fetchchar, MovesOneColumnOnAndRefillsAUsedUpLine) {
  Line l("abc");
  // The counter names the column last taken, so from 1 the next character is the b in column 2 and
  // no refill happens.
  int icol = 1;
  int refills = 0;
  auto refill = [&](Line& into) {
    ++refills;
    into.assign("xyz");
  };
  EXPECT_EQ(fetchchar(l, icol, refill), 'b');
  EXPECT_EQ(icol, 2);
  // At the last column the line is used up: the refill comes first, then the counter restarts at 1
  // on the new text.
  icol = linewidth;
  EXPECT_EQ(fetchchar(l, icol, refill), 'x');
  EXPECT_EQ(icol, 1);
  EXPECT_EQ(refills, 1);
}

}  // namespace
}  // namespace dovrel
