// The score header: the shape of the score in the job state, and in every part's scratch
// store exactly the lines of that part's own header.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "dovrel/driver.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using testing::Lines;

// Numbers 3 to 12 of every score below, and the twelve number lines a part gets for them.
const std::string tail = "4 4 0 6 0 0 1 2 16 0";
// Entry k answers header number k + 1. Numbers 3 to 8 come through as tail has them, but others
// are rewritten for a part: number 1 becomes -999, the 1 of number 9 becomes -998, the 16 of
// number 11 becomes 20 and the 0 of number 12 becomes .05. Number 2 is 1, for a part is a single
// instrument.
const Lines nums = {"-999", "1", "4", "4", "0", "6", "0", "0", "-998", "2", "20", ".05"};
// A part above the number of instruments only gets the lines of numbers 1 and 2.
const Lines top = {"-999", "1"};

Lines cat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The expected layout, counted from 0 here while the job's arrays are counted from 1, so check()
// shifts each index by one.
struct Shape {
  // The counts stay as the score states them even when there are too few staves: "2 -2 2 2"
  // expects {2, 2} with two staves in all.
  std::vector<int> instrstaves;  // by instrument, 1 to ninstr
  // Its length is also the nstaves that check() expects. Staves left over after the last count go
  // to the last instrument: "4 -2 1 1" gives {1, 2, 2, 2}.
  std::vector<int> staffpart;    // by staff, 1 to nstaves
  // True on the staff right after an instrument's last one, and so not on staff 1. With the counts
  // 1 1 on four staves, staff 3 is marked too, although its instrument is still 2.
  std::vector<bool> newinstr;    // by staff
};

// One header that must be read to its end. The number of instruments is not stated apart: it is
// the length of parts, so a missing entry changes what the case expects.
struct Case {
  const char* what;
  std::string score;         // the header; "c4 /" follows it as the first body line
  std::vector<Lines> parts;  // parts 1 to ninstr
  Lines others;              // every part above ninstr
  Shape shape;
};

void check(const Case& c) {
  SCOPED_TRACE(c.what);
  Harness h(c.score + "c4 /\n");
  // A result of -1 means scoreheader() came back without a stop. The ASSERT leaves check() only,
  // so the loop of the calling test still goes on to its next case.
  ASSERT_EQ(h.stops([&] { scoreheader(h.job); }), -1)
      << ::testing::PrintToString(h.world.stdoutlines);
  int ninstr = static_cast<int>(c.parts.size());
  // All twelve stores are compared whatever ninstr is, which catches a line sent to a part that
  // has no instrument.
  for (int p = 1; p <= 12; ++p)
    EXPECT_EQ(h.part(p), p <= ninstr ? c.parts[p - 1] : c.others) << "part " << p;

  Job& j = h.job;
  EXPECT_EQ(j.layout.ninstr, ninstr);
  EXPECT_EQ(j.sel.nsel, ninstr);
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(j.sel.selpart[k], k);
  for (int i = 1; i <= ninstr; ++i)
    EXPECT_EQ(j.layout.instrstaves[i], c.shape.instrstaves[i - 1]) << "instrument " << i;
  int nstaves = static_cast<int>(c.shape.staffpart.size());
  EXPECT_EQ(j.sel.ncurstaves, nstaves);
  for (int s = 1; s <= nstaves; ++s) {
    EXPECT_EQ(j.sel.staffpart[s], c.shape.staffpart[s - 1]) << "staff " << s;
    EXPECT_EQ(j.sel.newinstr[s], c.shape.newinstr[s - 1]) << "staff " << s;
  }
  // Staves past nstaves must hold 0 and false: a header that wrote beyond its last staff shows
  // here.
  for (int s = nstaves + 1; s <= 12; ++s) {
    EXPECT_EQ(j.sel.staffpart[s], 0) << "staff " << s;
    EXPECT_FALSE(j.sel.newinstr[s]) << "staff " << s;
  }
  EXPECT_EQ(j.layout.nsyst, 2);
  EXPECT_FALSE(j.inheader);
  EXPECT_FALSE(j.scoreonly);
  EXPECT_EQ(h.world.stdoutlines, Lines{});
  // The body starts right after the closing header line.
  Line next;
  // A header that took a line too many meets the end of the score here, as "c4 /" is the only body
  // line; one that took a line too few still has a header line to give.
  ASSERT_TRUE(j.readmaybe(next));
  EXPECT_TRUE(next.begins("c4 /"));
}

