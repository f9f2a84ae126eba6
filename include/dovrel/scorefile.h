// The score file, read line by line with a step back: each line cut at column 128 (the score
// language's line width) and blank-padded, its line end (LF, or CR LF) not part of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/io.h"
#include "dovrel/text.h"

namespace dovrel {

class ScoreFile {
 public:
  // warn is called once for each line longer than 128 columns, with its number.
  ScoreFile(std::unique_ptr<ByteSource> src, std::function<void(std::int64_t)> warn);

  // The next line; false at the end of the file. Throws IoError.
  bool read(Line& into);
  // The next line as its text stands in the file, when that is at hand already and is the
  // whole line: no more than 128 columns, no CR before its line end. Otherwise false, and
  // nothing is read (read() then takes the line). The text lasts until the next read; the
  // line counts as read, as with read().
  bool readtext(std::string_view& text);
  // Back by one line: the next read returns again the line read last.
  void stepback();
  // The file's size, as far as it is known (0 when it is not).
  size_t size() const { return src_->size(); }
  // Number of the line read last (0 before the first), and that line.
  std::int64_t lineno() const { return pos_; }
  const Line& current() const;

 private:
  bool fetch(Line& into);  // reads a new line from the source
  // Hands out a line of `total` characters (its LF not counted): head holds its first
  // headlen (all of them, or at least 129), and last is its last character.
  void deliver(Line& into, const char* head, size_t headlen, size_t total, char last);
  bool fill();

  static constexpr int kept = 4;  // lines remembered for stepping back
  // A remembered line. A line taken by readtext() is only pointed at while its text lies in
  // the buffer, and copied when the buffer is about to change or the line is asked for.
  struct Kept {
    Line line;
    const char* at = nullptr;  // the text in the buffer, if it is not in `line` yet
    size_t n = 0;
  };
  static void settle(Kept& k);
  std::unique_ptr<ByteSource> src_;
  std::function<void(std::int64_t)> warn_;
  std::vector<char> buf_;
  size_t bpos_ = 0, bend_ = 0;
  bool srcdone_ = false;
  mutable Kept hist_[kept];
  std::int64_t count_ = 0;  // lines fetched from the source
  std::int64_t pos_ = 0;    // lines handed out (count_ minus the steps back)
  bool ended_ = false;
  Line blank_;
};

}  // namespace dovrel
