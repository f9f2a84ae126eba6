// The body line loop: small whole scores, run through the header and the body, whose scratch
// stores are read line by line after the header's lines; and the X words of staff lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using ::testing::HasSubstr;
using testing::Lines;

// Headers: instruments of one staff each (numbers 1 and 2), and three instruments of 1, 2 and
// 1 staves (staff counts after the marker -3).
const std::string duo = "2 2\n4 4 0 6 0.0 0\n1 1 16 0.0\nFlute\nOboe\ntt\n./\n";
const std::string trio = "3 3\n4 4 0 6 0.0 0\n1 1 16 0.0\nFlute\nOboe\nHorn\nttt\n./\n";
const std::string quartet = "4 -3 1 2 1\n4 4 0 6 0.0 0\n1 1 16 0.0\nFlute\nPiano\nHorn\nttbt\n./\n";

// A whole score run through the header and the body.
struct Body {
  Harness h;
  std::array<size_t, maxparts + 1> start{};
  int status = -1;

  explicit Body(const std::string& score) : h(score) {
    status = h.stops([&] {
      scoreheader(h.job);
      for (int p = 1; p <= maxparts; ++p) start[p] = h.part(p).size();
      bodyloop(h.job);
    });
  }
  // The lines the body gave part p.
  Lines body(int p) const {
    Lines all = h.part(p);
    return Lines(all.begin() + static_cast<long>(start[p]), all.end());
  }
  void expect(const std::vector<Lines>& parts) const {
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(h.world.stdoutlines.empty());
    for (size_t p = 1; p <= parts.size(); ++p)
      EXPECT_EQ(body(static_cast<int>(p)), parts[p - 1]) << "part " << p;
  }
};

TEST(BodyLoop, OneStaffInstrumentsTakeStaffLinesInTurn) {
  Body b(trio +
         "m3/4\n"          // staff 1: commands only, the line is finished
         "c4 d\n"          // no "/": the staff stays
         "e f /\n"         //
         "m3/4 g4 a /\n"   // staff 2: not searched for commands
         "b4 \\a/b\\ c\n"  // the "/" lies in a backslash span
         "d /\n"           //
         "X3\n"            // staff 1: an X word alone, nothing is written
         "K1 X3\n"         // only blanks are left: an empty line
         "e4 /\n"
         "  c /\n");
  b.expect({{"m3/4", "c4 d", "e f /", "K1", "", "e4 /"},
            {"m3/4", "m3/4 g4 a /", "K1", "c /"},
            {"m3/4", "b4 \\a/b\\ c", "d /", "K1"}});
}

TEST(BodyLoop, DoubleSlashKeepsTheStaffForItsSecondVoice) {
  Body b(duo +
         "c4 d //\n"
         "e f /\n"
         "g4 // a /\n"  // "//" and then "/": the staff stays
         "b /\n"
         "\\x//\\ c /\n"  // the "//" lies in a backslash span: the "/" ends the input
         "a /\n");
  b.expect({{"c4 d //", "e f /", "\\x//\\ c /"}, {"g4 // a /", "b /", "a /"}});
}

TEST(BodyLoop, BlankLinesAreDropped) {
  Body b(duo + "\nc /\n      \nd /\n\n");
  b.expect({{"c /"}, {"d /"}});
}

struct Closing {
  std::string body;
  Lines part1, part2;
};

class ClosingR : public ::testing::TestWithParam<Closing> {};

TEST_P(ClosingR, ReachesTheFirstStaffOfTheOtherInstrument) {
  const Closing& c = GetParam();
  Body b(duo + c.body);
  b.expect({c.part1, c.part2});
}

