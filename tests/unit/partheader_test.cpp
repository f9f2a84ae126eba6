// A part's header numbers, read back from its scratch store and written for the part: the two
// formats, the placeholders, the instrument count with its staff counts, and the meter.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "dovrel/finish.h"
#include "dovrel/reading.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using testing::Lines;

TEST(Fmtint, RightAlignedInFiveColumnsOrWhole) {
  struct Row {
    long long v;
    std::string s;
  } rows[] = {{0, "    0"},     {1, "    1"},     {20, "   20"},      {-3, "   -3"},
              {99999, "99999"}, {-9999, "-9999"}, {100000, "100000"}, {-12345, "-12345"}};
  for (const Row& r : rows) EXPECT_EQ(fmtint(r.v), r.s) << r.v;
}

TEST(Fmtdec, TwoPlacesRightAlignedInFiveColumnsOrWhole) {
  struct Row {
    float v;
    std::string s;
  } rows[] = {
      {0.05f, " 0.05"},   {0.0f, " 0.00"},      {1.5f, " 1.50"},    {2.5f, " 2.50"},
      {0.125f, " 0.13"},  {0.375f, " 0.38"},    {-0.125f, "-0.13"}, {-1.5f, "-1.50"},
      {0.995f, " 1.00"},  {99.99f, "99.99"},    {-0.004f, " 0.00"}, {100.0f, "100.00"},
      {-10.5f, "-10.50"}, {1234.5f, "1234.50"},
  };
  for (const Row& r : rows) EXPECT_EQ(fmtdec(r.v), r.s) << r.v;
}

// The scratch header of a score of one staff per instrument, as the score header writes it.
const Lines standard = {"-999", "1", "4", "4", "0", "6", "0.0", "0", "-998", "13", "20", ".05"};

// Part 1's store holding `store`, its header rewritten as in the part pass.
struct Header {
  Harness h;
  int meternum = -1, meterden = -1;
  int status = 0;

  Header(const Lines& store, int staves, int nsyst) {
    h.job.layout.ninstr = 1;
    h.job.layout.instrstaves[1] = staves;
    h.job.layout.nsyst = nsyst;
    for (const std::string& l : store) h.job.scratch[1].append(l, 0);
    auto part = h.finishing(1, "t1.qsn");
    Part& in = *part;
    Line& hold = in.hold;
    status = h.stops([&] {
      PartFile out(in, "t1.qsn");
      in.read(hold);
      writepartheader(in, out, meternum, meterden);
      out.close();
      // Nothing after the line of the last number is read.
      if (in.read(hold)) after = trimmed(hold);
    });
  }
  Lines file() {
    Lines out;
    std::istringstream s(h.written("t1.qsn"));
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
  }
  std::string after;
};

Lines with(Lines l, int item, const std::string& v) {
  l[static_cast<size_t>(item - 1)] = v;
  return l;
}

TEST(Writepartheader, TheStandardHeaderOfAPart) {
  Header one(standard, 1, 13);
  EXPECT_EQ(one.status, -1);
  EXPECT_EQ(one.file(), (Lines{"    1", "    1", "    4", "    4", "    0", "    6", " 0.00",
                               "    0", "    2", "   13", "   20", " 0.05"}));
  EXPECT_EQ(one.meternum, 4);
  EXPECT_EQ(one.meterden, 4);
  EXPECT_TRUE(one.h.world.stdoutlines.empty());

  // A part of a two-staff instrument gets its own staff count for "-999".
  Header two(standard, 2, 13);
  EXPECT_EQ(two.file()[0], "    2");
}

TEST(Writepartheader, OnePageForEveryTwelveSystems) {
  struct Row {
    int nsyst, pages;
  } rows[] = {{0, 1}, {1, 1}, {12, 1}, {13, 2}, {24, 2}, {25, 3}, {144, 12}, {145, 13}};
  for (const Row& r : rows) {
    Header hd(standard, 1, r.nsyst);
    ASSERT_EQ(hd.file().size(), 12u) << r.nsyst;
    EXPECT_EQ(hd.file()[8], fmtint(r.pages)) << "nsyst " << r.nsyst;
    // Item 10 is written as the store holds it, not from nsyst.
    EXPECT_EQ(hd.file()[9], "   13") << "nsyst " << r.nsyst;
  }
}

