// The commands for all parts taken out of staff 1's lines: what every part receives, in which
// order, what is left of the line, and the stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "dovrel/body.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using ::testing::HasSubstr;
using testing::Lines;

// The first line of `score` taken as a staff line of staff 1 and run through the extraction,
// with two instruments in the output selection.
struct Staff1 {
  Harness h;
  BodyState body;  // the body loop's state, as the extraction leaves it
  int len = 0;
  bool goes = false;
  int status = -1;

  explicit Staff1(const std::string& score) : h(score) {
    h.job.layout.ninstr = 2;
    h.job.sel.nsel = 2;
    status = h.stops([&] {
      h.job.readline(h.job.line, "a staff line");
      len = trimlen(h.job.line, linewidth);
      goes = allparts(h.job, body, len);
    });
  }
  std::string line() const { return std::string(h.job.line.cols(1, len)); }
  // The line that the next read of the score gives.
  std::string next() {
    Line l;
    if (!h.job.score->read(l)) return "(end of file)";
    return std::string(trimmed(l));
  }
};

struct Row {
  std::string line;
  Lines copied;              // what each part of the selection receives, in order
  std::string goeson;        // the line going on to the X words, trimmed
  bool goes = true;          // false: the line is finished
  std::string endrsym = "";  // set: an R word closes the staff's input
};

class Extraction : public ::testing::TestWithParam<Row> {};

