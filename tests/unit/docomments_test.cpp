// Comment lines: routed to every part, to one part, to every part as an ordinary line, or
// nowhere; the instrument list line after "%%" in the body.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "dovrel/body.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using testing::Lines;

// A body with three one-staff instruments: the line in hand is `first`, the score file holds
// the lines after it.
struct Body : Harness {
  // The score file holds only the lines after the one in hand, so line numbers in messages count
  // from the first line of rest. Each instrument starts with one staff; a test that changes
  // instrstaves and still needs the current staves to match must set ncurstaves, staffpart and
  // newinstr itself.
  Body(const std::string& first, const std::string& rest, int ninstr = 3) : Harness(rest) {
    job.inheader = false;
    job.layout.ninstr = ninstr;
    job.sel.nsel = ninstr;
    job.sel.ncurstaves = ninstr;
    for (int s = 1; s <= ninstr; ++s) {
      job.sel.staffpart[s] = s;
      // Staff 1 stays false although it opens an instrument: the flag marks a change of instrument
      // from the staff before, and the lists expected further down follow the same rule.
      job.sel.newinstr[s] = s > 1;
    }
    job.line.assign(first);
  }
};

// One call of docomments deals with comment lines until a line of another kind is in hand, then
// returns false. After "%%" in the body it drops the next line too, and if that is a T line, or h
// or l in the forms listed here, also the line which belongs to it. An indented " Tt" is judged as
// it stands in the file, so it counts as an ordinary line and goes alone.
TEST(Docomments, EachKindOfCommentLine) {
  // Two marker characters and 125 letters fill columns 1 to 127. The text copied is columns 3 to
  // 127, so the letters arrive whole and the Z is lost.
  std::string bang = "%!" + std::string(125, 'a') + "Z";  // Z in column 128
  struct Case {
    const char* what;
    std::string first, rest;
    std::array<Lines, 4> parts;  // parts 1 to 3 (index 0 unused)
    std::string left;            // the line left in hand
  } cases[] = {
      {"plain comment",
       "% any text",
       "c4 /\n",
       {{{}, {"% any text"}, {"% any text"}, {"% any text"}}},
       "c4 /"},
      {"part 2 alone", "%2 part text", "c4 /\n", {{{}, {}, {" part text"}, {}}}, "c4 /"},
      {"part 2, nothing after", "%2", "c4 /\n", {{{}, {}, {" "}, {}}}, "c4 /"},
      {"part 2, only blanks after", "%2     ", "c4 /\n", {{{}, {}, {" "}, {}}}, "c4 /"},
      {"part 3, text from column 3", "%3x  y  ", "c4 /\n", {{{}, {}, {}, {"x  y"}}}, "c4 /"},
      {"part above ninstr",
       "%4 text",
       "c4 /\n",
       {{{}, {"%4 text"}, {"%4 text"}, {"%4 text"}}},
       "c4 /"},
      {"letter part above ninstr",
       "%a text",
       "c4 /\n",
       {{{}, {"%a text"}, {"%a text"}, {"%a text"}}},
       "c4 /"},
      {"a colon is no part character",
       "%: text",
       "c4 /\n",
       {{{}, {"%: text"}, {"%: text"}, {"%: text"}}},
       "c4 /"},
      {"a zero is no part character",
       "%0 text",
       "c4 /\n",
       {{{}, {"%0 text"}, {"%0 text"}, {"%0 text"}}},
       "c4 /"},
      {"%! to every part", "%!Tt", "c4 /\n", {{{}, {"Tt"}, {"Tt"}, {"Tt"}}}, "c4 /"},
      {"%! never copies column 128",
       bang,
       "c4 /\n",
       {{{}, {std::string(125, 'a')}, {std::string(125, 'a')}, {std::string(125, 'a')}}},
       "c4 /"},
      {"%! with nothing after", "%!", "c4 /\n", {{{}, {" "}, {" "}, {" "}}}, "c4 /"},
      {"%% drops the next line", "%%", "c4 d /\ne4 /\n", {{{}, {}, {}, {}}}, "e4 /"},
      {"%% before a T line drops two", "%%", "Tt\nTitle\ne4 /\n", {{{}, {}, {}, {}}}, "e4 /"},
      {"%% before h+", "%%", "h+ x\ny\ne4 /\n", {{{}, {}, {}, {}}}, "e4 /"},
      {"%% before h-", "%%", "h- x\ny\ne4 /\n", {{{}, {}, {}, {}}}, "e4 /"},
      {"%% before h and a blank", "%%", "h\ny\ne4 /\n", {{{}, {}, {}, {}}}, "e4 /"},
      {"%% before hx drops one", "%%", "hx\ne4 /\n", {{{}, {}, {}, {}}}, "e4 /"},
      {"%% before l and a blank", "%%", "l text\nmore\ne4 /\n", {{{}, {}, {}, {}}}, "e4 /"},
      {"%% before lx drops one", "%%", "lx\ne4 /\n", {{{}, {}, {}, {}}}, "e4 /"},
      {"%% before an indented T line drops one", "%%", " Tt\ne4 /\n", {{{}, {}, {}, {}}}, "e4 /"},
      {"a run of comment lines, shifted left",
       "% a",
       "   %1 b\n%!c\n  %%\nskipped\n    e4 d /  \n",
       {{{}, {"% a", " b", "c"}, {"% a", "c"}, {"% a", "c"}}},
       "e4 d /"},
      {"not a comment line", "c4 % d /", "e4 /\n", {{{}, {}, {}, {}}}, "c4 % d /"},
      {"a blank before the %", " % d /", "e4 /\n", {{{}, {}, {}, {}}}, " % d /"},
  };
  // In the run of comment lines, "   %1 b" is shifted left before it is looked at and gives " b"
  // to part 1, "%!c" gives "c" to all three, "  %%" drops "skipped", and "    e4 d /" comes out at
  // column 1. The line already in hand at the call is not shifted, which is why " % d /" is no
  // comment.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b(c.first, c.rest);
    EXPECT_FALSE(docomments(b.job, b.job.line));
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(b.part(p), c.parts[p]) << "part " << p;
    for (int p = 4; p <= 12; ++p) EXPECT_EQ(b.part(p), Lines{}) << "part " << p;
    // The expected text is passed through a Line as well, so both sides are compared in the same
    // full form.
    EXPECT_EQ(std::string(b.job.line.all()), std::string(Line(c.left).all()));
    EXPECT_EQ(b.job.sel.nsel, 3);  // no instrument list among them
  }
}

