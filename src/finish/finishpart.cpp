// The part pass: a part's scratch store becomes its part file. The lines before the header
// are copied, the header numbers rewritten for the part, and the body copied; for an
// instrument of one staff the meter is followed and whole-bar rest runs are merged.
#include <algorithm>
#include <string>

#include "dovrel/finish.h"

namespace dovrel {

namespace {

// A text command line, told by its first two columns a and b, takes the line after it along:
// Tt, tT, Ti, iT, Tc, ch, h+, +h, h-, -h, "h ", " l" and "l ".
bool textcommand(char a, char b) {
  switch (a) {
    case 'T':
      return b == 't' || b == 'i' || b == 'c';
    case 't':
    case 'i':
      return b == 'T';
    case 'c':
      return b == 'h';
    case 'h':
      return b == '+' || b == '-' || b == ' ';
    case '+':
    case '-':
      return b == 'h';
    case ' ':
      return b == 'l';
    case 'l':
      return b == ' ';
    default:
      return false;
  }
}

// The counted lines of a part after its header numbers, as the header reading wrote them (a
// text command line and the line after it count as one; comment lines among them, or a part
// without the "Ti" lines, shift the count): the blank instrument name line, the part's
// staff-letter line, the closing header line, then "Ti" with the instrument's name; the
// body follows.
constexpr std::int64_t nameline = 1;        // the header's meter takes effect here
constexpr std::int64_t firstbodyline = 5;   // whole-bar rest runs are merged from here on
constexpr std::int64_t firstmeterline = 6;  // a line beginning "m" changes the meter from here on

// A line that the part pass copies as it stands, which most of a part is: any line of a part
// that is copied whole; otherwise one past the first counted line that is no text command
// line and no meter-change line the pass follows, and that the rest search does not look at
// (counted lines 2 to 4, comment lines, double-backslash lines) or that is not marked as
// holding an "r" (so no rest) or a backslash (the rest search would trace its spans, which
// can stop the run). Such a line is copied straight from the store.
bool copiedasis(std::string_view text, bool marked, std::int64_t lineno, bool copyonly) {
  if (text.size() > static_cast<size_t>(linewidth)) return false;
  if (copyonly) return true;
  if (lineno == nameline) return false;
  char a = text.size() > 0 ? text[0] : ' ';
  char b = text.size() > 1 ? text[1] : ' ';
  if (textcommand(a, b) || (a == 'm' && lineno >= firstmeterline)) return false;
  if (lineno < firstbodyline || a == '%' || (a == '\\' && b == '\\')) return true;
  return !marked;
}

// Sets the tokens from the header's meter; a stop for its denominator points at the header
// line that holds it.
void headermeter(Job& job, Tokens& t) {
  PassPlace body = job.place;
  job.place.origin = body.meterorigin;
  job.place.text = body.metertext;
  job.place.pending = {};
  settokens(job, t);
  job.place = body;
}

// What the short way did with a line in hand of a one-staff part's body.
enum class Quick {
  written,   // the line is written, with what a rest run in it took along
  finished,  // the part's store ended inside a rest run
  general,   // the line in hand (h) needs the full rules
};

// A line in hand from counted line 6 on of a one-staff part, as the full rules below treat
// it: a comment or double-backslash line is copied; any other is searched for a rest run,
// merged, and what follows the run looked at again. A text command line, a meter-change line
// and a line whose rest search needs the full rules are left to them.
Quick quickline(Job& job, int iv, PartFile& out, Inhand& h, const Tokens& t) {
  for (;;) {
    char a = h.text.size() > 0 ? h.text[0] : ' ';
    char b = h.text.size() > 1 ? h.text[1] : ' ';
    if (textcommand(a, b) || a == 'm') return Quick::general;
    int runcol = a == '%' || (a == '\\' && b == '\\') ? 0 : quickrestcol(h.text, t);
    if (runcol < 0) return Quick::general;
    if (runcol == 0) {
      out.writeline(h.text);
      return Quick::written;
    }
    if (!quickrestrun(job, iv, out, h, runcol, t)) return Quick::finished;
  }
}

}  // namespace

std::string partname(const Names& names, const Chosen& chosen, int iv) {
  const std::string& dir = chosen.outdir;
  std::string name;
  if (names.partfilelen[iv] != 0) {
    name = names.partfilename[iv].cols(1, names.partfilelen[iv]);
    // An AN name is taken in the folder the parts go to: that of -o, or else the score's own
    // (the folder part of the job name), where the parts named after the job go too.
    if (dir.empty()) {
      const std::string job = names.jobname.substr(0, static_cast<size_t>(names.jobnamelen));
      name.insert(0, job.substr(0, job.rfind('/') + 1));
    }
  } else {
    name = names.jobname.substr(0, static_cast<size_t>(names.jobnamelen));
    // In a folder of their own, the parts are named after the job name's last component.
    if (!dir.empty()) name.erase(0, name.rfind('/') + 1);
    name += std::to_string(iv);
  }
  name += ".qsn";
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void finishpart(Job& job, int iv) {
  bool copyonly = job.layout.instrstaves[iv] != 1;
  Scratch& store = job.store(iv);
  store.rewind();
  std::string name = partname(job.names, job.chosen, iv);
  Line hold;
  PartReader in{job, iv, hold};
  job.place.active = true;
  job.place.part = iv;
  job.place.partfile = name;
  job.place.origin = Origin{};
  job.place.text.clear();
  job.place.pending = {};
  PartFile out(job, name);

  // Comment lines and "---" blocks before the header.
  bool inblock = false;
  for (;;) {
    if (!in.read(hold)) job.refuse(Stopkind::ours, {job.endswhere("the header numbers")});
    if (!inblock && hold(1) != '%' && !hold.begins("---")) break;
    out.writeline(hold);
    if (hold.begins("---")) inblock = !inblock;
  }

  Tokens t;
  writepartheader(in, out, t.meternum, t.meterden);

  std::int64_t lineno = nameline;  // the counted line in hand
  std::string_view text;
  Origin origin;
  bool marked;
  bool fast = job.settings.fastlines;
  auto done = [&] {
    out.close();
    if (job.releasestores) store.release();
    job.place.active = false;
  };
  while (in.readtext(text, origin, marked)) {
    if (fast && copiedasis(text, marked, lineno, copyonly)) {
      out.writeline(text);
      ++lineno;
      continue;
    }
    if (fast && !copyonly && lineno >= firstmeterline) {
      Inhand h{text.substr(0, std::min(text.size(), static_cast<size_t>(linewidth))), text, origin};
      Quick q = quickline(job, iv, out, h, t);
      if (q == Quick::finished) return done();
      if (q == Quick::written) {
        ++lineno;
        continue;
      }
      in.take(hold, h.text, h.stored, h.origin);
    } else {
      in.take(hold, text, origin);
    }
    if (!copyonly) {
      bool counted = true;
      for (bool examine = true; examine;) {
        examine = false;
        if (textcommand(hold(1), hold(2))) {
          out.writeline(hold);
          if (!in.read(hold))
            job.refuse(Stopkind::ours, {job.endswhere("the line after a text command line")});
          break;
        }
        if (lineno == nameline) {
          // A comment line before the name line is copied and not counted.
          if (hold(1) == '%') {
            out.writeline(hold);
            counted = false;
            break;
          }
          headermeter(job, t);
        } else if (lineno >= firstmeterline && hold(1) == 'm') {
          meterline(job, hold, t);
        }
        if (lineno >= firstbodyline && hold(1) != '%' && !hold.begins("\\\\")) {
          int runcol = restcol(job, hold, t);
          if (runcol != 0) {
            if (!restrun(in, out, runcol, t)) return done();
            examine = true;  // what follows the run is examined like any other line
          }
        }
      }
      if (!counted) continue;
    }
    out.writeline(hold);
    ++lineno;
  }
  done();
}

}  // namespace dovrel