// The second number has three forms. A positive one counts the instruments and gives the first one
// every spare staff: "12 2" makes 12 - 2 + 1 = 11 staves and 1. A negative one announces that many
// staff counts, which may stand on the next line, and 0 announces one count for a single
// instrument. Each part then takes its slice of the staff-letter line, "abcd" split as ab, c and d
// for "4 3", with blanks where the letters run out.
TEST(Header, InstrumentsAndStaves) {
  const Case cases[] = {
      {"3 3 with xyy",
       "3 3 " + tail + "\nFlute\nOboe\nHorn\nxyy\n./\n",
       {cat({nums, {" ", "x", "./", "Ti", "Flute"}}), cat({nums, {" ", "y", "./", "Ti", "Oboe"}}),
        cat({nums, {" ", "y", "./", "Ti", "Horn"}})},
       top,
       {{1, 1, 1}, {1, 2, 3}, {false, true, true}}},
      {"4 3: the first instrument has two staves",
       "4 3 " + tail + "\nPiano\nOboe\nHorn\nabcd\n./\n",
       {cat({nums, {" ", "ab", "./", "Ti", "Piano"}}), cat({nums, {" ", "c", "./", "Ti", "Oboe"}}),
        cat({nums, {" ", "d", "./", "Ti", "Horn"}})},
       top,
       {{2, 1, 1}, {1, 1, 2, 3}, {false, false, true, true}}},
      {"4 -2 3 1: staff counts on a line of their own",
       "4 -2\n3 1\n" + tail + "\nOrgan\nHorn\nabcd\n./\n",
       {cat({nums, {" ", "abc", "./", "Ti", "Organ"}}),
        cat({nums, {" ", "d", "./", "Ti", "Horn"}})},
       top,
       {{3, 1}, {1, 1, 1, 2}, {false, false, false, true}}},
      {"2 0 2: one instrument of two staves",
       "2 0 2 " + tail + "\nPiano\nab\n./\n",
       {cat({nums, {" ", "ab", "./", "Ti", "Piano"}})},
       top,
       {{2}, {1, 1}, {false, false}}},
      {"staff counts adding up to less than nstaves",
       "4 -2 1 1 " + tail + "\nA\nB\nabcd\n./\n",
       {cat({nums, {" ", "a", "./", "Ti", "A"}}), cat({nums, {" ", "b", "./", "Ti", "B"}})},
       top,
       {{1, 1}, {1, 2, 2, 2}, {false, true, true, false}}},
      {"staff counts adding up to more than nstaves",
       "2 -2 2 2 " + tail + "\nA\nB\nab\n./\n",
       {cat({nums, {" ", "ab", "./", "Ti", "A"}}), cat({nums, {" ", "  ", "./", "Ti", "B"}})},
       top,
       {{2, 2}, {1, 1}, {false, false}}},
      {"a staff-letter line shorter than nstaves",
       "3 3 " + tail + "\nA\nB\nC\nxy\n./\n",
       {cat({nums, {" ", "x", "./", "Ti", "A"}}), cat({nums, {" ", "y", "./", "Ti", "B"}}),
        cat({nums, {" ", " ", "./", "Ti", "C"}})},
       top,
       {{1, 1, 1}, {1, 2, 3}, {false, true, true}}},
      {"12 2: an instrument of 11 staves",
       "12 2 " + tail + "\nA\nB\nabcdefghijkl\n./\n",
       {cat({nums, {" ", "abcdefghijk", "./", "Ti", "A"}}),
        cat({nums, {" ", "l", "./", "Ti", "B"}})},
       top,
       {{11, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
        {false, false, false, false, false, false, false, false, false, false, false, true}}},
      {"12 -2 10 2: an instrument of 10 staves",
       "12 -2 10 2 " + tail + "\nA\nB\nabcdefghijkl\n./\n",
       {cat({nums, {" ", "abcdefghij", "./", "Ti", "A"}}),
        cat({nums, {" ", "kl", "./", "Ti", "B"}})},
       top,
       {{10, 2},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2},
        {false, false, false, false, false, false, false, false, false, false, true, false}}},
      {"12 1: one instrument of 12 staves",
       "12 1 " + tail + "\nA\nabcdefghijkl\n./\n",
       {cat({nums, {" ", "abcdefghijkl", "./", "Ti", "A"}})},
       top,
       {{12}, std::vector<int>(12, 1), std::vector<bool>(12, false)}},
  };
  for (const Case& c : cases) check(c);
}