TEST_P(Extraction, CopiesCutsAndGoesOn) {
  const Row& r = GetParam();
  Staff1 s(r.line + "\n");
  ASSERT_EQ(s.status, -1);
  EXPECT_EQ(s.h.part(1), r.copied);
  EXPECT_EQ(s.h.part(2), r.copied);
  EXPECT_TRUE(s.h.part(3).empty());
  EXPECT_EQ(s.goes, r.goes);
  EXPECT_EQ(s.len, trimlen(s.h.job.line, linewidth));
  if (r.goes) {
    EXPECT_EQ(s.line(), r.goeson);
  }
  EXPECT_EQ(s.body.endr, !r.endrsym.empty());
  if (!r.endrsym.empty()) {
    EXPECT_EQ(s.body.endrsym, r.endrsym);
  }
  EXPECT_EQ(s.body.heldlen, 0);
  EXPECT_TRUE(s.h.world.stdoutlines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Staff1Lines, Extraction,
    ::testing::Values(
        Row{"m3/4 K+1 c4 d e f /", {"m3/4", "K+1"}, "  c4 d e f /"},
        Row{"c4 Rl d e /", {"Rl"}, "c4  d e /"},
        Row{"c4 d e f Rr /", {}, "c4 d e f Rr /", true, "Rr"},
        Row{"c4 MS1 d e M f /", {"MS1 d e M"}, "c4  f /"}, Row{"P c4 d /", {}, " c4 d /"},
        Row{"Ib c4 /", {}, " c4 /"},
        // The first free m stands inside rm: the letter is passed over for the line.
        Row{"rm c4 m3/4 /", {}, "rm c4 m3/4 /"},
        // The order of the letters, not of the words.
        Row{"Ab w3 V1 c /", {"V1", "Ab", "w3"}, "   c /"},
        Row{"Ix K2 w3 h4 Az R5 V6 m7 Pq c /",
            {"m7", "V6", "R5", "Az", "h4", "w3", "K2"},
            "         c /"},
        // An MS span ends at the first M after the word that has a blank before it.
        Row{"MS1 dM e M f", {"MS1 dM e M"}, " f"}, Row{"MS M c /", {"MS M"}, " c /"},
        Row{"c4 Mx d /", {}, "c4 Mx d /"},
        // A letter inside a backslash span is no command.
        Row{"c4 \\m3\\ d /", {}, "c4 \\m3\\ d /"},
        // A closing R word ends the extraction: the letters after R stay.
        Row{"m2 c4 Rr / K1", {"m2"}, " c4 Rr / K1", true, "Rr"}, Row{"R /", {}, "R /", true, " R"},
        // I words are taken until none is left; the first I that does not qualify ends it.
        Row{"Ia Ib c /", {}, "  c /"}, Row{"cI Id /", {}, "cI Id /"},
        // A line of commands only is finished.
        Row{"m3/4 K+1", {"m3/4", "K+1"}, "", false}, Row{"Ia", {}, "", false},
        // P commands: quoted text runs to its closing quote; without one, to the first blank.
        Row{"P\"a b\" c4 /", {}, " c4 /"}, Row{"P\"a b c4 /", {}, " b c4 /"},
        Row{"P\"a " + std::string(123, 'b') + "\"", {}, "", false},
        // A P inside a quoted text is no command, and no later P is looked at.
        Row{"\"a P\" P c4 /", {}, "\"a P\" P c4 /"},
        // A word ending in column 127 has its blank in column 128.
        Row{"c4 m" + std::string(123, '3'), {"m" + std::string(123, '3')}, "c4"}));

// An R word with nothing after it on its line looks at the next line.
struct LookAhead {
  std::string score;
  std::string goeson;
  Lines copied;
  std::string endrsym;  // empty: the word does not close the staff's input
  std::string next;     // the line read next
};

class RLookAhead : public ::testing::TestWithParam<LookAhead> {};

TEST_P(RLookAhead, ClosesOnlyOnABlankAndASlash) {
  const LookAhead& r = GetParam();
  Staff1 s(r.score);
  ASSERT_EQ(s.status, -1);
  EXPECT_TRUE(s.goes);
  EXPECT_EQ(s.line(), r.goeson);
  EXPECT_EQ(s.len, static_cast<int>(r.goeson.size()));
  EXPECT_EQ(s.h.part(1), r.copied);
  EXPECT_EQ(s.body.endr, !r.endrsym.empty());
  if (!r.endrsym.empty()) {
    EXPECT_EQ(s.body.endrsym, r.endrsym);
  }
  EXPECT_EQ(s.next(), r.next);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RLookAhead,
    ::testing::Values(
        // The look-ahead line is used up; its "/" goes after the word's blank.
        LookAhead{"c4 d Rr\n /\ng /\n", "c4 d Rr /", {}, "Rr", "g /"},
        // Otherwise it is read again, and the word is copied and cut.
        LookAhead{"c4 d Rr\n/ e\n", "c4 d", {"Rr"}, "", "/ e"},
        LookAhead{"c4 d Rr\n  /\n", "c4 d", {"Rr"}, "", "  /"},
        // A word whose blank is column 128 has no column 129 for the "/".
        LookAhead{std::string(124, 'a') + " Rr\n /\n", std::string(124, 'a'), {"Rr"}, "", " /"}));

TEST(MsSpan, OverTwoLines) {
  Staff1 s("c4 MS1 d e\nf g M a /\nx /\n");
  ASSERT_EQ(s.status, -1);
  EXPECT_EQ(s.h.part(1), (Lines{"MS1 d e", "f g M"}));
  EXPECT_EQ(s.h.part(2), (Lines{"MS1 d e", "f g M"}));
  EXPECT_TRUE(s.goes);
  EXPECT_EQ(s.line(), "c4   a /");
  EXPECT_EQ(s.body.heldlen, 0);
  EXPECT_EQ(s.next(), "x /");
}

TEST(MsSpan, CommentLinesInsideGoWhereTheirRulesSay) {
  Staff1 s("c4 MS1 d e\n% note\n%2 two\nf g M a /\n");
  ASSERT_EQ(s.status, -1);
  EXPECT_EQ(s.h.part(1), (Lines{"MS1 d e", "% note", "f g M"}));
  EXPECT_EQ(s.h.part(2), (Lines{"MS1 d e", "% note", " two", "f g M"}));
  EXPECT_EQ(s.line(), "c4   a /");
}

struct Span {
  std::string score;
  Lines copied;
  std::string goeson;
};

class MsSpans : public ::testing::TestWithParam<Span> {};

TEST_P(MsSpans, CopyTheSpanAndPutTheHeldTextBack) {
  const Span& r = GetParam();
  Staff1 s(r.score);
  ASSERT_EQ(s.status, -1);
  EXPECT_EQ(s.h.part(1), r.copied);
  EXPECT_TRUE(s.goes);
  EXPECT_EQ(s.line(), r.goeson);
  EXPECT_EQ(s.len, static_cast<int>(r.goeson.size()));
  EXPECT_EQ(s.body.heldlen, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MsSpans,
    ::testing::Values(
        // Nothing is held for a span that opens in column 1.
        Span{"MS1 d\ne M f /\n", {"MS1 d", "e M"}, " f /"},
        // The held text comes back even when nothing is left of the closing line.
        Span{"c4 MS1 d\ne M\n", {"MS1 d", "e M"}, "c4"},
        Span{"c4 MS1 d\nM a /\n", {"MS1 d", "M"}, "c4   a /"},
        // Span lines are looked at for the closing M only: a glued M does not close it, a T
        // line is copied, a blank line reaches the parts as one blank.
        Span{"c4 MS1 d\nfM g\nT\n\nh M a /\n", {"MS1 d", "fM g", "T", " ", "h M"}, "c4   a /"},
        // The letters before M are not looked for again in the span's last line; I is.
        Span{"c4 MS1 d\ne M V1 Ib f /\n", {"MS1 d", "e M"}, "c4   V1  f /"}));

TEST(AnLine, NamesThePartFileAndFinishesTheLine) {
  struct Case {
    std::string line;
    int part;
    std::string name;
  };
  for (const Case& c : {Case{"AN2\"Violin\"", 2, "Violin"}, Case{"AN12\"Violin\"", 12, "Violin"},
                        Case{"AN 2\"Viola\" c4 /", 2, "Viola"},
                        // The number may carry a sign.
                        Case{"AN+2\"horn\"", 2, "horn"},
                        // Above the two instruments, within 1 to 12: accepted.
                        Case{"AN5\"Horn\"", 5, "Horn"}}) {
    Staff1 s(c.line + "\n");
    ASSERT_EQ(s.status, -1) << c.line;
    EXPECT_FALSE(s.goes) << c.line;
    EXPECT_EQ(s.h.job.names.partfilelen[c.part], static_cast<int>(c.name.size())) << c.line;
    EXPECT_EQ(s.h.job.names.partfilename[c.part].all(), Line(c.name).all()) << c.line;
    for (int p = 1; p <= maxparts; ++p) EXPECT_TRUE(s.h.part(p).empty()) << c.line;
  }
}

TEST(AnLine, RefusesAPartFieldThatIsNoPartNumber) {
  for (const std::string line :
       {"ANx\"V\"", "ANab\"V\"", "AN  \"V\"", "AN0\"V\"", "AN13\"V\"", "AN-1\"V\"",
        // A sign alone, a sign after the digit, a signed zero.
        "AN+\"V\"", "AN-\"V\"", "AN2+\"V\"", "AN+0\"V\""}) {
    Staff1 s(line + "\n");
    EXPECT_EQ(s.status, 1) << line;
    ASSERT_EQ(s.h.world.stdoutlines.size(), 1u) << line;
    EXPECT_EQ(s.h.world.stderrlines,
              testing::located("t.qsn", 1, s.h.world.stdoutlines[0].substr(1), line));
    for (int p = 1; p <= maxparts; ++p) EXPECT_EQ(s.h.job.names.partfilelen[p], 0) << line;
  }
}

// A part file name of an AN line must lead to the score's folder or a folder below it, and
// be printable.
TEST(AnLine, RefusesANameThatLeadsElsewhereOrIsNotPrintable) {
  const std::string within = "; a part file is written in the score's folder or a folder below it.";
  const std::string control = "); a part file name is printable text.";
  struct Case {
    std::string name;
    std::string message;
  };
  for (const Case& c : {
           Case{"/etc/x",
                " The part file name \"/etc/x\" of an AN line begins with \"/\"" + within},
           Case{"..",
                " The part file name \"..\" of an AN line climbs out of a folder with \"..\"" +
                    within},
           Case{"../x",
                " The part file name \"../x\" of an AN line climbs out of a folder with "
                "\"..\"" +
                    within},
           Case{"a/../../x",
                " The part file name \"a/../../x\" of an AN line climbs out of a "
                "folder with \"..\"" +
                    within},
           Case{"a/..",
                " The part file name \"a/..\" of an AN line climbs out of a folder with "
                "\"..\"" +
                    within},
           Case{std::string("ab\0c", 4),
                " The part file name of an AN line holds a control character (code 0 at "
                "character 3" +
                    control},
           Case{"\x1b[2J",
                " The part file name of an AN line holds a control character (code 27 "
                "at character 1" +
                    control},
           Case{"a\tb",
                " The part file name of an AN line holds a control character (code 9 at "
                "character 2" +
                    control},
           Case{"a\x7f",
                " The part file name of an AN line holds a control character (code 127 "
                "at character 2" +
                    control},
       }) {
    std::string line = "AN2\"" + c.name + "\"";
    Staff1 s(line + "\n");
    EXPECT_EQ(s.status, 1) << line;
    EXPECT_EQ(s.h.world.stdoutlines, Lines{c.message}) << line;
    EXPECT_EQ(s.h.world.stderrlines, testing::located("t.qsn", 1, c.message.substr(1), line))
        << line;
    EXPECT_EQ(s.h.job.names.partfilelen[2], 0) << line;
  }
  // Names that only look like these are names like any other.
  for (const std::string name : {"sub/x", "..x", "x..", "a/.../b", "./x", "a b"}) {
    Staff1 s("AN2\"" + name + "\"\n");
    EXPECT_EQ(s.status, -1) << name;
    EXPECT_EQ(s.h.job.names.partfilename[2].cols(1, s.h.job.names.partfilelen[2]), name);
  }
}

// Two instruments of one staff; the body follows the header.
const std::string duo =
    "2 2\n"
    "4 4 0 6 0.0 0\n"
    "1 1 16 0.0\n"
    "Flute\n"
    "Oboe\n"
    "tt\n"
    "./\n";

TEST(AnLine, GivesThePartItsFileName) {
  testing::Run r(duo + "AN2\"Violin\"\nAN12\"Cello\"\nc /\nd /\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.world.created, (Lines{"song1.qsn", "Violin.qsn"}));
}

struct StopRow {
  std::string line;
  Lines out;
  std::string note = {};  // the note after the location, if any
};

class ErrorStop : public ::testing::TestWithParam<StopRow> {};

TEST_P(ErrorStop, WritesItsLinesAndTheStopCode) {
  const StopRow& r = GetParam();
  Staff1 s(r.line + "\n");
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.h.world.stdoutlines, r.out);
  // The location names the message's first line; the stop code comes last.
  std::string what = (r.out[0] == " " ? r.out[1] : r.out[0]).substr(1);
  Lines err = testing::located("t.qsn", 1, what, r.line);
  if (!r.note.empty()) err.push_back("t.qsn:1: note: " + r.note);
  err.push_back("1");
  EXPECT_EQ(s.h.world.stderrlines, err);
}

const std::string problem = " Problem with \"V,R,m,P,A,h,MS, or w\"";
const std::string sendfiles = " Send files to Dr. Kes at " + std::string(contact);

INSTANTIATE_TEST_SUITE_P(
    Lines, ErrorStop,
    ::testing::Values(
        // A command word that reaches column 128 with no blank after it.
        // The note says which word, at which column, and that the line must be shortened.
        StopRow{"c4 m" + std::string(124, '3'),
                {problem, sendfiles},
                "the command word \"m33333333333...\" at column 4 runs to column 128 with no "
                "blank after it; the line must be shortened so that a blank follows the word "
                "within 128 columns"},
        StopRow{std::string(120, 'b') + " Ibbbbbb",
                {problem, sendfiles},
                "the command word \"Ibbbbbb\" at column 122 runs to column 128 with no blank "
                "after it; the line must be shortened so that a blank follows the word within "
                "128 columns"},
        // The closing quote of a P command followed by a non-blank.
        StopRow{"P\"a b\"c d /",
                {" ", " Error copying P with quotes, idxq2: 6",
                 " P\"a b\"c d /" + std::string(49, ' ')}},
        StopRow{"c4 P\"x y\"z /",
                {" ", " Error copying P with quotes, idxq2: 9",
                 " c4 P\"x y\"z /" + std::string(48, ' ')}},
        StopRow{"c4 AN2\"x\" /",
                {" ", " You entered \"AN...\" somewhere beyond first column; stopping."}},
        StopRow{"AN2\"Violin", {" ", " User-defined part file name must be in quotes"}}));

TEST(EndOfFile, InsideAnMsSpanOrTheLookAheadStops) {
  struct Case {
    std::string score;
    std::string expected;  // what the message says was expected
  };
  for (const Case& c : {Case{"c4 MS1 d\n", "closing M"}, Case{"c4 MS1 d\ne f\n", "closing M"},
                        Case{"c4 MS1 d\n% c\n", "closing M"}, Case{"c4 Rr\n", "after an R command"},
                        // The line after a word whose blank is column 128 is read too.
                        Case{std::string(124, 'a') + " Rr\n", "after an R command"}}) {
    Staff1 s(c.score);
    EXPECT_EQ(s.status, 1) << c.score;
    ASSERT_FALSE(s.h.world.stdoutlines.empty()) << c.score;
    EXPECT_THAT(s.h.world.stdoutlines[0], HasSubstr("t.qsn")) << c.score;
    EXPECT_THAT(s.h.world.stdoutlines[0], HasSubstr(c.expected)) << c.score;
    ASSERT_EQ(s.h.world.stderrlines.size(), 2u) << c.score;
    EXPECT_THAT(s.h.world.stderrlines[0], HasSubstr(c.expected)) << c.score;
  }
}


}  // namespace
}  // namespace dovrel
