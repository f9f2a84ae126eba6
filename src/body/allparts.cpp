// Commands for all parts: the first staff's lines carry commands that every part needs.
// Each command word is copied to every part of the selection and cut out of the line; P and I
// words are cut out only, an MS span goes whole to every part, an R word that closes the
// staff's input stays for the other instruments, and an AN line names one part's file.
#include <algorithm>
#include <array>
#include <string>

#include "dovrel/body.h"

namespace dovrel {

namespace {

// The letters of the commands for all parts, in the order they are taken out of a line.
constexpr std::string_view letters = "PmVRAhwKMI";
// Each character's bit among the letters (1 << its place in `letters`), 0 for any other.
constexpr auto letterbit = [] {
  std::array<unsigned, 256> t{};
  for (size_t k = 0; k < letters.size(); ++k) t[static_cast<unsigned char>(letters[k])] = 1u << k;
  return t;
}();

// What became of a letter on the line: no qualifying word, a word cut out, the line
// finished, or the extraction ended by a closing R word.
enum class Outcome { skipped, cut, finished, ends };

// Cuts columns idx to iend - 1 out of the line and puts back text held over an MS span.
void cut(Job& job, BodyState& body, int idx, int iend, int& len) {
  Line& l = job.line;
  l.erase(idx, iend - 1);
  len = trimlen(l, linewidth);
  if (body.heldlen > 0) {
    std::string s(body.heldprefix.cols(1, body.heldlen));
    s += ' ';
    s += l.cols(1, len);
    l.assign(s);
    body.heldlen = 0;
    len = trimlen(l, linewidth);
  }
}

// A quoted P command runs to its closing quote, which must be followed by a blank.
void pcommand(Job& job, int idx, int& iend) {
  const Line& l = job.line;
  int q = freeindex(job, l.usedcols(), "\"");
  if (!(idx < q && q < iend)) return;
  int r = freeindex(job, l.cols(iend, l.used()), "\"");
  if (r == 0) return;
  int q2 = iend - 1 + r;
  if (q2 < linewidth && l(q2 + 1) != ' ') {
    // The message shows the line's first 60 columns, trailing blanks included.
    job.refuse(Stopkind::error,
               {"", "Error copying P with quotes, idxq2: " + std::to_string(q2), l.cols(1, 60)});
  }
  iend = q2 + 1;
}

// An R word followed by a free "/" (on its line, or as " /" on the next) closes the staff's
// input: it stays in place for the other instruments to receive.
bool closesinput(Job& job, BodyState& body, int iend, int& len) {
  Line& l = job.line;
  int t = trimlen(l, linewidth);
  bool restblank = t <= iend;
  if (!restblank) {
    int c = iend + 1;
    while (l(c) == ' ') ++c;
    if (l(c) != '/') return false;
  } else {
    // Nothing follows the word on its line: the next line is read, and the score must not
    // end there. A "/" of that line goes in the column after the word's blank; a word whose
    // blank is column 128 has no such column and is never closed this way, and the line is
    // read again as the next line.
    job.readline(body.peekline, "the line after an R command");
    if (iend >= linewidth || !(body.peekline(1) == ' ' && body.peekline(2) == '/')) {
      job.score->stepback();
      return false;
    }
    l.set(iend + 1, '/');
    len = iend + 1;
  }
  body.endr = true;
  body.endrsym = std::string(1, l(iend - 2)) + l(iend - 1);
  return true;
}

// The part file name of an AN line leads to the score's folder or a folder below it, and
// holds no control character: a score cannot have a file written anywhere else, nor a name
// that the system would read cut short.
void checkanname(Job& job, std::string_view name) {
  constexpr std::string_view within =
      "; a part file is written in the score's folder or a folder below it.";
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c == 127) {
      job.refuse(
          Stopkind::ours,
          {"The part file name of an AN line holds a control character (code " + std::to_string(c) +
           " at character " + std::to_string(i + 1) + "); a part file name is printable text."});
    }
  }
  if (!name.empty() && name[0] == '/') {
    job.refuse(Stopkind::ours, {"The part file name \"" + std::string(name) +
                                "\" of an AN line begins with \"/\"" + std::string(within)});
  }
  for (size_t from = 0; from <= name.size();) {
    size_t to = name.find('/', from);
    if (to == std::string_view::npos) to = name.size();
    if (name.substr(from, to - from) == "..") {
      job.refuse(Stopkind::ours,
                 {"The part file name \"" + std::string(name) +
                  "\" of an AN line climbs out of a folder with \"..\"" + std::string(within)});
    }
    from = to + 1;
  }
}