// The same text means different things by its place. "%2Viola" right after the numbers gives part
// 2 alone the line "Viola"; where instrument 2's name is due, it is that name; where instrument
// 1's name is due and the comment lines after the numbers are done, it is a comment copied whole
// to both parts. "%%" hides the line after it from the parts, so a name is then read from the line
// below that.
TEST(Header, NamesAndCommentLines) {
  // Only columns 1 to 79 count as the name, and blanks at the end of those are dropped: of name1
  // the 75 letters remain, since x stands in column 80, and of name2 the 78 letters and the c in
  // column 79.
  const std::string name1 = std::string(75, 'a') + "    xyz";  // blank in columns 76 to 79
  const std::string name2 = std::string(78, 'b') + "cdef";
  const Shape two = {{1, 1}, {1, 2}, {false, true}};
  // The first name decides for all parts whether names are written: if it is blank or begins with
  // a blank, no part gets a "Ti" line, though Oboe is named. A blank second name still gives part
  // 2 its "Ti", followed by an empty line.
  const Case cases[] = {
      {"%2Viola where instrument 2's name is read",
       "2 2 " + tail + "\nFlute\n%2Viola\nxy\n./\n",
       {cat({nums, {" ", "x", "./", "Ti", "Flute"}}), cat({nums, {" ", "y", "./", "Ti", "Viola"}})},
       top,
       two},
      {"%2Viola where instrument 1's name is read",
       "2 2 " + tail + "\n%%\nPiano\n%2Viola\nFlute\nOboe\nxy\n./\n",
       {cat({nums, {"%2Viola", " ", "x", "./", "Ti", "Flute"}}),
        cat({nums, {"%2Viola", " ", "y", "./", "Ti", "Oboe"}})},
       top,
       two},
      {"comment lines right after the numbers are handled once",
       "2 2 " + tail + "\n%2Viola\n% note\nFlute\nOboe\nxy\n./\n",
       {cat({nums, {"% note", " ", "x", "./", "Ti", "Flute"}}),
        cat({nums, {"Viola", "% note", " ", "y", "./", "Ti", "Oboe"}})},
       top,
       two},
      {"%%, Piano, Violin for instrument 1",
       "2 2 " + tail + "\n%%\nPiano\nViolin\nOboe\nxy\n./\n",
       {cat({nums, {" ", "x", "./", "Ti", "Violin"}}), cat({nums, {" ", "y", "./", "Ti", "Oboe"}})},
       top,
       two},
      {"%%, Piano, Violin for instrument 2",
       "2 2 " + tail + "\nFlute\n%%\nPiano\nViolin\nxy\n./\n",
       {cat({nums, {" ", "x", "./", "Ti", "Flute"}}),
        cat({nums, {" ", "y", "./", "Ti", "Violin"}})},
       top,
       two},
      {"a blank first name",
       "2 2 " + tail + "\n\nOboe\nxy\n./\n",
       {cat({nums, {" ", "x", "./"}}), cat({nums, {" ", "y", "./"}})},
       top,
       two},
      {"a first name beginning with a blank",
       "2 2 " + tail + "\n  Flute\nOboe\nxy\n./\n",
       {cat({nums, {" ", "x", "./"}}), cat({nums, {" ", "y", "./"}})},
       top,
       two},
      {"a blank second name",
       "2 2 " + tail + "\nFlute\n\nxy\n./\n",
       {cat({nums, {" ", "x", "./", "Ti", "Flute"}}), cat({nums, {" ", "y", "./", "Ti", ""}})},
       top,
       two},
      {"comment lines between the staff-letter line and the closing line",
       "2 2 " + tail + "\nFlute\nOboe\nxy\n%1 note\n%% x\n% any\n./\n",
       {cat({nums, {" ", "x", "%1 note", "%% x", "% any", "./", "Ti", "Flute"}}),
        cat({nums, {" ", "y", "%1 note", "%% x", "% any", "./", "Ti", "Oboe"}})},
       top,
       two},
      {"names longer than 79 columns",
       "2 2 " + tail + "\n" + name1 + "\n" + name2 + "\nxy\n./\n",
       {cat({nums, {" ", "x", "./", "Ti", std::string(75, 'a')}}),
        cat({nums, {" ", "y", "./", "Ti", std::string(78, 'b') + "c"}})},
       top,
       two},
      {"%% before the staff-letter line: part-specific lines give the parts theirs",
       "3 3 " + tail + "\nA\nB\nC\n%%\nxyy\n%1x\n%3z\n./\n",
       {cat({nums, {" ", "x", "./", "Ti", "A"}}), cat({nums, {" ", "./", "Ti", "B"}}),
        cat({nums, {" ", "z", "./", "Ti", "C"}})},
       top,
       {{1, 1, 1}, {1, 2, 3}, {false, true, true}}},
      {"%% before the staff-letter line and nothing for the parts",
       "2 2 " + tail + "\nA\nB\n%%\nxy\n./\n",
       {cat({nums, {" ", "./", "Ti", "A"}}), cat({nums, {" ", "./", "Ti", "B"}})},
       top,
       two},
      {"a leading block and comment lines before the numbers",
       "% top\n---\nTitle page\n%1 in block\n  indented\n---\n%2 two\n2 2 " + tail +
           "\nA\nB\nxy\n./\n",
       {cat({{"% top", "---", "Title page", "%1 in block", "  indented", "---"},
             nums,
             {" ", "x", "./", "Ti", "A"}}),
        cat({{"% top", "---", "Title page", "%1 in block", "  indented", "---", " two"},
             nums,
             {" ", "y", "./", "Ti", "B"}})},
       cat({{"% top", "---", "Title page", "%1 in block", "  indented", "---"}, top}),
       two},
      {"a comment line before number 2 reaches all twelve parts, one after it the instruments",
       "2\n% one\n2\n% two\n" + tail + "\nA\nB\nxy\n./\n",
       {cat({{"-999", "% one", "1", "% two"},
             Lines(nums.begin() + 2, nums.end()),
             {" ", "x", "./", "Ti", "A"}}),
        cat({{"-999", "% one", "1", "% two"},
             Lines(nums.begin() + 2, nums.end()),
             {" ", "y", "./", "Ti", "B"}})},
       {"-999", "% one", "1"},
       two},
  };
  for (const Case& c : cases) check(c);
}