// Letters continue the digits: a is part 10 and c is part 12. With three instruments "%a text" was
// an ordinary comment for every part; with twelve it reaches part 10 alone.
TEST(Docomments, PartLettersBeforeTheInstrumentsAreKnown) {
  // At the top of the score all twelve parts are selected and accepted.
  Body b("%c twelve", "%a ten\n%9 nine\n%1\n% all\nx\n", 12);
  b.job.inheader = true;
  EXPECT_FALSE(docomments(b.job, b.job.line));
  for (int p = 1; p <= 12; ++p) {
    Lines want;
    if (p == 12) want.push_back(" twelve");
    if (p == 10) want.push_back(" ten");
    if (p == 9) want.push_back(" nine");
    if (p == 1) want.push_back(" ");
    want.push_back("% all");
    EXPECT_EQ(b.part(p), want) << "part " << p;
  }
}

// True means the score ended while a further line was wanted. The last comment has been routed by
// then but is still in hand, so a caller must go by the result and not take the line again.
TEST(Docomments, AtTheEndOfTheScore) {
  Body b("% last", "");
  EXPECT_TRUE(docomments(b.job, b.job.line));
  EXPECT_EQ(b.part(1), Lines{"% last"});
  EXPECT_TRUE(b.job.line.begins("% last"));

  Body two("%2 x", "%1 y\n");
  EXPECT_TRUE(docomments(two.job, two.job.line));
  EXPECT_EQ(two.part(1), Lines{" y"});
  EXPECT_EQ(two.part(2), Lines{" x"});
  EXPECT_TRUE(two.job.line.begins("%1 y"));
}

