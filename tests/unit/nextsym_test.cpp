// The symbol scanner: the next run of non-blank characters after a column of a line.
#include <gtest/gtest.h>

#include <string>

#include "dovrel/reading.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using testing::Lines;

TEST(Nextsym, OneSymbolPerCall) {
  struct Row {
    std::string line;
    int len, ipstart;
    int iplast, symlen;
    std::string sym;
  } rows[] = {
      {"c", 1, 0, 1, 1, "c"},             // one character in column 1
      {"c4   d8 /", 9, 0, 2, 2, "c4"},    // the last column of the symbol, not the blank
      {"c4   d8 /", 9, 2, 7, 2, "d8"},    // the blanks in front are all skipped
      {"c4   d8 /", 9, 7, 9, 1, "/"},     // a last symbol of one character, at len
      {"c4 d8", 5, 2, 5, 2, "d8"},        // a longer symbol that ends at len
      {"   r0 /", 7, 0, 5, 2, "r0"},      // leading blanks
      {"rd2 / r2d /", 11, 3, 5, 1, "/"},  // starting on the blank after a symbol
      {"rd2 / r2d /", 11, 2, 3, 1, "2"},  // starting inside a symbol: its rest
      {"abcdef gh", 3, 0, 3, 3, "abc"},   // nothing past len is looked at
      {"abcdef gh", 6, 5, 6, 1, "f"},     // one character at len
  };
  for (const Row& r : rows) {
    Harness h;
    Symbol s;
    Line l(r.line);
    nextsym(h.job, l, r.len, r.ipstart, s);
    std::string what = r.line + " from " + std::to_string(r.ipstart);
    EXPECT_EQ(s.iplast, r.iplast) << what;
    EXPECT_EQ(s.symlen, r.symlen) << what;
    EXPECT_EQ(s.symtext, r.sym) << what;
    EXPECT_TRUE(h.world.stdoutlines.empty()) << what;
  }
}

TEST(Nextsym, WalksALineToItsEnd) {
  Harness h;
  Line l("  c4 d   /  rp  //");
  int len = trimlen(l, linewidth);
  Lines syms;
  Symbol s;
  for (int ip = 0; ip < len; ip = s.iplast) {
    nextsym(h.job, l, len, ip, s);
    syms.emplace_back(s.symtext);
  }
  EXPECT_EQ(syms, (Lines{"c4", "d", "/", "rp", "//"}));
  EXPECT_EQ(s.iplast, len);
}

TEST(Nextsym, ALongSymbolIsCutAt80ButKeepsItsLength) {
  Harness h;
  std::string ninety;
  for (int i = 0; i < 90; ++i) ninety += static_cast<char>('a' + i % 26);
  Symbol s;
  Line l("x " + ninety + " y");
  nextsym(h.job, l, 94, 1, s);
  EXPECT_EQ(s.symlen, 90);
  EXPECT_EQ(s.iplast, 92);
  EXPECT_EQ(s.symtext, ninety.substr(0, 80));

  // A short symbol after it is itself alone.
  nextsym(h.job, l, 94, 92, s);
  EXPECT_EQ(s.symlen, 1);
  EXPECT_EQ(s.iplast, 94);
  EXPECT_EQ(s.symtext, "y");
}

TEST(Nextsym, SymbolsAtTheEdgeOfTheLine) {
  Harness h;
  Symbol s;
  Line last;  // a single character in column 128
  last.set(128, 'x');
  nextsym(h.job, last, 128, 0, s);
  EXPECT_EQ(s.iplast, 128);
  EXPECT_EQ(s.symlen, 1);

  Line full(std::string(128, 'r'));  // one symbol fills the line
  nextsym(h.job, full, 128, 0, s);
  EXPECT_EQ(s.iplast, 128);
  EXPECT_EQ(s.symlen, 128);
  EXPECT_EQ(s.symtext, std::string(80, 'r'));
}

TEST(Nextsym, NoSymbolLeftReportsAndLeavesTheResults) {
  // A caller that passes more than the trimmed length can find only blanks.
  Harness h;
  Symbol s;
  s.iplast = 11;
  s.symlen = 22;
  s.symtext = "kept";
  nextsym(h.job, Line("c4"), 6, 2, s);
  EXPECT_EQ(h.world.stdoutlines,
            Lines{" Error #3.  Send files to Dr. Kes at " + std::string(contact)});
  EXPECT_EQ(s.iplast, 11);
  EXPECT_EQ(s.symlen, 22);
  EXPECT_EQ(s.symtext, "kept");
  EXPECT_TRUE(h.world.stderrlines.empty());
}

TEST(Nextsym, StartingAtOrPastTheLengthStops) {
  for (int ipstart : {5, 6, 128}) {
    Harness h;
    Symbol s;
    EXPECT_EQ(h.stops([&] { nextsym(h.job, Line("c4 d8"), 5, ipstart, s); }), 1) << ipstart;
    EXPECT_EQ(h.world.stdoutlines, (Lines{" Called nextsym with ipstart>=len ",
                                          " Send files to Dr. Kes at " + std::string(contact)}))
        << ipstart;
    // No score line to point at: one line says what stopped the run.
    EXPECT_EQ(h.world.stderrlines,
              Lines{h.job.names.scorename.empty()
                        ? "dovrel: error: Called nextsym with ipstart>=len"
                        : h.job.names.scorename + ": error: Called nextsym with ipstart>=len"});
  }
  // An empty line: len 0, ipstart 0.
  Harness h;
  Symbol s;
  EXPECT_EQ(h.stops([&] { nextsym(h.job, Line(), 0, 0, s); }), 1);
  EXPECT_EQ(h.world.stdoutlines.size(), 2u);
}

}  // namespace
}  // namespace dovrel