// The three markers are the characters after "9" in ASCII, so a marker is '0' plus the part number
// even above 9: '0' + 10 is ":".
TEST(Header, TwelveInstrumentsAndTheirNameMarkers) {
  // Parts 10 to 12 are marked ":", ";" and "<" in the name lines; "%b" is a comment there.
  std::string score = "12 12 " + tail + "\n";
  for (int i = 1; i <= 9; ++i) score += "N" + std::to_string(i) + "\n";
  score += "%:Ten\n%bx\nN11\n%<Twelve\nabcdefghijkl\n./\n";
  const std::string names[] = {"",   "N1", "N2", "N3",  "N4",  "N5",    "N6",
                               "N7", "N8", "N9", "Ten", "N11", "Twelve"};
  Case c{"twelve instruments", score, {}, {}, {}};
  for (int p = 1; p <= 12; ++p) {
    // A part's " " line is written when its name is read, while a comment goes to all parts at
    // once. The comment comes after ten names, so parts 1 to 10 have their " " before it and parts
    // 11 and 12 after it.
    Lines before = p <= 10 ? Lines{" ", "%bx"} : Lines{"%bx", " "};
    c.parts.push_back(cat(
        {nums, before, {std::string(1, static_cast<char>('a' + p - 1)), "./", "Ti", names[p]}}));
    c.shape.instrstaves.push_back(1);
    c.shape.staffpart.push_back(p);
    c.shape.newinstr.push_back(p > 1);
  }
  check(c);
}

