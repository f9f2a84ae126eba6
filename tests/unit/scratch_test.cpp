// A part's scratch store: lines come back in order, whole, with the score line each came from,
// however many there are, whether they are references to the score's text or copies, and
// however their places in the score move.
#include "dovrel/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace dovrel {
namespace {

struct Entry {
  std::string text;
  std::int64_t origin;
  bool marked = false;
};

// Reads the whole store from its start, each line as its 128 columns.
std::vector<Entry> readall(Scratch& s) {
  s.rewind();
  std::vector<Entry> out;
  Line l;
  Origin o;
  while (s.read(l, o)) out.push_back({std::string(l.all()), s.lineof(o)});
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
    EXPECT_EQ(s.originat(i), in[i].origin);
    EXPECT_EQ(s.lines()[i], in[i].text);  // lines() gives the texts as appended
  }
  // Read again from the start after a rewind: the same.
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
    bool marked = r.piece.find('r') != std::string::npos || r.piece.find('\\') != std::string::npos;
    if (r.copy)
      s.append(r.piece, r.line);
    else if (r.piece.empty())
      s.appendref(score, score.data() + 6, 0, false);  // an empty piece at the start of line 2
    else
      s.appendref(score, at(r.piece), r.piece.size(), marked);
  }
  ASSERT_EQ(s.size(), refs.size());
  Scratch::Cursor c;
  std::string_view text;
  Origin o;
  bool marked;
  for (const Ref& r : refs) {
    SCOPED_TRACE(r.piece);
    ASSERT_TRUE(s.next(c, text, o, marked));
    EXPECT_EQ(std::string(text), r.piece);
    EXPECT_EQ(s.lineof(o), r.piece.empty() ? 2 : r.line);
    EXPECT_EQ(marked, r.piece.find('r') != std::string::npos || r.piece.find('\\') != std::string::npos);
    // A reference is the score's own text, not a copy of it.
    if (!r.copy && !r.piece.empty()) {
      EXPECT_EQ(text.data(), at(r.piece));
    }
  }
  EXPECT_FALSE(s.next(c, text, o, marked));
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
      s.appendref(score, t.data(), t.size(), false);
    }
  }
  ASSERT_EQ(s.size(), static_cast<size_t>(n));
  Scratch::Cursor c;
  std::string_view text;
  Origin o;
  bool marked;
  int count = 0;
  bool same = true;
  for (; s.next(c, text, o, marked); ++count) {
    if (count % 5 == 0)
      same = same && text == "copy " + std::to_string(count) && s.lineof(o) == count;
    else
      same = same && text == linetext(which(count)) && o.at == text.data();
  }
  EXPECT_EQ(count, n);
  EXPECT_TRUE(same);
  // The line of a far reference is counted right.
  EXPECT_EQ(s.originat(1), which(1) + 1);
}

TEST(Scratch, ReleasedStoreIsEmptyAndCanBeFilledAgain) {
  Scratch s;
  s.append("c4 /", 5);
  s.append("d4 /", 6);
  Line l;
  Origin o;
  ASSERT_TRUE(s.read(l, o));
  s.release();
  EXPECT_EQ(s.size(), 0u);
  EXPECT_FALSE(s.read(l, o));
  EXPECT_TRUE(s.lines().empty());

  s.append("e4 /", 9);
  std::vector<Entry> out = readall(s);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, col128("e4 /"));
  EXPECT_EQ(out[0].origin, 9);
}

TEST(Scratch, AnEmptyStoreReadsNothing) {
  Scratch s;
  Line l("kept");
  Origin o{nullptr, 42};
  EXPECT_FALSE(s.read(l, o));
  EXPECT_EQ(std::string(l.cols(1, 4)), "kept");
  EXPECT_EQ(o.line, 42);
}

