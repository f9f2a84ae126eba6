// Number and symbol reading: header numbers, the symbol scanner, and the rewriting of a
// part's header numbers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dovrel/io.h"
#include "dovrel/job.h"
#include "dovrel/text.h"

namespace dovrel {

// What readin writes to the parts for one header number (the caller's code `iread`).
enum iread : int {
  asread = 0,         // the number as written in the score
  ownstaves = 1,      // "-999", the placeholder of the part's own number of staves
  oneinstrument = 2,  // "1": a part is one instrument
  ownpages = 3,       // "-998", the placeholder of the part's own page count
  fixed11 = 4,        // "20", the value every part takes for number 11
  fixed12 = 5,        // ".05", the value every part takes for number 12
  notwritten = -1,    // no line: a staff count, which a part, one instrument, does not keep
};

// The placeholders, as numbers: a part's header holds -999 where the part's own number of
// staves goes and -998 where its page count goes, known only when the part is finished.
inline constexpr int stavesplaceholder = 999;
inline constexpr int pagesplaceholder = 998;

// The positions of the header numbers that the reading of a header looks at, in the order in
// which the numbers stand (the README's table says what each of the twelve holds).
namespace item {
inline constexpr int staves = 1;       // the score's number of staves; a part's own
inline constexpr int instruments = 2;  // the instrument count; when not positive, the staff
                                       // count of each instrument follows it
inline constexpr int meternum = 3;     // the meter's upper number: beats in a bar
inline constexpr int meterden = 4;     // the meter's lower number: the note value of a beat
inline constexpr int pages = 9;        // the score's number of pages; a part's own
inline constexpr int systems = 10;     // the number of systems of the whole score: nsyst
inline constexpr int last = 12;        // twelve numbers in all
}  // namespace item

// A part has one page for every twelve systems, or fewer.
inline constexpr int systemsperpage = 12;

// Whether c can be part of a header number token.
inline bool numberchar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// Moves icol one column on and returns the character there; when the line is used up
// (icol 128), refill() first puts the next line in l and icol goes back to 0.
template <class Refill>
char fetchchar(Line& l, int& icol, Refill refill) {
  if (icol == linewidth) {
    refill(l);
    icol = 0;
  }
  ++icol;
  return l(icol);
}

// Reads the number token that begins at column s of l, leaving icol on the character that
// ended it (column 128 at the latest), and converts it. A token that is no decimal number,
// or is longer than 9 characters, is refused. Stops on a character that is no number
// character ("Found "c" instead of number").
float readtoken(Voice& v, Line& l, int s, int& icol, std::string& token);

// Reads the next number token after column icol of l. Whenever the line is used up (icol
// 128), refill() first puts the next line in l; a number never begins in column 128.
template <class Refill>
float nextnumber(Voice& v, Line& l, int& icol, Refill refill, std::string& token) {
  for (;;) {
    if (icol == linewidth) {
      refill();
      icol = 0;
    }
    for (int c = icol + 1; c < linewidth; ++c)
      if (l(c) != ' ') return readtoken(v, l, c, icol, token);
    icol = linewidth;
  }
}

// The next header number of the score, writing to every part of the selection what code
// tells. icol is the column of the last character consumed (128: read a new line first).
float readin(Job& job, Line& l, int& icol, int code);

// Whole numbers from header values: add 0.1 and truncate toward zero.
int whole(float v);
// Rounds half away from zero.
long long rounded(float v);

// The next symbol of a line (a run of non-blank characters) after column ipstart.
struct Symbol {
  int iplast = 0;
  std::string_view symtext;  // its first 80 characters at most, in the line scanned
  int symlen = 0;
};
inline constexpr int symwidth = 80;
// l: the columns of a line (past its end, blanks), len: its trimmed length.
void nextsym(Voice& v, std::string_view l, int len, int ipstart, Symbol& sym);
inline void nextsym(Voice& v, const Line& l, int len, int ipstart, Symbol& sym) {
  nextsym(v, l.all(), len, ipstart, sym);
}

// The part file being written by the part pass.
class PartFile {
 public:
  PartFile(Voice& v, std::string name);
  ~PartFile();
  // Writes text as one line.
  void write(std::string_view text) {
    // Most lines fit in the buffer as it is, and fill no flush.
    if (size_ - used_ > text.size() + 1 && used_ + text.size() + 1 < flushsize) {
      if (!text.empty()) std::memcpy(buf_.get() + used_, text.data(), text.size());
      used_ += text.size();
      buf_[used_++] = '\n';
      return;
    }
    writeany(text);
  }
  // Writes a line up to its trimmed length; an all-blank line as one blank.
  void writeline(const Line& l);
  void writeline(std::string_view text);
  void close();
  const std::string& name() const { return name_; }