// How a stopped header ends: status 1, nothing on the standard error stream, and these lines.
struct Stopped {
  int status;
  Lines out, err;
};
// Unlike check(), this adds no body line: the score ends exactly where the caller ends it, which
// the tests of early refusals and of a missing end depend on. A header that does not stop gives
// the status -1.
Stopped stopheader(const std::string& score) {
  Harness h(score);
  int s = h.stops([&] { scoreheader(h.job); });
  return {s, h.world.stdoutlines, h.world.stderrlines};
}

TEST(Header, NpagesZeroStops) {
  const Lines message = {" You entered npages=0, which means nsyst is not the total number",
                         " of systems.  Dovrel has to know the total number of systems.",
                         " Please set npages and nsyst to their real values."};
  struct Case {
    const char* what;
    std::string score;
    int lineno;  // the line the location shows
    std::string text;
  } cases[] = {
      {"npages 0", "1 1 4 4 0 6 0 0 0 2 16 0\nA\nx\n./\n",
       1, "1 1 4 4 0 6 0 0 0 2 16 0"},
      {"npages -1", "1 1 4 4 0 6 0 0\n-1\n2 16 0\nA\nx\n./\n", 2, "-1"},
      {"npages 0.5", "1 1 4 4 0 6 0 0 0.5 2\n16 0\nA\nx\n./\n",
       1, "1 1 4 4 0 6 0 0 0.5 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stopped s = stopheader(c.score);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out, message);
    Lines err = testing::located("t.qsn", c.lineno, message[0].substr(1), c.text);
    err.push_back("t.qsn:" + std::to_string(c.lineno) +
                  ": note: dovrel was reading header number 9 (npages) from this line");
    EXPECT_EQ(s.err, err);
  }
  // -2 is a whole -1: not 0, the header goes on.
  Harness h("1 1 4 4 0 6 0 0 -2 2 16 0\nA\nx\n./\n");
  EXPECT_EQ(h.stops([&] { scoreheader(h.job); }), -1);
}

// The sum of the staff counts is held to 12 while they are read, not to nstaves: with "12 -2", 6
// and 7, the 7 is refused because 6 + 7 = 13, and the location is its line. A sum above nstaves
// alone, as in "2 -2 2 2", is accepted.
TEST(Header, LimitsAreRefusedAsSoonAsTheirNumbersAreRead) {
  // Each score ends right after the number that breaks a limit, so that a later check would
  // meet the end of the file instead.
  struct Case {
    const char* what;
    std::string score;
    int lineno;  // the line the location shows
    std::string text;
    std::string reading;  // the note: which number was being read
  } cases[] = {
      {"no staves", "0 1\n", 1, "0 1", "header number 1 (the number of staves)"},
      {"-1 staves", "-1 1\n", 1, "-1 1", "header number 1 (the number of staves)"},
      {"13 staves", "13\n", 1, "13", "header number 1 (the number of staves)"},
      {"13 instruments", "12 13\n", 1, "12 13", "header number 2 (the instrument count)"},
      {"more instruments than staves", "3 4\n", 1, "3 4",
       "header number 2 (the instrument count)"},
      {"13 instruments in the staff-count form", "12 -13\n", 1, "12 -13",
       "header number 2 (the instrument count)"},
      {"a staff count of 0", "3 -2 0\n", 1, "3 -2 0",
       "the staff count of instrument 1 from this line; number 2 asks for 2 staff counts "
       "before number 3"},
      {"a staff count of -1", "3 -2 2 -1\n", 1, "3 -2 2 -1",
       "the staff count of instrument 2 from this line; number 2 asks for 2 staff counts "
       "before number 3"},
      {"13 staves in all", "12 -2\n6\n7\n", 3, "7",
       "the staff count of instrument 2 from this line; number 2 asks for 2 staff counts "
       "before number 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stopped s = stopheader(c.score);
    EXPECT_EQ(s.status, 1);
    // This must be an ASSERT, because the lines below index out[0].
    ASSERT_EQ(s.out.size(), 1u) << ::testing::PrintToString(s.out);
    // "ends where" is the wording for a score that ran out, which a check made too late would give
    // instead.
    EXPECT_EQ(s.out[0].find("ends where"), std::string::npos) << s.out[0];
    Lines err = testing::located("t.qsn", c.lineno, s.out[0].substr(1), c.text);
    std::string reading = "dovrel was reading " + c.reading;
    // The staff count entries already have "from this line" in the middle of their text.
    if (c.reading.find("staff count") == std::string::npos) reading += " from this line";
    err.push_back("t.qsn:" + std::to_string(c.lineno) + ": note: " + reading);
    EXPECT_EQ(s.err, err);
  }
}

TEST(Header, TheEndOfTheScoreInsideTheHeader) {
  const std::string numbers = "1 1 " + tail + "\n";
  struct Case {
    const char* what;
    std::string score;
    int lineno;  // the line the location shows
    std::string text;
    // Empty unless a case gives notes. A block opened on the very last line has none, because the
    // location already shows its opening line.
    Lines notes = {};  // the notes after the location
  } cases[] = {
      {"an empty score", "", 0, ""},
      {"an open leading block", "---\nTitle\n", 2, "Title",
       {"t.qsn:1: note: the leading block opens here; a line beginning with \"---\" must "
        "close it",
        "    1 | ---"}},
      {"a leading block opened on the last line", "---\n", 1, "---"},
      {"nothing after the leading block", "---\n---\n", 2, "---"},
      {"too few numbers", "1 1 4 4\n% c\n", 2, "% c",
       {"t.qsn:2: note: dovrel was reading header number 5 (a number dovrel copies) from this "
        "line"}},
      {"no name line", numbers, 1, numbers.substr(0, numbers.size() - 1)},
      {"a score-only line at the end", numbers + "%%\n", 2, "%%"},
      {"a second name missing", "2 2 " + tail + "\nA\n", 2, "A"},
      {"no staff-letter line", numbers + "A\n", 2, "A"},
      {"no closing line", numbers + "A\nx\n", 3, "x"},
      {"no closing line after comment lines", numbers + "A\nx\n% c\n", 4, "% c"},
      {"no closing line after a score-only staff-letter line", numbers + "A\n%%\nx\n",
       4, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stopped s = stopheader(c.score);
    EXPECT_EQ(s.status, 1);
    ASSERT_EQ(s.out.size(), 1u) << ::testing::PrintToString(s.out);
    EXPECT_EQ(s.out[0].rfind(" The score file t.qsn ends where ", 0), 0u) << s.out[0];
    Lines err = testing::located("t.qsn", c.lineno, s.out[0].substr(1), c.text);
    err.insert(err.end(), c.notes.begin(), c.notes.end());
    EXPECT_EQ(s.err, err);
  }
}

}  // namespace
}  // namespace dovrel
