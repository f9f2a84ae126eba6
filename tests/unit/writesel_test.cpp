// The line fan-out: one line, trimmed, to every part of the output selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dovrel/body.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Harness;
using testing::Lines;

TEST(Writesel, TrimmedLineToEachSelectedPart) {
  // Two blanks, four letters and 122 blanks make exactly 128 columns, so the cut at 128 removes
  // nothing and only the trimming shortens the line.
  std::string wordline = "  word" + std::string(122, ' ');
  struct Case {
    const char* what;
    std::string text;
    int n;
    // The cut comes before the trim: "abc def" with n = 4 leaves "abc ", which becomes "abc". A
    // line with nothing left is stored as one blank, not dropped.
    std::string want;
  } cases[] = {
      {"leading blanks kept, trailing ones not", wordline, 128, "  word"},
      {"blank text: one blank", std::string(128, ' '), 128, " "},
      {"empty text: one blank", "", 128, " "},
      {"cut after column n", "abc def", 5, "abc d"},
      {"cut after n, then trimmed", "abc def", 4, "abc"},
      {"nothing beyond n counts", "   xyz", 3, " "},
      {"n zero", "abc", 0, " "},
      {"n negative", "abc", -1, " "},
      {"n past a short text", "ab", 128, "ab"},
      {"a trailing tab is kept", "ab\t ", 128, "ab\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh harness for each case, since the parts would otherwise still hold the line of the
    // case before.
    Harness h;
    h.job.sel.nsel = 3;
    // Entries count from 1 up to nsel, and here they are deliberately out of ascending order.
    h.job.sel.selpart[1] = 2;
    h.job.sel.selpart[2] = 5;
    h.job.sel.selpart[3] = 1;
    writesel(h.job, c.text, c.n);
    for (int p = 1; p <= 12; ++p) {
      SCOPED_TRACE("part " + std::to_string(p));
      // Must name the same parts as selpart above; the other nine must receive no line at all, not
      // even a blank one.
      bool selected = p == 1 || p == 2 || p == 5;
      EXPECT_EQ(h.part(p), selected ? Lines{c.want} : Lines{});
    }
  }
}

TEST(Writesel, TheStartingSelectionIsAllTwelveParts) {
  Harness h;
  writesel(h.job, "% top", 128);
  for (int p = 1; p <= 12; ++p) EXPECT_EQ(h.part(p), Lines{"% top"}) << "part " << p;
}

TEST(Writesel, AnEmptySelectionWritesNothing) {
  Harness h;
  // Only the count is cleared; the entries of selpart stay, so nsel alone decides that nothing is
  // written.
  h.job.sel.nsel = 0;
  writesel(h.job, "text", 128);
  for (int p = 1; p <= 12; ++p) EXPECT_EQ(h.part(p), Lines{}) << "part " << p;
}

TEST(Writesel, EachLineKeepsTheNumberOfItsScoreLine) {
  Harness h("one\ntwo\n");
  h.job.leading.open = false;  // as in the body, each part's store receives the lines
  // The entries are left as they start, and the checks below rely on the first two being parts 1
  // and 2.
  h.job.sel.nsel = 2;
  Line l;
  // Each read comes just before its write, so that the stored line is tied to the score line last
  // read.
  h.job.readline(l, "x");
  writesel(h.job, l.all(), 128);
  h.job.readline(l, "x");
  writesel(h.job, l.all(), 128);
  for (int p = 1; p <= 2; ++p) {
    EXPECT_EQ(h.part(p), (Lines{"one", "two"}));
    EXPECT_EQ(lineof(h.job.score->text(), h.job.scratch[p].originat(0)), 1);
    EXPECT_EQ(lineof(h.job.score->text(), h.job.scratch[p].originat(1)), 2);
  }
}

}  // namespace
}  // namespace dovrel
