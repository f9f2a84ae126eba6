// The score file reader: 128-column lines, line ends, the step back, line numbers and the
// warning for a long line.
#include "dovrel/scorefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "dovrel/io.h"

namespace dovrel {
namespace {

// Hands out the bytes of a string at most `chunk` at a time, so that a line end can fall
// between two reads.
class ChunkSource : public ByteSource {
 public:
  ChunkSource(std::string data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  size_t read(char* buf, size_t n) override {
    size_t c = std::min({n, chunk_, data_.size() - at_});
    std::memcpy(buf, data_.data() + at_, c);
    at_ += c;
    return c;
  }

 private:
  std::string data_;
  size_t at_ = 0;
  size_t chunk_;
};

class FailingSource : public ByteSource {
 public:
  size_t read(char*, size_t) override { throw IoError{"Input/output error"}; }
};

struct Reader {
  std::vector<int> warned;
  ScoreFile file;
  Reader(const std::string& data, size_t chunk = 1 << 30)
      : file(std::make_unique<ChunkSource>(data, chunk), [this](int n) { warned.push_back(n); }) {}

  // The line read next, as its 128 columns, or "EOF".
  std::string next() {
    Line l("leftover text of an earlier line");
    return file.read(l) ? std::string(l.all()) : "EOF";
  }
};

std::string col128(const std::string& s) {
  std::string p = s.substr(0, 128);
  p.resize(128, ' ');
  return p;
}

TEST(ScoreFile, LinesAndLineEnds) {
  const std::string a127(127, 'a'), a128(128, 'a'), a129(129, 'a');
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> lines;
    std::vector<int> warned;
  } cases[] = {
      {"LF ends", "abc\ndef\n", {"abc", "def"}, {}},
      {"last line without a line end", "abc\ndef", {"abc", "def"}, {}},
      {"empty file", "", {}, {}},
      {"one empty line", "\n", {""}, {}},
      {"empty lines", "\n\nx\n\n", {"", "", "x", ""}, {}},
      {"CR LF ends", "abc\r\ndef\r\n", {"abc", "def"}, {}},
      {"final CR without LF", "abc\r\ndef\r", {"abc", "def"}, {}},
      {"an empty last line ended by CR", "abc\n\r", {"abc", ""}, {}},
      {"CR inside a line", "a\rb\n", {"a\rb"}, {}},
      {"CR at the start of a line", "\rab\n", {"\rab"}, {}},
      {"only the CR before LF is a line end", "ab\r\r\n", {"ab\r"}, {}},
      {"CR before the last line's end only", "ab\r\ncd\rx", {"ab", "cd\rx"}, {}},
      {"tab kept", "\tc4 /\t\n", {"\tc4 /\t"}, {}},
      {"128 columns", a128 + "\nb\n", {a128, "b"}, {}},
      {"129 columns cut", a129 + "\nb\n", {a128, "b"}, {1}},
      {"128 columns and CR LF", a128 + "\r\nb\r\n", {a128, "b"}, {}},
      {"128 columns and a final CR", "b\n" + a128 + "\r", {"b", a128}, {}},
      {"CR in column 128 of a longer line", "b\n" + a127 + "\rxy\n", {"b", a127 + "\r"}, {2}},
      {"CR in column 129 before LF", a128 + "\r\r\n", {a128}, {1}},
      {"long lines in a row",
       "x\n" + std::string(300, 'q') + "\n" + a129,
       {"x", col128(std::string(300, 'q')), a128},
       {2, 3}},
  };
  for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(127), size_t(1) << 30}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", read " + std::to_string(chunk) + " bytes at a time");
      Reader r(c.data, chunk);
      for (const std::string& want : c.lines) EXPECT_EQ(r.next(), col128(want));
      EXPECT_EQ(r.next(), "EOF");
      EXPECT_EQ(r.next(), "EOF");
      EXPECT_EQ(r.warned, c.warned);
      EXPECT_EQ(r.file.lineno(), static_cast<int>(c.lines.size()));
    }
  }
}