INSTANTIATE_TEST_SUITE_P(
    Scores, ClosingR,
    ::testing::Values(
        Closing{"c4 d e f Rr /\ng4 a b c /\n", {"c4 d e f Rr /"}, {"g4 a b c ", "Rr /"}},
        // The look-ahead line " /" closes the input and is used up.
        Closing{"c4 Rr\n /\ng /\n", {"c4 Rr /"}, {"g ", "Rr /"}},
        // A bare R in column 1; a terminator alone gets no line in front of it.
        Closing{"R /\n/\n", {"R /"}, {" R /"}},
        // A look-ahead line with "/" in column 1: the R word goes to every part.
        Closing{"c4 Rr\n/ x\ng /\n", {"Rr", "c4", "/ x"}, {"Rr", "g /"}},
        // The block is complete at the last staff: the next block has no R command.
        Closing{"c4 Rr /\ng /\nc /\nd /\n", {"c4 Rr /", "c /"}, {"g ", "Rr /", "d /"}},
        // A word ending in "//" closes the first voice of each staff it reaches: the line
        // after it is the second voice of the same staff.
        Closing{"c4 Rr// /\nd /\ng /\na /\ne /\n",
                {"c4 Rr// /", "d /", "e /"},
                {"g ", "// /", "a /"}}));

TEST(BodyLoop, ClosingRWordEndingInDoubleSlashLeavesEachStaffInItsSecondVoice) {
  // Three instruments: the second voice of staff 2 gets no R word of its own, and staff 3
  // still gets one, in front of its first voice's terminator.
  Body b(trio +
         "c4 Rr// /\n"
         "d /\n"
         "g /\n"
         "a /\n"
         "b /\n"
         "c /\n"
         "e /\n");
  b.expect({{"c4 Rr// /", "d /", "e /"}, {"g ", "// /", "a /"}, {"b ", "// /", "c /"}});
}

TEST(BodyLoop, ClosingRGoesToFirstVoicesOfFirstStavesOnly) {
  // Staves 1 | 2 3 | 4: staff 2 opens instrument 2 with two voices, staff 3 is not the first
  // of its instrument, staff 4 opens instrument 3.
  Body b(quartet +
         "c4 Rr //\n"
         "d4 /\n"
         "e4 //\n"
         "e5 /\n"
         "f4 /\n"
         "a4 /\n"
         "b4 /\n"
         "c /\n");
  b.expect(
      {{"c4 Rr //", "d4 /", "b4 /"}, {"e4 ", "Rr //", "e5 /", "f4 /", "c /"}, {"a4 ", "Rr /"}});
}

TEST(BodyLoop, LinesForAllPartsTakeTheLineAfterThem) {
  Body b(duo +
         "T\n"
         "  %Title text   \n"  // taken as read: no comment, leading blanks kept
         "c4 /\n"
         "h+ \n"
         "%not comment\n"
         "d4 /\n"
         "\\\\ some text\n"  // one line only
         "e4 /\n"
         "l- x\n"
         "   indented\n"
         "h3 f /\n"  // h followed by a letter: a staff line
         "T\n"
         "\n"  // a blank line after a T line reaches every part as one blank
         "g /\n");
  b.expect({{"T", "  %Title text", "c4 /", "h+", "%not comment", "\\\\ some text", "e4 /", "l- x",
             "   indented", "T", " ", "g /"},
            {"T", "  %Title text", "h+", "%not comment", "d4 /", "\\\\ some text", "l- x",
             "   indented", "h3 f /", "T", " "}});
}

TEST(BodyLoop, EndOfFileWhereALineIsExpectedStops) {
  for (const std::string body : {"c /\nT\n", "c /\nh \n", "c /\nl+\n", "c /\n%%\n"}) {
    Body b(duo + body);
    EXPECT_EQ(b.status, 1) << body;
    ASSERT_FALSE(b.h.world.stdoutlines.empty()) << body;
    EXPECT_THAT(b.h.world.stdoutlines[0], HasSubstr("t.qsn")) << body;
    // The location of the last line, and no stop code: this is no error stop.
    ASSERT_EQ(b.h.world.stderrlines.size(), 2u) << body;
    EXPECT_THAT(b.h.world.stderrlines[0], HasSubstr("t.qsn:9: error: ")) << body;
    std::string last = body.substr(4, body.find_last_not_of(" \n") - 3);
    EXPECT_EQ(b.h.world.stderrlines[1], "    9 | " + last) << body;
  }
}

