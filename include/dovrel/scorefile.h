// The score file: read once into memory of the run's own, split into lines as they are read,
// and handed out line by line with a step back. A line's end (LF, or CR LF) is not part of it;
// as a Line it is cut at column 128 (the score language's line width) and blank-padded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dovrel/io.h"
#include "dovrel/text.h"

namespace dovrel {

class ScoreFile {
 public:
  // warn is called once for each line longer than 128 columns, with its number, as the line
  // is read.
  ScoreFile(std::unique_ptr<ByteSource> src, std::function<void(std::int64_t)> warn);
  ScoreFile(const ScoreFile&) = delete;
  ScoreFile& operator=(const ScoreFile&) = delete;

  // The next line; false at the end of the file. Throws IoError when the file could not be
  // read as far as this line.
  bool read(Line& into) {
    std::string_view text;
    if (!readtext(text)) return false;
    into.assign(text);  // cut at column 128
    return true;
  }
  // The same line as its bytes stand in the score, neither cut nor padded.
  bool readtext(std::string_view& text) {
    if (pos_ == count_ && !fetch()) return false;
    const Kept& k = hist_[static_cast<std::uint64_t>(pos_) % kept];
    text = all_.substr(k.at, k.n);
    ++pos_;
    return true;
  }
  // Whether the next line is a new one (no step back is pending), and where it begins.
  bool fresh() const { return pos_ == count_; }
  size_t nextat() const { return next_; }
  // The next line, a new one, is known to be the n bytes at nextat() (of at most 128
  // columns), its line end `end` bytes more: it is read as by readtext(), without a look at
  // its bytes.
  std::string_view passline(size_t n, size_t end) {
    Kept& k = hist_[static_cast<std::uint64_t>(count_) % kept];
    k.at = next_;
    k.n = n;
    k.line.reset();
    next_ += n + end;
    ++count_;
    ++pos_;
    return all_.substr(k.at, n);
  }
  // Back by one line: the next read returns again the line read last (up to three lines).
  void stepback();
  // Number of the line read last (0 before the first), and that line.
  std::int64_t lineno() const { return pos_; }
  const Line& current() const;
  // The text of the line read last as it stands in the score (empty before the first).
  std::string_view currenttext() const;
  // The whole score, without the UTF-8 byte-order mark that some editors put before its first
  // line (markskipped: it had one).
  std::string_view text() const { return all_; }
  bool markskipped() const { return markskipped_; }
  // The number of the score line that holds the byte at `at` of text().
  std::int64_t lineof(const char* at) const;

 private:
  bool fetch();     // takes a new line from the score into the history
  void readall();   // reads the whole score from a source that does not hold it whole

  static constexpr int kept = 4;  // lines remembered for stepping back
  struct Kept {
    size_t at = 0, n = 0;              // the line's text in the score, its CR line end not counted
    mutable std::optional<Line> line;  // made when asked for
  };
  const Line& lineof(const Kept& k) const;
  std::unique_ptr<ByteSource> src_;
  std::function<void(std::int64_t)> warn_;
  std::vector<char> own_;  // the score, when the source does not hold it whole
  std::string_view all_;
  std::optional<IoError> failed_;  // the file could be read only as far as all_ reaches
  bool markskipped_ = false;
  size_t next_ = 0;                // where the next new line begins
  Kept hist_[kept];
  std::int64_t count_ = 0;  // lines taken from the score
  std::int64_t pos_ = 0;    // lines handed out (count_ minus the steps back)
  Line blank_;
};

}  // namespace dovrel