// Dropping lines after "%%" needs those lines to be there: running out stops the run with status
// 1, whereas running out after an ordinary comment is a normal end.
TEST(Docomments, TheLinesOfAPercentPercentCaseMustExist) {
  struct Case {
    const char* what;
    std::string score;
    int lineno;  // the line the location shows
    std::string text;
  } cases[] = {
      {"nothing after %%", "%%\n", 1, "%%"},
      {"nothing after a T line", "%%\nTt\n", 2, "Tt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b("", c.score);
    b.job.readline(b.job.line, "x");
    EXPECT_EQ(b.stops([&] { docomments(b.job, b.job.line); }), 1);
    ASSERT_EQ(b.world.stdoutlines.size(), 1u);
    EXPECT_EQ(b.world.stdoutlines[0].rfind(" The score file t.qsn ends where", 0), 0u)
        << b.world.stdoutlines[0];
    // The standard error repeats the console message without its leading blank, together with the
    // last line read.
    EXPECT_EQ(b.world.stderrlines,
              testing::located("t.qsn", c.lineno, b.world.stdoutlines[0].substr(1), c.text));
  }
}

// In the header "%%" drops nothing. It sets scoreonly and reading goes on, so "%1 x" is still
// routed to part 1 and the header's number line is left in hand for the caller.
TEST(Docomments, InTheHeaderPercentPercentMarksTheNextLineScoreOnly) {
  Body b("%%", "%1 x\n3 3 4 4\nnext\n");
  b.job.inheader = true;
  EXPECT_FALSE(docomments(b.job, b.job.line));
  EXPECT_TRUE(b.job.scoreonly);
  EXPECT_EQ(b.part(1), Lines{" x"});
  EXPECT_EQ(std::string(b.job.line.all()), std::string(Line("3 3 4 4").all()));

  // Nor is a line after "%%" taken for an instrument list in the header.
  Body h("%%", "Mn13\nnext\n");
  h.job.inheader = true;
  EXPECT_FALSE(docomments(h.job, h.job.line));
  EXPECT_EQ(h.job.sel.nsel, 3);
  EXPECT_TRUE(h.job.line.begins("Mn13"));
}

// The instrument list line after "%%": with instruments 1 and 2 of one staff and 3 of two.
struct Layout {
  // The vectors count from 0, while the selection they are compared with counts parts and staves
  // from 1; hence the k - 1 and s - 1 below.
  int nsel;
  std::vector<int> selpart;
  // Holds the place in selpart, not the instrument's number.
  std::vector<int> staffpart;  // by staff, 1 to ncurstaves
  std::vector<bool> newinstr;  // by staff
};

// The digit after "Mn" is the count, and the digits after it are the instruments in their new
// order. "L2Mn231" lists two, 3 and then 1: the two staves of instrument 3 become staves 1 and 2
// with place 1, and instrument 1 gets staff 3 with place 2. In "Mn222" instrument 2 fills both
// places.
TEST(Docomments, InstrumentListLines) {
  struct Case {
    const char* what;
    std::string list;
    bool islist;
    Layout want;  // when islist
  } cases[] = {
      {"L2Mn231", "L2Mn231", true, {2, {3, 1}, {1, 1, 2}, {false, false, true}}},
      {"no L", "Mn213", true, {2, {1, 3}, {1, 2, 2}, {false, true, false}}},
      {"text after a blank", "xMn12 a b", true, {1, {2}, {1}, {false}}},
      {"three listed", "Mn3321", true, {3, {3, 2, 1}, {1, 1, 2, 3}, {false, false, true, true}}},
      {"a part listed twice", "Mn222", true, {2, {2, 2}, {1, 2}, {false, true}}},
      {"blank before the n", "L2M n231", false, {}},
      {"n before the M", "nMn12", false, {}},
      {"L after the M", "MLn12", false, {}},
      {"no M", "Ln12", false, {}},
      {"no n", "LM12", false, {}},
      {"blank before the M", "L M n12", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b("%%", c.list + "\ne4 /\n");
    // Instrument 3 gets a second staff, so the starting selection is widened to four staves to
    // agree with it. Index 0 is unused in both arrays.
    b.job.layout.instrstaves[3] = 2;
    b.job.sel.ncurstaves = 4;
    b.job.sel.staffpart = {0, 1, 2, 3, 3};
    b.job.sel.newinstr = {false, false, true, true, false};
    EXPECT_FALSE(docomments(b.job, b.job.line));
    // List or not, the line after "%%" is used up and reaches no part.
    EXPECT_TRUE(b.job.line.begins("e4 /"));
    for (int p = 1; p <= 12; ++p) EXPECT_EQ(b.part(p), Lines{}) << "part " << p;
    // A line that is no list must leave the starting selection exactly as it was.
    Layout want =
        c.islist ? c.want : Layout{3, {1, 2, 3}, {1, 2, 3, 3}, {false, true, true, false}};
    EXPECT_EQ(b.job.sel.nsel, want.nsel);
    for (int k = 1; k <= want.nsel; ++k) EXPECT_EQ(b.job.sel.selpart[k], want.selpart[k - 1]) << k;
    // Must hold before the loop, which runs to the actual staff count and would otherwise index
    // past the expected vectors.
    ASSERT_EQ(b.job.sel.ncurstaves, static_cast<int>(want.staffpart.size()));
    for (int s = 1; s <= b.job.sel.ncurstaves; ++s) {
      EXPECT_EQ(b.job.sel.staffpart[s], want.staffpart[s - 1]) << "staff " << s;
      EXPECT_EQ(b.job.sel.newinstr[s], want.newinstr[s - 1]) << "staff " << s;
    }
  }
}

// The new selection holds at once, within the same call: "% both" goes to instruments 3 and 1 and
// passes 2 by.
TEST(Docomments, ALineForAllPartsAfterTheListGoesToTheListedParts) {
  Body b("%%", "Mn231\n% both\ne4 /\n");
  EXPECT_FALSE(docomments(b.job, b.job.line));
  EXPECT_EQ(b.part(3), Lines{"% both"});
  EXPECT_EQ(b.part(1), Lines{"% both"});
  EXPECT_EQ(b.part(2), Lines{});
}

// These lines have the form of a list, so they stop the run instead of being dropped like an
// ordinary line after "%%".
TEST(Docomments, InstrumentListsThatCannotBeServedAreRefused) {
  struct Case {
    const char* what;
    std::string list;
  } cases[] = {
      {"count zero", "Mn0"},
      {"count not a digit", "Mnx1"},
      {"count a blank", "Mn"},
      {"listed part zero", "Mn10"},
      {"listed part above ninstr", "Mn14"},
      {"listed part a letter", "Mn2a1"},
      {"fewer parts than the count", "Mn21"},
      {"listed part a blank", "Mn2 1"},
      {"more than 12 staves", "Mn3123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b("%%", c.list + "\ne4 /\n");
    // The staves add up to 6 + 5 + 2 = 13, one more than the limit of 12, so "Mn3123" fails on its
    // total alone.
    b.job.layout.instrstaves[1] = 6;
    b.job.layout.instrstaves[2] = 5;
    b.job.layout.instrstaves[3] = 2;
    EXPECT_EQ(b.stops([&] { docomments(b.job, b.job.line); }), 1);
    ASSERT_EQ(b.world.stdoutlines.size(), 1u);
    EXPECT_EQ(b.world.stdoutlines[0].rfind(" Cannot use this instrument list line", 0), 0u)
        << b.world.stdoutlines[0];
    EXPECT_EQ(b.world.stderrlines,
              testing::located("t.qsn", 1, b.world.stdoutlines[0].substr(1), c.list));
  }

  // Twelve staves in all are served.
  Body twelve("%%", "Mn212\ne4 /\n");
  // Exactly at the limit: 6 + 6 = 12. Staves 1 to 6 go to the first place, so staff 7 is the first
  // of the second and carries the newinstr mark.
  twelve.job.layout.instrstaves[1] = 6;
  twelve.job.layout.instrstaves[2] = 6;
  EXPECT_FALSE(docomments(twelve.job, twelve.job.line));
  EXPECT_EQ(twelve.job.sel.ncurstaves, 12);
  EXPECT_EQ(twelve.job.sel.staffpart[7], 2);
  EXPECT_TRUE(twelve.job.sel.newinstr[7]);
}

}  // namespace
}  // namespace dovrel
