// Fixed-width text: blank padding, 1-based columns, trimlen, leftadjust and the plain search.
#include "dovrel/text.h"

#include <gtest/gtest.h>

#include <string>

namespace dovrel {
namespace {

// Works in both directions: a short string gets blanks up to width, a longer one is cut there
// without a word.
std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

TEST(Trimlen, LastNonBlankAmongTheFirstNColumns) {
  // 127 blanks put the z in column 128, so the cases sit on both sides of the boundary: n = 128
  // gives 128, n = 127 gives 0.
  std::string col128(127, ' ');
  col128 += 'z';
  struct Case {
    const char* what;
    std::string text;
    int n;
    int want;
  } cases[] = {
      {"all blank", std::string(128, ' '), 128, 0},
      {"only column 128", col128, 128, 128},
      {"column 128 beyond n", col128, 127, 0},
      {"trailing tab counts", "ab\t   ", 128, 3},
      {"only a tab", "\t", 128, 1},
      {"n cuts the text", "abcdef", 4, 4},
      {"n on a blank inside", "ab  ef", 4, 2},
      {"leading blanks count as columns", "   x  ", 6, 4},
      {"n zero", "abc", 0, 0},
      {"n negative", "abc", -5, 0},
      {"n past the end", "abc  ", 50, 3},
      {"empty text", "", 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(trimlen(c.text, c.n), c.want);
    // The same on a 128-column line, whose columns past the text are blank.
    if (c.text.size() <= 128) {
      // The Line blank-fills, so "abc  " with n = 50 now scans real columns and still gives 3. A
      // text longer than the Line would be cut, and the two results could then differ, hence the
      // size check.
      EXPECT_EQ(trimlen(Line(c.text), c.n), c.want);
    }
  }
}

// The first text fills its last column, so no blank marks its end: n = 200 has to be held to the
// width of 4.
TEST(Trimlen, NeverLooksPastTheWidthOfItsText) {
  Text<4> t("abcd");
  EXPECT_EQ(trimlen(t, 200), 4);
  Text<4> b("    ");
  EXPECT_EQ(trimlen(b, 200), 0);
}

// n is more than a search limit. If columns 1 to n hold a non-blank, they move left and everything
// past n is blanked: "  ab  xy" with n = 4 loses its xy. If they are all blank, or n is 0, the
// text stays untouched, columns past n included.
TEST(Leftadjust, ShiftsOverLeadingBlanksAndBlanksTheRest) {
  struct Case {
    const char* what;
    std::string text;  // 8 columns
    int n;
    std::string want;
  } cases[] = {
      {"all blank", "        ", 8, "        "},
      {"starts in column 1", "ab  cd  ", 8, "ab  cd  "},
      {"three blanks, two letters", "   ab   ", 8, "ab      "},
      {"inner blanks kept", " a b c  ", 8, "a b c   "},
      {"text up to the last column", "  abcdef", 8, "abcdef  "},
      {"columns past n blanked", "  ab  xy", 4, "ab      "},
      {"blank in the first n columns only", "    wxyz", 4, "    wxyz"},
      {"a tab is not a blank", "\t  ab   ", 8, "\t  ab   "},
      {"n zero", "  ab    ", 0, "  ab    "},
      {"n past the width", "   ab   ", 99, "ab      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text<8> t(c.text);
    leftadjust(t, c.n);
    EXPECT_EQ(std::string(t.all()), c.want);
  }
}

TEST(Leftadjust, ALineMovesWhole) {
  // Five blanks, then c4 d /, and q in column 128: q moves to column 123.
  Line l(std::string(5, ' ') + "c4 d /");
  // This column lies far beyond the assigned text, so the shift must also carry columns set later.
  l.set(128, 'q');
  leftadjust(l, 128);
  // 122 columns, then q in column 123 (128 - 5), then the five blanks that came in at the end: 128
  // in all.
  std::string want = padded("c4 d /", 122) + "q" + std::string(5, ' ');
  EXPECT_EQ(std::string(l.all()), want);
}

TEST(Text, AssignmentCopiesWhatFitsAndBlankFills) {
  Text<5> t("abcdefgh");
  EXPECT_EQ(std::string(t.all()), "abcde");
  t.assign("xy");
  EXPECT_EQ(std::string(t.all()), "xy   ");
  t.assign("");
  EXPECT_EQ(std::string(t.all()), "     ");
  Text<5> fresh;
  EXPECT_EQ(std::string(fresh.all()), "     ");
}

TEST(Text, APartOfItselfCanBeAssigned) {
  Text<8> t("abcdefgh");
  // Source and target overlap, so the result must be as if the source had been copied first:
  // columns 3 to 8 land in 1 to 6, and 7 and 8 turn blank.
  t.assign(t.cols(3, 8));
  EXPECT_EQ(std::string(t.all()), "cdefgh  ");
  t.assign(t.cols(1, 2));
  EXPECT_EQ(std::string(t.all()), "cd      ");
}

// Columns taken out: what follows moves left, blanks come in at the end, and the text's reach
// (used) still covers every non-blank column; columns outside the text are clipped.
TEST(Text, ColumnsTakenOutCloseUp) {
  // Both ends are inclusive. -3..2 removes columns 1 and 2, 5..20 removes 5 to 8, and a last below
  // first removes nothing.
  struct Row {
    const char* text;
    int first, last;
    const char* after;
  } rows[] = {
      {"abcdefgh", 3, 4, "abefgh  "},  {"abcdefgh", 1, 1, "bcdefgh "},
      {"abcdefgh", 8, 8, "abcdefg "},  {"abcdefgh", 5, 20, "abcd    "},
      {"abcdefgh", -3, 2, "cdefgh  "}, {"abcdefgh", 4, 3, "abcdefgh"},
      {"ab cd", 3, 3, "abcd    "},     {"ab", 4, 6, "ab      "},
  };
  for (const Row& r : rows) {
    Text<8> t(r.text);
    t.erase(r.first, r.last);
    EXPECT_EQ(std::string(t.all()), r.after) << r.text << " " << r.first << ".." << r.last;
    EXPECT_EQ(trimlen(t, 8), trimlen(std::string_view(r.after), 8));
    // used is an upper bound, so it may count trailing blanks but may not fall short of the last
    // non-blank column.
    EXPECT_GE(t.used(), trimlen(std::string_view(r.after), 8));
  }
}

TEST(Text, ColumnsAreOneBasedAndBlankOutsideTheText) {
  Text<4> t("abcd");
  EXPECT_EQ(t(1), 'a');
  EXPECT_EQ(t(4), 'd');
  EXPECT_EQ(t(0), ' ');
  EXPECT_EQ(t(5), ' ');
  EXPECT_EQ(t(-1), ' ');
  t.set(2, 'X');
  // Writes outside columns 1 to 4 are dropped, not moved to the nearest column: no Y shows up
  // below.
  t.set(0, 'Y');
  t.set(5, 'Y');
  EXPECT_EQ(std::string(t.all()), "aXcd");

  struct Case {
    int first, last;
    std::string want;
  } parts[] = {
      {2, 3, "Xc"}, {1, 4, "aXcd"}, {0, 2, "aX"}, {3, 9, "cd"}, {3, 2, ""}, {5, 9, ""}, {4, 4, "d"},
  };
  for (const Case& c : parts) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    EXPECT_EQ(std::string(t.cols(c.first, c.last)), c.want);
  }
  EXPECT_EQ(std::string(t.from(3)), "cd");
  // A prefix is compared with the four real columns only; the blank that t(5) reads does not count
  // as a match.
  EXPECT_TRUE(t.begins("aX"));
  EXPECT_TRUE(t.begins(""));
  EXPECT_FALSE(t.begins("aXcd "));  // longer than the text
  EXPECT_FALSE(t.begins("ab"));
}

TEST(Text, ColumnsSetOneByOneAreSeenByEveryRoutine) {
  Text<8> t;
  t.set(6, 'x');
  EXPECT_EQ(trimlen(t, 8), 6);
  EXPECT_EQ(find(t, "x"), 6);
  // The unset columns in front of the x are blanks that a pattern can match, so " x" starts in
  // column 5.
  EXPECT_EQ(find(t, " x"), 5);
  Text<8> copy = t;
  leftadjust(copy, 8);
  EXPECT_EQ(std::string(copy.all()), "x       ");

  t.assign("ab");
  t.set(8, 'z');
  EXPECT_EQ(trimlen(t, 8), 8);
  EXPECT_EQ(find(t, "z"), 8);
  // Blanking the last non-blank column must bring trimlen back to the b in column 2, not to column
  // 7.
  t.set(8, ' ');
  EXPECT_EQ(trimlen(t, 8), 2);
  EXPECT_EQ(find(t, "z"), 0);

  Text<8> blank("  ");
  blank.set(4, 'q');
  leftadjust(blank, 8);
  EXPECT_EQ(std::string(blank.all()), "q       ");
}

// The result is the column where the match starts, 0 for none. last bounds the end of the match:
// "//" in columns 6 and 7 is found with last = 7 but not with 6. An empty pattern finds nothing,
// and two blanks are first found in column 12, in the padding after the 11 columns of text.
TEST(Find, FirstOccurrenceLyingWhollyInTheColumns) {
  Line l("c4 d // e /");
  struct Case {
    const char* pat;
    int first, last;
    int want;
  } cases[] = {
      {"/", 1, 128, 6}, {"//", 1, 128, 6}, {"/", 7, 128, 7}, {"/", 8, 128, 11},  {"/", 12, 128, 0},
      {"x", 1, 128, 0}, {"c4", 1, 128, 1}, {"//", 1, 6, 0},  {"//", 1, 7, 6},    {"/", 1, 5, 0},
      {"", 1, 128, 0},  {"/", 0, 128, 6},  {"/", 9, 8, 0},   {"/", 200, 300, 0}, {"  ", 1, 128, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.pat + "\" in " + std::to_string(c.first) + ".." +
                 std::to_string(c.last));
    EXPECT_EQ(find(l, c.pat, c.first, c.last), c.want);
  }
  // The column counts from the start of the text, not from first: 4 here, not 2.
  EXPECT_EQ(find(std::string_view("abab"), "b", 3), 4);
  EXPECT_EQ(find(std::string_view("abab"), "b", 5), 0);
}

}  // namespace
}  // namespace dovrel