TEST(Writepartheader, EachItemInItsFormat) {
  // Three staves and 13 systems: the staff placeholder gives 3, the page placeholder 2.
  struct Row {
    int item;
    std::string value, line;
  } rows[] = {
      // Placeholders: any negative item but 5 and 8; 999 (after adding 0.1 and truncating)
      // is the staff count, anything else the page count.
      {1, "-999", "    3"},
      {6, "-2", "    2"},
      {6, "-999", "    3"},
      {6, "-999.5", "    3"},
      {6, "-998.95", "    3"},
      {6, "-1000", "    2"},
      {6, "-0.5", "    2"},
      {3, "-998", "    2"},
      {9, "-998", "    2"},
      {10, "-1", "    2"},
      {11, "-999", "    3"},
      {7, "-999", "    3"},
      {12, "-0.5", "    2"},
      // Items 5 and 8 may be negative: rounded, halves away from zero.
      {5, "-3", "   -3"},
      {5, "-999", " -999"},
      {5, "-2.5", "   -3"},
      {8, "-1", "   -1"},
      {8, "-0.4", "    0"},
      {8, "-12345", "-12345"},
      // Integers are rounded, halves away from zero.
      {9, "3", "    3"},
      {10, "2.5", "    3"},
      {10, "2.6", "    3"},
      {10, "2.4", "    2"},
      {11, "20", "   20"},
      {11, "123456", "123456"},
      // The instrument count is truncated after adding 0.1.
      {2, "2.6", "    2"},
      {2, "0.95", "    1"},
      {2, "12", "   12"},
      // A positive count below 0.9 is written 0, and no staff counts follow it: the items
      // after it are read from their own places.
      {2, "0.5", "    0"},
      {2, "0.05", "    0"},
      {2, ".8", "    0"},
      // Items 7 and 12 are decimals with two places.
      {7, ".125", " 0.13"},
      {7, "12.5", "12.50"},
      {7, "123.456", "123.46"},
      {12, ".05", " 0.05"},
      {12, "0.375", " 0.38"},
      {12, "5.", " 5.00"},
  };
  for (const Row& r : rows) {
    Header hd(with(standard, r.item, r.value), 3, 13);
    std::string what = "item " + std::to_string(r.item) + " = " + r.value;
    ASSERT_EQ(hd.status, -1) << what;
    Lines want{"    3", "    1", "    4", "    4", "    0", "    6",
               " 0.00", "    0", "    2", "   13", "   20", " 0.05"};
    want[static_cast<size_t>(r.item - 1)] = r.line;
    EXPECT_EQ(hd.file(), want) << what;
  }
}

TEST(Writepartheader, ReturnsTheMeterRounded) {
  struct Row {
    std::string num, den;
    int meternum, meterden;
  } rows[] = {{"6", "8", 6, 8}, {"12", "8", 12, 8}, {"2.5", "3.5", 3, 4}, {"3.4", "1.6", 3, 2}};
  for (const Row& r : rows) {
    Header hd(with(with(standard, 3, r.num), 4, r.den), 1, 1);
    EXPECT_EQ(hd.meternum, r.meternum) << r.num;
    EXPECT_EQ(hd.meterden, r.meterden) << r.den;
  }
}

TEST(Writepartheader, ACountNotPositiveIsWrittenBackWithItsStaffCounts) {
  // The staff counts are as many as the score header reads after the count: for -n, n; for
  // 0, one. Each is truncated after adding 0.1.
  struct Row {
    Lines counts;  // the count and the staff counts in the store
    Lines lines;   // what the part file holds for them
  } rows[] = {
      {{"-2", "1", "2"}, {"   -2", "    1", "    2"}},
      {{"0", "2"}, {"    0", "    2"}},
      {{"-1", "3"}, {"   -1", "    3"}},
      {{"-2", "2.95", "1.6"}, {"   -2", "    3", "    1"}},
      {{"-3", "1", "2", "1"}, {"   -3", "    1", "    2", "    1"}},
      // A fractional count is written as the whole count that reads back with as many
      // staff counts: -2.4 takes three, as -3 does; -0.5 takes one, as -1 does.
      {{"-2.4", "1", "2", "1"}, {"   -3", "    1", "    2", "    1"}},
      {{"-0.5", "2"}, {"   -1", "    2"}},
  };
  for (const Row& r : rows) {
    Lines store{"-999"};
    store.insert(store.end(), r.counts.begin(), r.counts.end());
    store.insert(store.end(), standard.begin() + 2, standard.end());
    Header hd(store, 2, 1);
    ASSERT_EQ(hd.status, -1) << r.counts[0];
    Lines want{"    2"};
    want.insert(want.end(), r.lines.begin(), r.lines.end());
    for (const char* l :
         {"    4", "    4", "    0", "    6", " 0.00", "    0", "    1", "   13", "   20", " 0.05"})
      want.emplace_back(l);
    EXPECT_EQ(hd.file(), want) << r.counts[0];
    EXPECT_EQ(hd.meternum, 4);
    EXPECT_EQ(hd.meterden, 4);
  }
}