// The AN line: AN, the part number, and the part file name in double quotes.
void anline(Job& job, int idx) {
  const Line& l = job.line;
  if (idx != 1) {
    job.refuse(Stopkind::error,
               {"", "You entered \"AN...\" somewhere beyond first column; stopping."});
  }
  std::string_view field;
  int namecol;
  if (l(4) == '"') {
    field = l.cols(3, 3);
    namecol = 5;
  } else {
    field = l.cols(3, 4);
    namecol = 6;
  }
  // The field is a decimal integer, blanks in it ignored: a sign, then at least one digit.
  // Parts 1 to 12 have file names, so a negative number is refused with the others.
  std::string digits;
  for (char c : field)
    if (c != ' ') digits += c;
  bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.erase(0, 1);
  bool number = !digits.empty();
  for (char c : digits) number = number && c >= '0' && c <= '9';
  int p = number ? std::stoi(digits) : 0;
  if (negative) p = -p;
  if (!number || p < 1 || p > maxparts) {
    job.refuse(Stopkind::ours, {"The part number of an AN line must be a number 1 to 12, found \"" +
                                std::string(field) + "\"."});
  }
  int close = find(l, "\"", namecol);
  if (close == 0) {
    job.refuse(Stopkind::error, {"", "User-defined part file name must be in quotes"});
  }
  checkanname(job, l.cols(namecol, close - 1));
  int k = close - namecol;
  job.names.partfilelen[p] = k;
  job.names.partfilename[p].assign(l.cols(namecol, close - 1));
  job.names.anline[p] = job.score->lineno();
  job.names.antext[p] = job.score->current();
}

// An MS span runs to the next word M: on its own line, or over the lines that follow.
void msspan(Job& job, BodyState& body, int& idx, int& iend) {
  Line& l = job.line;
  // The closing M is the first M after the word with a blank before it.
  int sm = find(l, " M", iend);
  if (sm != 0) {
    int m = sm + 1;
    iend = m + 1;
    writesel(job, l.cols(idx, m), m + 1 - idx);
    return;
  }
  body.heldprefix.assign(l.cols(1, idx - 1));
  body.heldlen = idx - 1;
  writesel(job, l.from(idx), linewidth + 1 - idx);
  for (;;) {
    job.readline(l, "the closing M of an MS span");
    if (l(1) == '%' && docomments(job, l))
      job.refuse(Stopkind::ours, {job.endswhere("the closing M of an MS span")});
    int m = l(1) == 'M' ? 1 : 0;
    if (m == 0) {
      int b = find(l, " M");
      if (b != 0) m = b + 1;
    }
    if (m != 0) {
      idx = 1;
      iend = m + 1;
      writesel(job, l.cols(1, m), m);
      return;
    }
    writesel(job, l.all(), linewidth);
  }
}

// One letter's command word, if the first free occurrence of the letter qualifies.
Outcome command(Job& job, BodyState& body, char letter, int& len) {
  Line& l = job.line;
  int idx = freeindex(job, l.usedcols(), std::string_view(&letter, 1));
  if (idx == 0) return Outcome::skipped;
  if (idx > 1 && l(idx - 1) != ' ') return Outcome::skipped;
  if (letter == 'M' && l(idx + 1) != 'S') return Outcome::skipped;
  if (inquotes(l, idx)) return Outcome::skipped;

  int iend = find(l, " ", idx + 1);
  if (iend == 0) {
    // The word runs to column 128 with no blank after it: the line is too long (or the
    // word's end lies past what dovrel reads).
    std::string word(l.cols(idx, std::min(linewidth, idx + 11)));
    if (idx + 11 < linewidth) word += "...";
    std::string note = "the command word \"" + word + "\" at column " + std::to_string(idx) +
                       " runs to column 128 with no blank after it; the line must be shortened "
                       "so that a blank follows the word within 128 columns";
    std::int64_t n = job.score->lineno();
    job.refuse(Stopkind::error,
               {"Problem with \"V,R,m,P,A,h,MS, or w\"",
                "Send files to Dr. Kes at " + std::string(contact)},
               {{n, job.score->current(), ""}, {n, {}, note}});
  }
  switch (letter) {
    case 'P':
      pcommand(job, idx, iend);
      break;
    case 'I':
      break;
    case 'R':
      if (closesinput(job, body, iend, len)) return Outcome::ends;
      writesel(job, l.cols(idx, iend - 1), iend - idx);
      break;
    case 'A':
      if (l(idx + 1) == 'N') {
        anline(job, idx);
        return Outcome::finished;
      }
      writesel(job, l.cols(idx, iend - 1), iend - idx);
      break;
    case 'M':
      msspan(job, body, idx, iend);
      break;
    default:
      writesel(job, l.cols(idx, iend - 1), iend - idx);
  }
  cut(job, body, idx, iend, len);
  return len == 0 ? Outcome::finished : Outcome::cut;
}

}  // namespace

bool allparts(Job& job, BodyState& body, int& len) {
  // Which command letters the line holds, as bits in the order of `letters`.
  auto present = [&job] {
    unsigned bits = 0;
    for (char c : job.line.usedcols()) bits |= letterbit[static_cast<unsigned char>(c)];
    return bits;
  };
  // Most lines hold none of the letters: then every search would come back empty. A line
  // with a backslash is searched all the same, since tracing its spans can stop the run.
  unsigned bits = present();
  if (bits == 0 && job.line.usedcols().find('\\') == std::string_view::npos) return true;

  // Once the line as it stands has been searched (and so its spans traced), a letter it does
  // not hold has no word on it.
  bool searched = false;
  for (size_t k = 0; k < letters.size(); ++k) {
    char letter = letters[k];
    // I words are taken until none is left; every other letter once.
    for (;;) {
      if (searched && (bits & (1u << k)) == 0) break;
      Outcome o = command(job, body, letter, len);
      if (o == Outcome::finished) return false;
      if (o == Outcome::ends) return true;
      searched = o != Outcome::cut;
      if (o == Outcome::cut) bits = present();
      if (letter != 'I' || o == Outcome::skipped) break;
    }
  }
  return true;
}

}  // namespace dovrel