TEST(BodyLoop, InstrumentListLineSwitchesTheInstruments) {
  // Parts 3 and 2, in that order: lines for all parts reach them only, staff 1 is part 3's.
  Body b(trio +
         "c1 /\nc2 /\nc3 /\n"
         "%%\n"
         "LMn232\n"
         "T\n"
         "tt\n"
         "m2 d3 /\n"
         "d2 /\n"
         "e3 /\n");
  b.expect(
      {{"c1 /"}, {"c2 /", "T", "tt", "m2", "d2 /"}, {"c3 /", "T", "tt", "m2", " d3 /", "e3 /"}});
}

TEST(BodyLoop, InstrumentListLineKeepsTheStaffInProgress) {
  // Staff 2 is in progress: its line goes to the second listed part, the next to the first.
  Body b(trio + "c1 /\n%%\nLMn232\nx /\ny /\n");
  b.expect({{"c1 /"}, {"x /"}, {"y /"}});
}

TEST(BodyLoop, ScoreEndingInCommentLines) {
  Body b(duo + "c1 /\nc2 /\n% end\n%2 two\n");
  b.expect({{"c1 /", "% end"}, {"c2 /", "% end", " two"}});
}

// What a whole score gives, run through the header and the body: the status, the console,
// and each part's lines with their origins.
struct Outcome {
  int status;
  Lines out, err;
  std::vector<Lines> parts;
  std::vector<std::vector<std::int64_t>> origins;
  bool operator==(const Outcome&) const = default;
};
// fast: plain lines taken the short way, their forms found on three threads whatever the
// processors the test may use.
Outcome runbody(const std::string& score, int nparts, bool fast) {
  Settings settings;
  settings.fastlines = fast;
  settings.threads = 3;
  Harness h(score, settings);
  Outcome r{h.stops([&] {
              scoreheader(h.job);
              bodyloop(h.job);
            }),
            h.world.stdoutlines,
            h.world.stderrlines,
            {},
            {}};
  // Each line's origin as the store gives it (lineof), told by where the score's line ends
  // lie, since a store counts them from the score's beginning for each line asked.
  std::string_view text = h.job.score->text();
  std::vector<const char*> ends;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') ends.push_back(text.data() + i);
  for (int p = 1; p <= nparts; ++p) {
    r.parts.push_back(h.part(p));
    r.origins.emplace_back();
    const Scratch& store = h.job.scratch[p];
    PartLines lines(h.job.leading, store, p);
    PartLines::At c;
    std::string_view line;
    Origin o;
    while (lines.next(c, line, o)) {
      auto before = std::lower_bound(ends.begin(), ends.end(), o.at);
      r.origins.back().push_back(o.at == nullptr ? o.line : 1 + (before - ends.begin()));
    }
    if (p == 1 && store.size() > 0) {  // the two ways of telling agree
      EXPECT_EQ(r.origins.back().back(), lineof(text, store.originat(store.size() - 1)));
    }
  }
  return r;
}
// The score gives the same by the short ways as by the full rules.
void sameasfullrules(const std::string& score, int nparts, const Outcome& full) {
  EXPECT_EQ(runbody(score, nparts, true), full);
}

// Comment lines of every kind among plain staff lines: the parts get the texts and origins
// the full rules give, with the plain lines around them taken the short way.
TEST(BodyLoop, CommentLinesAmongPlainLinesGiveWhatTheFullRulesGive) {
  std::string bang = "%!" + std::string(125, 'a') + "Z";  // Z in column 128
  std::string body = "c4 /\n% all\nd4 /\n%2 two  \n%1\n%2   \n%!\n" + bang +
                     "\n%!Tt  \n%4 above\n%a letter\n% x\\y r\ne4 /\n%%\nskipped /\n"
                     "f4 /\n%3 three\r\ng4 /\n%: colon\n   %1 indented\na4 /\n" +
                     std::string(130, '%') + "\nb4 /\n% last";
  Outcome full = runbody(trio + body, 3, false);
  ASSERT_EQ(full.status, -1);
  EXPECT_THAT(full.parts[1], ::testing::Contains(" two"));
  EXPECT_THAT(full.parts[2], ::testing::Contains(std::string(125, 'a')));
  sameasfullrules(trio + body, 3, full);
}

