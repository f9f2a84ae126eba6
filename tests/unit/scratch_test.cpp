// A part's scratch store: lines come back in order, whole, with the score line each came from,
// however many there are, whether they are references to the score's text or copies, and
// however their places in the score move.
#include "dovrel/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dovrel {
namespace {

struct Entry {
  std::string text;
  std::int64_t origin;
};

// Reads the whole store from its start, each line as its 128 columns, as a line in hand is.
std::vector<Entry> readall(const Scratch& s, std::string_view score = {}) {
  std::vector<Entry> out;
  Scratch::Cursor c;
  std::string_view text;
  Origin o;
  while (s.next(c, text, o)) out.push_back({std::string(Line(text).all()), lineof(score, o)});
  return out;
}

std::string col128(std::string s) {
  s.resize(128, ' ');
  return s;
}

TEST(Scratch, CopiedLinesComeBackInOrderWithTheirOrigins) {
  // Origins as the score gives them: rising, repeated (a line for all parts and a staff line
  // from one score line), back by one (a step back), a jump beyond 32 bits, and the line
  // numbers of a header written before any score line (0).
  const std::vector<Entry> in = {
      {"---", 0},      {"", 0},        {"c4 d e f /", 7}, {"m34", 7},
      {"g4 a b /", 6}, {"r0 /", 9000}, {" ", 8999},       {std::string(128, 'x'), 5000000000},
      {"% cue", 3},    {"\t\r", 4},
      // Scores of more than 2^31 lines.
      {"c /", 3000000000}, {"d /", 3000000001}, {"e /", std::int64_t{1} << 40}, {"f /", 5},
  };
  Scratch s;
  for (const Entry& e : in) s.append(e.text, e.origin);
  EXPECT_EQ(s.size(), in.size());

  std::vector<Entry> out = readall(s);
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].text, col128(in[i].text));
    EXPECT_EQ(out[i].origin, in[i].origin);
    EXPECT_EQ(lineof({}, s.originat(i)), in[i].origin);
    EXPECT_EQ(s.lines()[i], in[i].text);  // lines() gives the texts as appended
  }
  // Read again from the start: the same.
  std::vector<Entry> again = readall(s);
  ASSERT_EQ(again.size(), in.size());
  EXPECT_EQ(again.back().text, col128(in.back().text));
}

TEST(Scratch, ReferencesGiveTheScoreTextAndTheLineThatHoldsIt) {
  const std::string score = "first\nc4 d e f /\n\nm34 rp /\n% cue\\x\nlast";
  auto at = [&score](const std::string& piece) { return score.data() + score.find(piece); };
  struct Ref {
    std::string piece;  // a text of the score, or a copy when copy is set
    std::int64_t line;  // the line that holds it
    bool copy = false;
  };
  // Forward and back, a piece of a line, an empty reference, the same text twice, and copies
  // among them.
  const std::vector<Ref> refs = {
      {"c4 d e f /", 2}, {"m34", 4},   {"rp /", 4},          {"first", 1}, {"header", 12, true},
      {"last", 6},       {"last", 6},  {"% cue\\x", 5},      {"d e", 2},   {"", 0},
      {"rm2 /", 9, true}, {"m34 rp /", 4},
  };
  Scratch s;
  for (const Ref& r : refs) {
    if (r.copy)
      s.append(r.piece, r.line);
    else if (r.piece.empty())
      s.appendref(score.data(), score.data() + 6, 0);  // an empty piece at the start of line 2
    else
      s.appendref(score.data(), at(r.piece), r.piece.size());
  }
  ASSERT_EQ(s.size(), refs.size());
  Scratch::Cursor c;
  std::string_view text;
  Origin o;
  for (const Ref& r : refs) {
    SCOPED_TRACE(r.piece);
    ASSERT_TRUE(s.next(c, text, o));
    EXPECT_EQ(std::string(text), r.piece);
    EXPECT_EQ(lineof(score, o), r.piece.empty() ? 2 : r.line);
    // A reference is the score's own text, not a copy of it.
    if (!r.copy && !r.piece.empty()) {
      EXPECT_EQ(text.data(), at(r.piece));
    }
  }
  EXPECT_FALSE(s.next(c, text, o));
}

TEST(Scratch, ALongerTextIsCutAtColumn128WhenRead) {
  Scratch s;
  std::string longer(200, 'a');
  longer[127] = 'b';
  s.append(longer, 1);
  std::vector<Entry> out = readall(s);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, std::string(127, 'a') + "b");
  EXPECT_EQ(s.lines()[0], longer);
}

TEST(Scratch, AStoreOfManyLinesKeepsEveryLine) {
  // Far more lines than one block of the store holds, references near and far (forward and
  // back) and copies mixed, so that entries fall at every place of a block's end.
  std::string score;
  const int nlines = 50000;
  std::vector<size_t> starts;
  for (int i = 0; i < nlines; ++i) {
    starts.push_back(score.size());
    score += std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'q') + "\n";
  }
  auto linetext = [&](int i) {
    return std::string_view(score).substr(starts[static_cast<size_t>(i)],
                                          std::to_string(i).size() + static_cast<size_t>(i % 97));
  };
  Scratch s;
  const int n = 300000;
  auto which = [](int k) { return static_cast<int>((k * 7919LL) % 50000); };  // jumps about
  for (int k = 0; k < n; ++k) {
    if (k % 5 == 0) {
      s.append("copy " + std::to_string(k), k);
    } else {
      std::string_view t = linetext(which(k));
      s.appendref(score.data(), t.data(), t.size());
    }
  }
  ASSERT_EQ(s.size(), static_cast<size_t>(n));
  Scratch::Cursor c;
  std::string_view text;
  Origin o;
  int count = 0;
  bool same = true;
  for (; s.next(c, text, o); ++count) {
    if (count % 5 == 0)
      same = same && text == "copy " + std::to_string(count) && lineof(score, o) == count;
    else
      same = same && text == linetext(which(count)) && o.at == text.data();
  }
  EXPECT_EQ(count, n);
  EXPECT_TRUE(same);
  // The line of a far reference is counted right.
  EXPECT_EQ(lineof(score, s.originat(1)), which(1) + 1);
}

TEST(Scratch, AnEmptyStoreReadsNothing) {
  Scratch s;
  Scratch::Cursor c;
  std::string_view text = "kept";
  Origin o{nullptr, 42};
  EXPECT_FALSE(s.next(c, text, o));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(o.line, 42);
  EXPECT_TRUE(s.lines().empty());
}

}  // namespace
}  // namespace dovrel
