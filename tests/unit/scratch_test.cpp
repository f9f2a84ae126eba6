// A part's scratch store: lines come back in order, whole, with the score line each came from,
// however many there are and however their origins move.
#include "dovrel/scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace dovrel {
namespace {

struct Entry {
  std::string text;
  int64_t origin;
};

// Reads the whole store from its start.
std::vector<Entry> readall(Scratch& s) {
  s.rewind();
  std::vector<Entry> out;
  Line l;
  int64_t origin = -1;
  while (s.read(l, origin)) out.push_back({std::string(l.all()), origin});
  return out;
}

std::string col128(std::string s) {
  s.resize(128, ' ');
  return s;
}

TEST(Scratch, LinesComeBackInOrderWithTheirOrigins) {
  // Origins as the score gives them: rising, repeated (a line for all parts and a staff line
  // from one score line), back by one (a step back), a jump, and the line numbers of a
  // header written before any score line (0).
  const std::vector<Entry> in = {
      {"---", 0},      {"", 0},        {"c4 d e f /", 7}, {"m34", 7},
      {"g4 a b /", 6}, {"r0 /", 9000}, {" ", 8999},       {std::string(128, 'x'), 2000000000},
      {"% cue", 3},    {"\t\r", 4},
      // Scores of more than 2^31 lines.
      {"c /", 3000000000}, {"d /", 3000000001}, {"e /", int64_t{1} << 40}, {"f /", 5},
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

TEST(Scratch, AStoreOfManyMegabytesKeepsEveryLine) {
  // Far more text than one block of the store holds, so that lines fall at every place of a
  // block's end.
  Scratch s;
  const int n = 300000;
  for (int i = 0; i < n; ++i)
    s.append(std::string(static_cast<size_t>(i % 129), static_cast<char>('a' + i % 26)), i / 3);
  ASSERT_EQ(s.size(), static_cast<size_t>(n));
  s.rewind();
  Line l;
  int64_t origin = 0;
  int count = 0;
  bool same = true;
  for (; s.read(l, origin); ++count) {
    std::string want(static_cast<size_t>(count % 129), static_cast<char>('a' + count % 26));
    same = same && std::string(l.cols(1, trimlen(l, linewidth))) == want.substr(0, 128) &&
           origin == count / 3;
  }
  EXPECT_EQ(count, n);
  EXPECT_TRUE(same);
}

TEST(Scratch, ReadOnceGivesEveryLineAndFreesTheBlocksPassed) {
  Scratch s;
  const int n = 200000;
  for (int i = 0; i < n; ++i)
    s.append(std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x'), i);
  size_t full = s.bytes();
  s.readonce();
  std::string_view text;
  int64_t origin = 0;
  int count = 0;
  bool same = true;
  size_t halfway = 0;
  for (; s.readtext(text, origin); ++count) {
    same = same &&
           text == std::to_string(count) + std::string(static_cast<size_t>(count % 40), 'x') &&
           origin == count;
    if (count == n / 2) halfway = s.bytes();
  }
  EXPECT_EQ(count, n);
  EXPECT_TRUE(same);
  // Half-way through, about half the memory is given back; at the end, all but the last block.
  EXPECT_LT(halfway, full * 3 / 4);
  EXPECT_LT(s.bytes(), full / 4);
}

TEST(Scratch, AStoreHandedOverIsReadOnAnotherThreadWhileWritten) {
  // Lines written before the handover, then many blocks' worth while the reader reads.
  Scratch writer, reader;
  const int before = 1000, n = 300000;
  auto text = [](int i) {
    return std::to_string(i) + std::string(static_cast<size_t>(i % 50), 'y');
  };
  for (int i = 0; i < before; ++i) writer.append(text(i), i);
  writer.handover(reader);
  reader.readonce();
  int count = 0;
  bool same = true;
  std::thread t([&] {
    std::string_view got;
    int64_t origin = 0;
    for (; reader.readtext(got, origin); ++count)
      same = same && got == text(count) && origin == count;
  });
  for (int i = before; i < n; ++i) writer.append(text(i), i);
  writer.close();
  t.join();
  EXPECT_EQ(count, n);
  EXPECT_TRUE(same);
}

TEST(Scratch, AnAbandonedStoreEndsItsReadingAtOnce) {
  Scratch writer, reader;
  writer.append("c4 d e f /", 1);
  writer.handover(reader);
  reader.readonce();
  // The line is still in the block being written: the reader waits for it until the store
  // is abandoned, and then gets nothing.
  int count = 0;
  std::thread t([&] {
    std::string_view got;
    int64_t origin = 0;
    while (reader.readtext(got, origin)) ++count;
  });
  writer.abandon();
  t.join();
  EXPECT_EQ(count, 0);
}

TEST(Scratch, ReleasedStoreIsEmptyAndCanBeFilledAgain) {
  Scratch s;
  s.append("c4 /", 5);
  s.append("d4 /", 6);
  Line l;
  int64_t origin = 0;
  ASSERT_TRUE(s.read(l, origin));
  s.release();
  EXPECT_EQ(s.size(), 0u);
  EXPECT_FALSE(s.read(l, origin));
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
  int64_t origin = 42;
  EXPECT_FALSE(s.read(l, origin));
  EXPECT_EQ(std::string(l.cols(1, 4)), "kept");
  EXPECT_EQ(origin, 42);
}

}  // namespace
}  // namespace dovrel