TEST(ScoreFile, ALineLongerThanTheReadBuffer) {
  std::string huge(3u << 20, 'h');
  huge[0] = 'A';
  Reader r(huge + "\r\nnext\n", 1 << 16);
  EXPECT_EQ(r.next(), col128("A" + std::string(127, 'h')));
  EXPECT_EQ(r.next(), col128("next"));
  EXPECT_EQ(r.next(), "EOF");
  EXPECT_EQ(r.warned, std::vector<int>{1});
}

TEST(ScoreFile, StepBackByOneAndTwoLines) {
  Reader r("one\ntwo\nthree\nfour\n");
  EXPECT_EQ(r.file.lineno(), 0);
  EXPECT_EQ(r.next(), col128("one"));
  EXPECT_EQ(r.next(), col128("two"));
  EXPECT_EQ(r.next(), col128("three"));
  EXPECT_EQ(r.file.lineno(), 3);
  EXPECT_EQ(std::string(r.file.current().all()), col128("three"));

  r.file.stepback();
  EXPECT_EQ(r.file.lineno(), 2);
  EXPECT_EQ(std::string(r.file.current().all()), col128("two"));
  EXPECT_EQ(r.next(), col128("three"));
  EXPECT_EQ(r.file.lineno(), 3);

  r.file.stepback();
  r.file.stepback();
  EXPECT_EQ(r.file.lineno(), 1);
  EXPECT_EQ(r.next(), col128("two"));
  EXPECT_EQ(r.next(), col128("three"));
  EXPECT_EQ(r.next(), col128("four"));
  EXPECT_EQ(r.file.lineno(), 4);

  // The steps the score header takes after its numbers: back two, read, back one more.
  r.file.stepback();
  r.file.stepback();
  EXPECT_EQ(r.next(), col128("three"));
  r.file.stepback();
  EXPECT_EQ(r.next(), col128("three"));
  EXPECT_EQ(r.next(), col128("four"));
  EXPECT_EQ(r.next(), "EOF");
  EXPECT_EQ(r.file.lineno(), 4);
}

TEST(ScoreFile, StepBackAtTheEndGivesTheLastLineAgain) {
  Reader r("one\nlast");
  EXPECT_EQ(r.next(), col128("one"));
  EXPECT_EQ(r.next(), col128("last"));
  EXPECT_EQ(r.next(), "EOF");
  r.file.stepback();
  EXPECT_EQ(r.next(), col128("last"));
  EXPECT_EQ(r.file.lineno(), 2);
  EXPECT_EQ(r.next(), "EOF");
}

TEST(ScoreFile, TheLongLineWarningComesOncePerLine) {
  std::string longa(200, 'a'), longb(130, 'b');
  Reader r(longa + "\n" + longb + "\nshort\n");
  EXPECT_EQ(r.next(), col128(longa));
  EXPECT_EQ(r.next(), col128(longb));
  r.file.stepback();
  r.file.stepback();
  EXPECT_EQ(r.next(), col128(longa));
  EXPECT_EQ(r.next(), col128(longb));
  r.file.stepback();
  EXPECT_EQ(r.next(), col128(longb));
  EXPECT_EQ(r.next(), col128("short"));
  EXPECT_EQ(r.warned, (std::vector<int>{1, 2}));
}