// Staff lines with X words, whose outcome is worked out when they are found, and the lines
// of the staves a closing R word waits for, which take the short way but for the one it goes
// in front of: the same texts and origins as by the full rules. The Piano's second staff
// begins no instrument, so the word passes it by.
TEST(BodyLoop, XWordsAndAWaitingRWordGiveWhatTheFullRulesGive) {
  std::string body =
      "X2 c4 /\nd4 X3 /\ne4 d4 X3\nf4 /\nX3\ng4 X3P a /\n"  // X words, a P mark
      // X words in and after backslash spans
      "c4 \\a\\ X3 d /\nc4 \\X3\\ d /\ne4 X2 \\D\"rit.\" x\\ f /\nc4 X2 d /\r\n"
      "% bar\n"
      "c4 Rr /\nd4 e4 /\nf4 /\ng4 X2 a4 /\n"  // the R word: in front of staves 2 and 4
      "c4 R2 /\na4 //\nb4 /\nX2 f4 /\nX3 g4 //\na4 /\n"  // first voices ending in "//"
      "d4 Rr\n /\nX1 c4 /\nd4 /\nX1\ne4 /\n"  // closed on the next line; a lone X word waits
      "c4 /\nX2 d4 \\a\\ /\ne4 /\nf4 /\n";
  Outcome full = runbody(quartet + body, 3, false);
  ASSERT_EQ(full.status, -1);
  for (int p : {1, 2}) {
    EXPECT_THAT(full.parts[p], ::testing::Contains("Rr /"));
    EXPECT_THAT(full.parts[p], ::testing::Contains("R2 //"));
  }
  EXPECT_THAT(full.parts[2], ::testing::Contains("g4 X3 a /"));  // a P mark keeps its word
  sameasfullrules(quartet + body, 3, full);

  // With the Piano last, its second staff ends the wait, on the short way too: the next
  // system's staves get no R word.
  const std::string duet = "3 -2 1 2\n4 4 0 6 0.0 0\n1 1 16 0.0\nFlute\nPiano\nttb\n./\n";
  for (std::string second : {"e4 /", "X2 e4 /"}) {
    SCOPED_TRACE(second);
    std::string score = duet + "c4 Rr /\nd4 /\n" + second + "\nc4 /\nd4 /\ne4 /\n";
    Outcome last = runbody(score, 2, false);
    ASSERT_EQ(last.status, -1);
    EXPECT_EQ(std::count(last.parts[1].begin(), last.parts[1].end(), "Rr /"), 1);
    sameasfullrules(score, 2, last);
  }
}

// A long score with X words and closing R words at every place among plain lines: the texts
// and origins the full rules give.
TEST(BodyLoop, ManyLinesWithXWordsAndRWordsGiveWhatTheFullRulesGive) {
  const std::vector<std::string> lines = {
      "c4 d4 /", "X2 c4 /", "d4 X3 /", "e4 d4 X3", "X3", "g4 X3P a /", "c4 \\a\\ X3 d /",
      "e4 X2 \\D\"rit.\" x\\ f /", "c4 X2 d /\r", "% bar", "c4 Rr /", "a4 //", "b4 /",
      "X3 g4 //", "c4 \\X3\\ d /", "f4 r2 /", "m24 c4 /", "c4 R2 /", "X1 X2 d /"};
  std::string body;
  unsigned seed = 5;
  while (body.size() < 200000) {
    seed = seed * 1103515245u + 12345u;
    body += lines[(seed >> 16) % lines.size()] + "\n";
  }
  Outcome full = runbody(quartet + body, 3, false);
  ASSERT_EQ(full.status, -1);
  sameasfullrules(quartet + body, 3, full);
}

