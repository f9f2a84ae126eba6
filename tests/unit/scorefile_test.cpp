// The score file reader: 128-column lines, line ends, the step back, line numbers and the
// warning for a long line.
#include "dovrel/scorefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dovrel/io.h"

namespace dovrel {
namespace {

// Hands out the bytes of a string at most `chunk` at a time, so that a line end can fall
// between two reads.
class ChunkSource : public ByteSource {
 public:
  // The chunk size must be above 0, since a read of 0 bytes would look like the end of the data.
  ChunkSource(std::string data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  size_t read(char* buf, size_t n) override {
    // The smallest of the room in the buffer, the chunk size and what is left. Once everything is
    // handed out this is 0, which tells the reader that the data has ended.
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
  // Declared before file, so that it exists before the reader that reports into it is built and
  // outlives it.
  std::vector<int> warned;
  ScoreFile file;
  // The callback keeps the address of this Reader, so the object must stay where it was built. The
  // default chunk is larger than any data used here and leaves the size of a read to the caller's
  // buffer.
  Reader(const std::string& data, size_t chunk = 1 << 30)
      : file(std::make_unique<ChunkSource>(data, chunk), [this](int n) { warned.push_back(n); }) {}

  // The line read next, as its 128 columns, or "EOF".
  std::string next() {
    // The Line starts with old text so that a read which failed to blank the columns behind a
    // short line would show. "EOF" cannot be confused with a line, because a line comes back with
    // all 128 columns.
    Line l("leftover text of an earlier line");
    return file.read(l) ? std::string(l.all()) : "EOF";
  }
};

// Cuts first, then pads, so the result has 128 characters for short and long input alike.
std::string col128(const std::string& s) {
  std::string p = s.substr(0, 128);
  p.resize(128, ' ');
  return p;
}

// A CR belongs to the line end only directly before LF or as the last byte of the file. With 128
// a's and "\r\r\n" the second CR goes with the LF, but the first is text in column 129, so the
// line is cut and warned about.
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
  // One byte at a time puts each CR and its LF into different reads, and 127 breaks a full line
  // just before its last column. The results must not depend on where the reads divide the data.
  for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(127), size_t(1) << 30}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", read " + std::to_string(chunk) + " bytes at a time");
      Reader r(c.data, chunk);
      for (const std::string& want : c.lines) EXPECT_EQ(r.next(), col128(want));
      EXPECT_EQ(r.next(), "EOF");
      // Asking again at the end must give the end again, and neither attempt may raise the line
      // number checked below.
      EXPECT_EQ(r.next(), "EOF");
      EXPECT_EQ(r.warned, c.warned);
      EXPECT_EQ(r.file.lineno(), static_cast<int>(c.lines.size()));
    }
  }
}

TEST(ScoreFile, ALineLongerThanTheReadBuffer) {
  // Three MiB in pieces of 64 KiB take 48 reads for this one line. The A in front shows that the
  // columns kept are the line's first 128 and not those of a later piece.
  std::string huge(3u << 20, 'h');
  huge[0] = 'A';
  Reader r(huge + "\r\nnext\n", 1 << 16);
  EXPECT_EQ(r.next(), col128("A" + std::string(127, 'h')));
  EXPECT_EQ(r.next(), col128("next"));
  EXPECT_EQ(r.next(), "EOF");
  // One warning for the whole line, however many reads it spans.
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

  // Stepping back makes the line before the current one, and the next read returns the line
  // stepped away from.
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

// A line as its bytes stand (the fast way of the body) and as a Line agree, step back
// included, and every byte's line number is that of the line it stands in.
TEST(ScoreFile, TextAndLineOfTheSameLineAgree) {
  const std::string data = std::string(130, 'x') + "\r\nc d /\r\n\n" + "last";
  Reader r(data);
  std::string_view t;
  ASSERT_TRUE(r.file.readtext(t));
  // The view shows all 130 characters, while current() gives the same line cut to 128 columns.
  EXPECT_EQ(t, std::string(130, 'x'));  // neither cut nor padded, its CR LF not part of it
  EXPECT_EQ(std::string(r.file.current().all()), col128(std::string(130, 'x')));
  ASSERT_TRUE(r.file.readtext(t));
  EXPECT_EQ(t, "c d /");
  // Both ways of reading share one position, so a line taken as text can be stepped back over and
  // read again as a Line.
  r.file.stepback();
  EXPECT_EQ(r.next(), col128("c d /"));
  ASSERT_TRUE(r.file.readtext(t));
  EXPECT_EQ(t, "");
  ASSERT_TRUE(r.file.readtext(t));
  EXPECT_EQ(t, "last");
  EXPECT_EQ(r.file.lineof(t.data()), 4);
  EXPECT_EQ(r.file.lineof(r.file.text().data()), 1);
  EXPECT_FALSE(r.file.readtext(t));
  EXPECT_EQ(r.warned, (std::vector<int>{1}));
}

TEST(ScoreFile, AFailingReadIsReported) {
  // Built outside the EXPECT_THROW, so the error has to come out of read and not out of the
  // constructor. No line is ever completed, so no warning callback is needed.
  ScoreFile f(std::make_unique<FailingSource>(), nullptr);
  Line l;
  EXPECT_THROW(f.read(l), IoError);
}

}  // namespace
}  // namespace dovrel