// The lines of a text and the kinds of their characters: 64 bytes at a time as one byte
// after the other, and as kinds::of gives them, wherever the line ends fall, from any line on
// and in batches of any size.
TEST(ScoreFile, LinesScannedWideAndByteByByteAgree) {
  const std::string alphabet = "\n\n /\\XrPmVRAhwKMI abcxyz0189%\"\r\t\x80\xff";
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::string buf;
  for (int i = 0; i < 20000; ++i) {
    // Runs without a line end now and then, so that lines of every length up to 200 occur.
    char c = alphabet[next() % alphabet.size()];
    if (c == '\n' && next() % 4 != 0) c = 'q';
    if (next() % 3000 == 0) buf += std::string(next() % 200, '/');
    buf += c;
  }
  bool wide = kinds::canscanwide();
  kinds::Batch bytebatch, widebatch;
  const std::vector<kinds::Found>&bytewise = bytebatch.lines, &widely = widebatch.lines;
  for (size_t cut : {buf.size(), buf.size() - 1, buf.size() - 37}) {
    std::string_view text = std::string_view(buf).substr(0, cut);
    size_t from = 0;
    while (from < text.size()) {
      size_t most = 1 + next() % 40;
      kinds::scanlines(text, from, most, bytebatch, false);
      kinds::scanlines(text, from, most, widebatch, wide);
      ASSERT_EQ(bytewise.size(), widely.size()) << from;
      ASSERT_FALSE(bytewise.empty());
      ASSERT_LE(bytewise.size(), most);
      for (size_t i = 0; i < bytewise.size(); ++i) {
        const kinds::Found &f = bytewise[i], &g = widely[i];
        ASSERT_EQ(f.at, from);
        ASSERT_EQ(std::tie(f.at, f.len, f.n, f.kind, f.ended),
                  std::tie(g.at, g.len, g.n, g.kind, g.ended))
            << f.at;
        size_t lf = text.find('\n', from);
        ASSERT_EQ(f.len, (lf == std::string_view::npos ? text.size() : lf) - from);
        ASSERT_EQ(f.ended, lf != std::string_view::npos);
        ASSERT_EQ(f.n, f.len - (f.len > 0 && text[from + f.len - 1] == '\r'));
        ASSERT_EQ(f.kind, kinds::of(text.substr(from, f.len))) << from;
        // The first two characters are kept for a line of at most 128 columns.
        bool kept = f.n <= static_cast<size_t>(linewidth);
        ASSERT_EQ(f.first, kept && f.n >= 1 ? text[from] : ' ') << from;
        ASSERT_EQ(f.second, kept && f.n >= 2 ? text[from + 1] : ' ') << from;
        ASSERT_EQ(std::tie(f.first, f.second), std::tie(g.first, g.second)) << from;
        from += f.len + 1;
      }
    }
  }
}

// Lines found ahead on a thread of their own are those found here: the same texts, kinds,
// line numbers and steps back, whichever way each line is read, in a score of many batches
// (and a line longer than several of them).
TEST(ScoreFile, LinesFoundAheadAreTheLinesFoundHere) {
  unsigned seed = 11;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::string data;
  for (int i = 0; i < 30000; ++i) {
    data += std::string(next() % 40, "ab/\\X r"[next() % 7]);
    if (next() % 50 == 0) data += std::string(140, 'c');  // longer than 128 columns
    if (i == 20000) data += std::string(700000, 'd');
    data += next() % 9 == 0 ? "\r\n" : "\n";
  }
  data += "last line, no line end";
  auto readall = [&](size_t aheadfrom) {
    ScoreFile f(std::make_unique<ChunkSource>(data, 1 << 30), nullptr, aheadfrom);
    std::vector<std::string> got;
    unsigned pick = 5;
    for (;;) {
      pick = pick * 1103515245u + 12345u;
      const kinds::Found* found;
      Line l;
      if ((pick >> 16) % 3 != 0 && f.readfound(found)) {
        got.push_back(std::string(f.text().substr(found->at, found->n)) + "|" +
                      std::to_string(found->kind) + "|" + std::to_string(found->trim) + "|" +
                      std::to_string(found->form));
      } else if (f.read(l)) {
        got.push_back(std::string(l.all()));
      } else {
        break;
      }
      got.back() += "|" + std::to_string(f.lineno());
      if ((pick >> 20) % 7 == 0) f.stepback();
    }
    return got;
  };
  std::vector<std::string> here = readall(SIZE_MAX), ahead = readall(0);
  EXPECT_GT(here.size(), 30000u);
  EXPECT_EQ(here, ahead);
}

// A score given up before its end leaves the thread that finds its lines ahead stopped.
TEST(ScoreFile, AScoreLeftHalfReadStopsItsFinder) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += "a b c /\n";
  for (int k = 0; k < 20; ++k) {
    ScoreFile f(std::make_unique<ChunkSource>(data, 1 << 30), nullptr, 0);
    const kinds::Found* found;
    for (int i = 0; i < k * 997; ++i) ASSERT_TRUE(f.readfound(found));
  }
}

TEST(ScoreFile, AFailingReadIsReported) {
  ScoreFile f(std::make_unique<FailingSource>(), nullptr);
  Line l;
  EXPECT_THROW(f.read(l), IoError);
}

}  // namespace
}  // namespace dovrel