TEST(Writepartheader, CommentLinesStandInTheirPlace) {
  Header hd({"-999", "% after the first", "1", "%% a score-only mark", "%3 three   ", "4", "4", "0",
             "6", "0.0", "0", "-998", "13", "20", ".05", "% after the last"},
            1, 1);
  EXPECT_EQ(hd.file(), (Lines{"    1", "% after the first", "    1", "%% a score-only mark",
                              "%3 three", "    4", "    4", "    0", "    6", " 0.00", "    0",
                              "    1", "   13", "   20", " 0.05"}));
  // The comment after the last number belongs to the body: the pass reads it next.
  EXPECT_EQ(hd.after, "% after the last");
}

TEST(Writepartheader, SeveralNumbersToALineAndTextAfterTheLast) {
  Header hd({"-999 1 4", "4 0 6 0.0", "   0 -998 13 20 .05 and more", "next"}, 1, 1);
  EXPECT_EQ(hd.file(), (Lines{"    1", "    1", "    4", "    4", "    0", "    6", " 0.00",
                              "    0", "    1", "   13", "   20", " 0.05"}));
  EXPECT_EQ(hd.after, "next");
}

TEST(Writepartheader, ANonNumberStopsWithItsStopCode) {
  for (std::string bad : {"x4", "+4"}) {
    Header hd(with(standard, 4, bad), 1, 1);
    EXPECT_EQ(hd.status, 1) << bad;
    ASSERT_FALSE(hd.h.world.stdoutlines.empty());
    EXPECT_EQ(hd.h.world.stdoutlines[0], " Found \"" + bad.substr(0, 1) + "\" instead of number");
    // The location (these store lines come from no score line), then the stop code.
    EXPECT_EQ(hd.h.world.stderrlines,
              (Lines{"t.qsn: error: Found \"" + bad.substr(0, 1) +
                         "\" instead of number (writing t1.qsn)",
                     "1"}));
    // What was written stays.
    EXPECT_EQ(hd.file(), (Lines{"    1", "    1", "    4"})) << bad;
  }
}

TEST(Writepartheader, AStoreEndingInsideTheNumbersStops) {
  const Lines stores[] = {
      Lines(standard.begin(), standard.end() - 1),  // eleven items
      {"-999", "-2", "1"},                          // a staff count missing
      {"-999", "1", "% a comment"},                 // a comment and then the end
  };
  for (const Lines& store : stores) {
    Header hd(store, 1, 1);
    EXPECT_EQ(hd.status, 1) << store.back();
    ASSERT_FALSE(hd.h.world.stdoutlines.empty());
    EXPECT_EQ(hd.h.world.stdoutlines[0],
              " The lines of part file t1.qsn end where a header number is expected.");
    EXPECT_FALSE(testing::stopcode(hd.h.world.stderrlines));
  }
}

TEST(Finishpart, AStoreEndingRightAfterTheNumbersGivesTheHeaderAlone) {
  Harness h;
  h.job.layout.ninstr = 1;
  h.job.layout.nsyst = 1;
  for (const char* l : {"% top", "---", "1 2 3 4", "---"}) h.job.scratch[1].append(l, 0);
  for (const std::string& l : standard) h.job.scratch[1].append(l, 0);
  EXPECT_EQ(h.stops([&] { finishpart(*h.finishing(1, "t1.qsn")); }), -1);
  EXPECT_EQ(h.written("t1.qsn"),
            "% top\n---\n1 2 3 4\n---\n    1\n    1\n    4\n    4\n    0\n    6\n 0.00\n    0\n"
            "    1\n   13\n   20\n 0.05\n");
  EXPECT_TRUE(h.world.stdoutlines.empty());
}

TEST(Finishpart, NothingIsCutFromALongPart) {
  // More than 10000 leading lines and more than 10000 counted body lines all reach the file.
  Harness h;
  h.job.layout.ninstr = 1;
  h.job.layout.nsyst = 1;
  std::string want;
  for (int i = 0; i < 10005; ++i) {
    h.job.scratch[1].append("% lead", 0);
    want += "% lead\n";
  }
  for (const std::string& l : standard) h.job.scratch[1].append(l, 0);
  want += "    1\n    1\n    4\n    4\n    0\n    6\n 0.00\n    0\n    1\n   13\n   20\n 0.05\n";
  for (int i = 0; i < 10010; ++i) {
    h.job.scratch[1].append("c4 d e f /", 0);
    want += "c4 d e f /\n";
  }
  EXPECT_EQ(h.stops([&] { finishpart(*h.finishing(1, "t1.qsn")); }), -1);
  EXPECT_EQ(h.written("t1.qsn"), want);
  EXPECT_TRUE(h.world.stdoutlines.empty());
}

}  // namespace
}  // namespace dovrel