  // The refusals of a part file that cannot be created or written.
  [[noreturn]] static void cannotcreate(Voice& v, const std::string& name, const IoError& e);
  [[noreturn]] static void cannotwrite(Voice& v, const std::string& name, const IoError& e);

 private:
  void flush();
  void writeany(std::string_view text);
  // Part files are written a quarter of a megabyte at a time: writing in much smaller pieces
  // costs the system more per byte, and a larger buffer costs its first filling (fresh memory)
  // and falls out of the processor's cache.
  static constexpr size_t flushsize = size_t{1} << 18;
  [[noreturn]] void failed(const IoError& e);
  Voice& voice_;
  std::string name_;
  std::unique_ptr<ByteSink> sink_;
  // The lines not yet written out: used_ of the buffer's size_ bytes.
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0, size_ = 0;
};

// Where the part's text in hand came from, for the location line of a stop.
struct PassPlace {
  Origin origin;             // score line of the part's line in hand
  Line text;                 // the part's line in hand, once a stop asks for it
  std::string_view pending;  // the part's line in hand as stored, before it is put in text
  Origin meterorigin;        // the part's header line holding the meter's denominator
  Line metertext;
  // The part's line in hand.
  const Line& intext() {
    if (pending.data() != nullptr) {
      text.assign(pending);
      pending = {};
    }
    return text;
  }
};

// The lines of a part as the body left them: those of the leading lines meant for it, then
// those of its own store.
class PartLines {
 public:
  PartLines(const Leading& leading, const Scratch& own, int iv)
      : leading_(leading), own_(own), bit_(static_cast<std::uint16_t>(1u << iv)) {}
  // A place among the lines.
  struct At {
    Scratch::Cursor lead, own;
    size_t leadline = 0;  // the leading line read next
    bool inlead = true;
  };
  // The line at `at`, as it is stored; `at` moves past it. False at the end.
  bool next(At& at, std::string_view& text, Origin& origin) const {
    // Past the leading lines (most of a part) the part's own store alone is read.
    if (!at.inlead) return own_.next(at.own, text, origin);
    return nextleading(at, text, origin);
  }

 private:
  bool nextleading(At& at, std::string_view& text, Origin& origin) const;
  const Leading& leading_;
  const Scratch& own_;
  std::uint16_t bit_;
};

// A part being finished: its lines, its names (the part file's, the score's) and its place
// (the line in hand), and of the score's shape its own number of staves and the systems of
// the whole score. It refuses for its own part: a stop points at the score line that its
// line in hand came from.
class Part : public Voice {
 public:
  Part(World& w, const Job& run, int iv, std::string file);

  const int iv;
  const int staves;     // the part's own number of staves
  const int nsyst;      // the systems of the whole score
  const bool fastlines;
  const std::string file;  // the part file's name
  PassPlace place;
  Line hold;  // the line in hand

  // The next line into l, put in hand; false at the end.
  bool read(Line& l);
  // The next line as it is stored, not yet in hand; false at its end.
  bool readtext(std::string_view& text, Origin& origin) { return lines_.next(at_, text, origin); }
  // Puts a line got from readtext() in hand in l, as read() does.
  void take(Line& l, std::string_view text, const Origin& origin) { take(l, text, text, origin); }
  // Puts text in hand in l, a part of the stored line `stored`, which a stop shows.
  void take(Line& l, std::string_view text, std::string_view stored, const Origin& origin);
  // The place read next, and the lines from any place on, to read again.
  const PartLines::At& at() const { return at_; }
  const PartLines& lines() const { return lines_; }
  // The number of the score line an origin stands for.
  std::int64_t lineof(const Origin& o) const;

  // The message of a part's lines that end where `expected` was to come.
  std::string endswhere(std::string_view expected) const;
  const std::string& scorename() const override { return scorename_; }

 protected:
  void where(std::string what) override;

 private:
  std::string scorename_;
  std::string_view score_;
  PartLines lines_;
  PartLines::At at_;
};

// Reads the next header number of the part's lines (comment lines among them go to the part
// file in their place).
float readpartnum(Part& in, PartFile& out, int& icol);

// Reads the part's twelve header numbers back, writes them for the part, resolving the
// placeholders, and returns the meter (items 3 and 4).
void writepartheader(Part& in, PartFile& out, int& meternum, int& meterden);

// The two header formats: an integer, and a decimal with two places, right-aligned in five
// columns (a value that does not fit is written whole).
std::string fmtint(long long v);
std::string fmtdec(float v);

}  // namespace dovrel