// Stores of pieces of the score attached one after another read as one store written in
// their order: references coded in each store from the score's start come back right after
// the references and copies of the stores before, and the writer goes on after them.
TEST(Scratch, AttachedStoresFollowInOrder) {
  std::string score;
  for (int i = 0; i < 300; ++i) score += "c4 " + std::to_string(i) + " r /\n";
  auto line = [&score](int i) {
    std::string t = "c4 " + std::to_string(i) + " r /";
    return std::string_view(score).substr(score.find(t + "\n"), t.size());
  };
  struct Step {
    int store;     // 0: the run's store; 1 to 3: pieces attached to it in turn
    int line;      // the score line referred to (from 0), or -1 for a copy
    bool marked;
  };
  // Pieces that refer back before the store's last reference and far ahead of it, one of
  // copies alone, an empty one, and the run's store going on after each.
  const std::vector<Step> steps = {{0, 5, true},  {0, 6, false}, {1, 250, true}, {1, 3, false},
                                   {1, -1, true}, {0, 7, false}, {2, -1, false}, {0, 200, true},
                                   {3, 9, false}, {3, 299, true}, {0, -1, true},  {0, 201, false}};
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "read while written" : "read after");
    Scratch run, pieces[4];
    if (live) run.live();
    std::vector<std::string> want;
    std::vector<std::int64_t> origins;
    std::vector<std::string> got;
    std::thread reader;
    if (live)
      reader = std::thread([&] {
        std::string_view text;
        Origin o;
        bool marked;
        while (run.readtext(text, o, marked)) got.emplace_back(text);
      });
    int attached = 0, filled = 0;
    auto attach = [&](int upto) {
      for (; attached < upto; ++attached) run.attach(pieces[attached + 1]);
    };
    for (const Step& st : steps) {
      // A piece is attached when the run's store goes on after it.
      if (st.store == 0) attach(filled);
      filled = std::max(filled, st.store);
      Scratch& s = st.store == 0 ? run : pieces[st.store];
      if (st.line < 0) {
        std::string t = "copy " + std::to_string(want.size());
        s.append(t, 1000 + static_cast<std::int64_t>(want.size()));
        want.push_back(t);
        origins.push_back(1000 + static_cast<std::int64_t>(want.size()) - 1);
      } else {
        std::string_view t = line(st.line);
        s.appendref(score, t.data(), t.size(), st.marked);
        want.emplace_back(t);
        origins.push_back(st.line + 1);
      }
    }
    attach(3);
    Scratch empty;
    run.attach(empty);  // nothing to attach
    if (live) {
      run.close();
      reader.join();
    } else {
      got = run.lines();
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(run.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(run.originat(i), origins[i]) << i;
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(pieces[k].size(), 0u);  // left empty
  }
}

// A store read while it is written: the reader gets every line once, in order, whole, block
// by block as they fill (references and copies, across every place of a block's end), waits
// at the block being written, and reads the last one once the store is closed. Broken off,
// the store reads as ended at once, until it is resumed.
TEST(Scratch, AStoreReadWhileItIsWrittenGivesEveryLineOnce) {
  std::string score;
  std::vector<std::string_view> texts;
  for (int i = 0; i < 2000; ++i) score += "c4 " + std::to_string(i) + " /\n";
  for (size_t at = 0; at < score.size();) {
    size_t e = score.find('\n', at);
    texts.push_back(std::string_view(score).substr(at, e - at));
    at = e + 1;
  }
  const int n = 200000;
  for (bool waits : {true, false}) {
    SCOPED_TRACE(waits ? "the writer pauses" : "the writer runs on");
    Scratch s;
    s.live();
    std::thread writer([&] {
      for (int k = 0; k < n; ++k) {
        if (k % 7 == 0)
          s.append("copy " + std::to_string(k), k);
        else
          s.appendref(score, texts[static_cast<size_t>(k) % texts.size()].data(),
                      texts[static_cast<size_t>(k) % texts.size()].size(), false);
        if (waits && k % 20000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      s.close();
    });
    std::string_view text;
    Origin o;
    bool marked;
    int count = 0;
    bool same = true;
    for (; s.readtext(text, o, marked); ++count) {
      if (count % 7 == 0)
        same = same && text == "copy " + std::to_string(count) && s.lineof(o) == count;
      else
        same = same && text == texts[static_cast<size_t>(count) % texts.size()];
    }
    writer.join();
    EXPECT_EQ(count, n);
    EXPECT_TRUE(same);
    EXPECT_FALSE(s.readtext(text, o, marked));  // closed: the end stays the end
  }

  Scratch s;
  s.live();
  s.append("c4 /", 1);
  std::thread reader([&] {
    std::string_view text;
    Origin o;
    bool marked;
    // The block being written is not read: the reader waits, then sees the store broken off.
    EXPECT_FALSE(s.readtext(text, o, marked));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  s.breakoff();
  reader.join();
  std::string_view text;
  Origin o;
  bool marked;
  s.rewind();
  EXPECT_FALSE(s.readtext(text, o, marked));  // broken off: nothing is read any more
  // With the reader gone, the store reads again from its first line, as any store does.
  s.resume();
  s.append("d4 /", 2);
  std::vector<Entry> all = readall(s);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].text, col128("d4 /"));
}

}  // namespace
}  // namespace dovrel
