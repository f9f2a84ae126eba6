// The score file: read once into one buffer (mapped where the system can, else read whole),
// and handed out line by line with a step back: each line cut at column 128 (the score
// language's line width) and blank-padded, its line end (LF, or CR LF) not part of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dovrel/io.h"
#include "dovrel/text.h"

namespace dovrel {

// What a line holds, as found by one scan of its bytes: bits of the characters that call for
// a rule of their own.
namespace kinds {
inline constexpr unsigned slash = 1;      // "/"
inline constexpr unsigned backslash = 2;  // a backslash
inline constexpr unsigned x = 4;          // "X"
inline constexpr unsigned command = 8;    // a command letter, PmVRAhwKMI
inline constexpr unsigned rest = 16;      // "r"
inline constexpr unsigned dbl = 32;       // "//"
// The kinds of the characters of a text, all together.
unsigned of(std::string_view text);
// One line of a score as a scan finds it: where it begins, its bytes before the LF (or before
// the end of the text, when no LF ends it), those without a CR of a CR LF line end, and the
// kinds of its characters.
struct Found {
  size_t at = 0, len = 0, n = 0;
  unsigned char kind = 0;
  bool ended = false;  // an LF ends it
  // For a line of at most 128 columns: its length without its trailing blanks, what the
  // body needs to know of it before its rules run (staffform), and its first two characters
  // (a blank past its end), which tell a comment line and the parts it goes to.
  unsigned char trim = 0, form = 0;
  char first = ' ', second = ' ';
};
// A plain staff line with X words as the body takes it once the plain ones are gone
// (stripxwords), worked out when the line is found, where that can be told without the run:
// `line`, its place among the lines found; `gone`, the line was one X word and nothing of it
// is written; else its text, n bytes: the first n of the line itself (prefix), or n bytes at
// `at` in the scan's text; `form`, the forms bits of its free slashes (known, slash, dbl)
// and whether it ends in "/" (endslash); marked, whether it holds an "r" or a backslash.
struct Stripped {
  std::uint32_t line = 0, at = 0;
  unsigned char n = 0, form = 0;
  bool marked = false, prefix = false, gone = false;
};
// What one scan finds: the lines, and their X words.
struct Batch {
  std::vector<Found> lines;
  std::vector<Stripped> stripped;  // in the order of their lines
  std::string text;                // the texts of those that are not a prefix of their line
};
// The lines of text from `from` (the beginning of a line) on, at most `most` of them, each
// with its kinds, found in one pass over their bytes; out is cleared first. wide: 64 bytes at
// a time, where the processor can (canscanwide).
// until: only the lines that begin before it.
void scanlines(std::string_view text, size_t from, size_t most, Batch& out, bool wide,
               size_t until = SIZE_MAX);
bool canscanwide();
}  // namespace kinds

class ScoreFile {
 public:
  // warn is called once for each line longer than 128 columns, with its number. A score of
  // at least `aheadfrom` bytes has its lines found ahead, on a thread of its own, while the
  // lines found are read (0: any score; the default: none).
  ScoreFile(std::unique_ptr<ByteSource> src, std::function<void(std::int64_t)> warn,
            size_t aheadfrom = SIZE_MAX);
  // A piece of a score read already: the lines of `text` (which stays as long as this file)
  // from `from`, the beginning of line `before` + 1, on; its lines are found as they are read.
  ScoreFile(std::string_view text, size_t from, std::int64_t before,
            std::function<void(std::int64_t)> warn);
  ~ScoreFile();
  ScoreFile(const ScoreFile&) = delete;
  ScoreFile& operator=(const ScoreFile&) = delete;