// A body of several windows of the lines' forms (2 MB each): the lines at a window's end, a
// comment line read past it, a step back after an R word at its edge and CR LF line ends all
// give the texts and origins the full rules give.
TEST(BodyLoop, ManyWindowsOfFormsGiveWhatTheFullRulesGive) {
  const std::vector<std::string> lines = {
      "c4 d4 /", "d4 e4 f4 g4 a4 b4 c4 d4 e4 f4 g4 a4 b4 c4 d4 e4 f4 g4 a4 b4 c4 d4 /",
      "X2 c4 /", "% bar", "%2 two", "c4 Rr", " /", "a4 //", "b4 /\r", "c4 \\a/b\\ d /",
      "m3/4/", "T", "title", "", "   e4 /"};
  std::string body;
  unsigned seed = 9;
  while (body.size() < (size_t{5} << 20)) {
    seed = seed * 1103515245u + 12345u;
    body += lines[(seed >> 16) % lines.size()] + "\n";
  }
  Outcome full = runbody(quartet + body, 3, false);
  ASSERT_EQ(full.status, -1);
  sameasfullrules(quartet + body, 3, full);
}

// A D text left open on a staff line with X words stops the run, the same way whichever way
// the line is taken.
TEST(BodyLoop, AnOpenDTextOnALineWithXWordsStopsTheRunAsTheFullRulesDo) {
  for (std::string line : {"c4 \\D\"open X3 /", "X2 c4 \\a\\ D\"x \\b /"}) {
    SCOPED_TRACE(line);
    std::string score = duo + "c4 /\n" + line + "\nd4 /\n";
    Outcome full = runbody(score, 2, false);
    EXPECT_EQ(full.status, 1);
    EXPECT_THAT(full.out, ::testing::Contains(HasSubstr("wierd")));
    sameasfullrules(score, 2, full);
  }
}

struct XRow {
  std::string line;
  std::string written;  // the line as it goes on, trimmed
  bool goes = true;     // false: the line is finished, nothing is written
};

class XWords : public ::testing::TestWithParam<XRow> {};

TEST_P(XWords, AreRemovedUnlessTheyCarryAMark) {
  const XRow& r = GetParam();
  Harness h;
  h.job.line.assign(r.line);
  int len = trimlen(h.job.line, linewidth);
  EXPECT_EQ(xwords(h.job, len), r.goes);
  EXPECT_EQ(len, trimlen(h.job.line, linewidth));
  if (r.goes) {
    EXPECT_EQ(std::string(h.job.line.cols(1, len)), r.written);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StaffLines, XWords,
    ::testing::Values(XRow{"c4 X3 d4", "c4 d4"}, XRow{"c4 X3P d4", "c4 X3 d4"},
                      XRow{"c4 X3S d4", "c4 X3S d4"}, XRow{"c4 X3: d4", "c4 X3: d4"},
                      XRow{"c4 X3B d4", "c4 X3B d4"}, XRow{"X3", "", false},
                      XRow{"cX3 d4", "cX3 d4"},
                      // The word takes its blank with it.
                      XRow{"X3 c4 /", "c4 /"}, XRow{"c4 X1 X2 d /", "c4 d /"},
                      XRow{"c4 X d", "c4 d"}, XRow{"c4 X3", "c4"},
                      // A P after the word's blank is not the word's.
                      XRow{"c4 X3 P", "c4 P"}, XRow{"c4 X3PS d", "c4 X3S d"},
                      XRow{"c4 \\X3\\ d", "c4 \\X3\\ d"}, XRow{"c4 \\a\\ X3 d", "c4 \\a\\ d"},
                      // Only blanks left, the word not in column 1: an empty line goes on.
                      XRow{" X3", ""},
                      // A word with no blank after it runs to column 128.
                      XRow{"c4 X" + std::string(124, '3'), "c4"},
                      XRow{"X" + std::string(127, '3'), "", false}));

}  // namespace
}  // namespace dovrel
