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
float readtoken(Job& job, Line& l, int s, int& icol, std::string& token);

// Reads the next number token after column icol of l. Whenever the line is used up (icol
// 128), refill() first puts the next line in l; a number never begins in column 128.
template <class Refill>
float nextnumber(Job& job, Line& l, int& icol, Refill refill, std::string& token) {
  for (;;) {
    if (icol == linewidth) {
      refill();
      icol = 0;
    }
    for (int c = icol + 1; c < linewidth; ++c)
      if (l(c) != ' ') return readtoken(job, l, c, icol, token);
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
  Text<80> symtext;
  int symlen = 0;
};
void nextsym(Job& job, const Line& l, int len, int ipstart, Symbol& sym);

// The part file being written by the part pass.
class PartFile {
 public:
  PartFile(Job& job, std::string name);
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
  [[noreturn]] static void cannotcreate(Job& job, const std::string& name, const IoError& e);
  [[noreturn]] static void cannotwrite(Job& job, const std::string& name, const IoError& e);

 private:
  void flush();
  void writeany(std::string_view text);
  // Part files are written a quarter of a megabyte at a time: writing in much smaller pieces
  // costs the system more per byte, and a larger buffer costs its first filling (fresh memory)
  // and falls out of the processor's cache.
  static constexpr size_t flushsize = size_t{1} << 18;
  [[noreturn]] void failed(const IoError& e);
  Job& job_;
  std::string name_;
  std::unique_ptr<ByteSink> sink_;
  // The lines not yet written out: used_ of the buffer's size_ bytes.
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0, size_ = 0;
};

// The part's line in hand and its reading from the part's scratch store.
struct PartReader {
  Job& job;
  int iv;
  Line& hold;  // the line in hand
  // The next line of the store into l; false at its end.
  bool read(Line& l);
  // The next line of the store as it is stored, not yet in hand, and whether it holds an "r"
  // or a backslash; false at its end.
  bool readtext(std::string_view& text, Origin& origin, bool& marked) {
    return job.store(iv).readtext(text, origin, marked);
  }
  // Puts a line got from readtext() in hand in l, as read() does.
  void take(Line& l, std::string_view text, const Origin& origin) { take(l, text, text, origin); }
  // Puts text in hand in l, a part of the stored line `stored` (what is left of it after a
  // rest run), which a stop shows.
  void take(Line& l, std::string_view text, std::string_view stored, const Origin& origin);
};

// Reads the next header number of part iv's store (comment lines among them go to the part
// file in their place).
float readpartnum(PartReader& in, PartFile& out, int& icol);

// Reads the twelve header numbers of part iv back, writes them for the part, resolving the
// placeholders, and returns the meter (items 3 and 4).
void writepartheader(PartReader& in, PartFile& out, int& meternum, int& meterden);

// The two header formats: an integer, and a decimal with two places, right-aligned in five
// columns (a value that does not fit is written whole).
std::string fmtint(long long v);
std::string fmtdec(float v);

}  // namespace dovrel