  // The next line; false at the end of the file. Throws IoError when the file could not be
  // read as far as this line.
  bool read(Line& into);
  // The next line as it was found (its text: text().substr(found->at, found->n), its line end
  // not part of it), when it is a new line of no more than 128 columns. Otherwise false, and
  // nothing is read (read() then takes the line). The line counts as read, as with read().
  bool readfound(const kinds::Found*& found);
  // The new lines found ahead, from the next one on, as far as the lines found at once
  // reach: none when a step back is pending, or at the end of the file. passed(k): the first
  // k of them count as read, as by readfound(); each must be one readfound() takes.
  std::pair<const kinds::Found*, size_t> ahead();
  void passed(size_t k);
  // What was worked out for the X words of a line found, one of ahead()'s or the one
  // readfound() gave last, when it could be: else nullptr. Its text, when it has one (line:
  // the line's own text).
  const kinds::Stripped* stripped(const kinds::Found& f) const;
  std::string_view strippedtext(const kinds::Stripped& s, std::string_view line) const {
    return s.prefix ? line.substr(0, s.n) : std::string_view(batch_->text).substr(s.at, s.n);
  }
  // Back by one line: the next read returns again the line read last.
  void stepback();
  // Number of the line read last (0 before the first), and that line.
  std::int64_t lineno() const { return pos_; }
  const Line& current() const;
  // The text of the line read last as it stands in the buffer (empty before the first).
  std::string_view currenttext() const;
  // The whole score.
  std::string_view text() const { return all_; }
  // Where the next new line begins, and whether a step back is pending (the next line is
  // then one read before).
  size_t nextat() const { return next_; }
  bool stepping() const { return pos_ < count_; }
  // The lines from `at` on are no longer handed out by ahead(), and the reading is at its
  // stop (atstop) once the next line is the new one there, or one beyond it.
  void stopat(size_t at) { stop_ = at; }
  bool atstop() const { return pos_ == count_ && next_ >= stop_; }
  // Where the line handed out next begins: one read before, when a step back is pending.
  size_t nextlineat() const { return pos_ < count_ ? hist_[pos_ % kept].at : next_; }
  // From now on the lines are found on the reading's own thread, none ahead: false when
  // they are being found ahead already. findahead(): from the next line on they are found
  // ahead again, as the file was made to.
  bool findhere() {
    if (finder_) return false;
    aheadfrom_ = SIZE_MAX;
    return true;
  }
  void findahead();
  // Whether the whole file could be read.
  bool whole() const { return !failed_; }
  // The reading goes on from where another reading of the same score (a piece of it, read
  // on its own) stands, as if it had read that reading's lines itself. For a reading whose
  // lines are not found ahead (findhere).
  void takeover(const ScoreFile& other);

 private:
  bool fetch();  // takes a new line from the buffer into the history

  static constexpr int kept = 4;  // lines remembered for stepping back
  struct Kept {
    size_t at = 0, n = 0;              // the line's text in the buffer, its CR line end not counted
    mutable std::optional<Line> line;  // made when asked for
  };
  const Line& lineof(const Kept& k) const;
  std::unique_ptr<ByteSource> src_;
  std::function<void(std::int64_t)> warn_;
  bool wide_;                    // lines scanned 64 bytes at a time
  size_t aheadfrom_, findfrom_;  // the size from which lines are found ahead, now and as made
  // The lines found by the last scan (here, or by the finder ahead), and the next of them
  // that may be handed out.
  class Finder;
  std::unique_ptr<Finder> finder_;
  kinds::Batch found_;
  const kinds::Batch* batch_ = nullptr;
  const kinds::Found* lines_ = nullptr;  // batch_'s lines
  size_t nbatch_ = 0, nextfound_ = 0;
  bool foundall_ = false;  // the finder has handed over every line
  bool nextbatch();        // false when no line is left to find
  void lastline();         // the score's last line is taken: nothing is left to find
  std::vector<char> own_;  // the score, when it has to be read rather than mapped
  std::string_view all_;
  std::optional<IoError> failed_;  // the file could be read only as far as all_ reaches
  size_t next_ = 0;                // where the next new line begins
  size_t stop_ = SIZE_MAX;
  Kept hist_[kept];
  std::int64_t count_ = 0;  // lines taken from the buffer
  std::int64_t pos_ = 0;    // lines handed out (count_ minus the steps back)
  Line blank_;
};

}  // namespace dovrel
