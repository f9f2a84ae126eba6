// The part pass: a part's scratch store becomes its part file. The lines before the header
// are copied, the header numbers rewritten for the part, and the body copied; for an
// instrument of one staff the meter is followed and whole-bar rest runs are merged.
#include <algorithm>
#include <string>

#include "dovrel/body.h"
#include "dovrel/finish.h"

namespace dovrel {

namespace {

// The counted lines of a part after its header numbers, as the header reading wrote them (a
// text command line and the line after it count as one; comment lines among them, or a part
// without the "Ti" lines, shift the count): the blank instrument name line, the part's
// staff-letter line, the closing header line, then "Ti" with the instrument's name; the
// body follows.
constexpr std::int64_t nameline = 1;        // the header's meter takes effect here
constexpr std::int64_t firstbodyline = 5;   // whole-bar rest runs are merged from here on
constexpr std::int64_t firstmeterline = 6;  // a line beginning "m" changes the meter from here on

// Sets the tokens from the header's meter; a stop for its denominator points at the header
// line that holds it.
void headermeter(Part& part, Tokens& t) {
  PassPlace body = part.place;
  part.place.origin = body.meterorigin;
  part.place.text = body.metertext;
  part.place.pending = {};
  settokens(part, t);
  part.place = body;
}

// Column c of a text, from 1; a blank past its end.
char colof(std::string_view s, int c) {
  return static_cast<size_t>(c) <= s.size() ? s[static_cast<size_t>(c - 1)] : ' ';
}

// A stored line cut at 128 columns, as a line in hand is.
std::string_view cut(std::string_view text) {
  return text.substr(0, std::min(text.size(), static_cast<size_t>(linewidth)));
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

void finishpart(Part& part) {
  bool copyonly = part.staves != 1;
  Line& hold = part.hold;
  PartFile out(part, part.file);

  // Comment lines and "---" blocks before the header.
  bool inblock = false;
  for (;;) {
    if (!part.read(hold)) part.refuse(Stopkind::ours, {part.endswhere("the header numbers")});
    if (!inblock && hold(1) != '%' && !hold.begins("---")) break;
    out.writeline(hold);
    if (hold.begins("---")) inblock = !inblock;
  }

  Tokens t;
  writepartheader(part, out, t.meternum, t.meterden);

  // The lines after the header. A part of several staves is copied as it stands. For one of
  // one staff, a text command line goes with the line after it, a meter-change line sets the
  // meter, and a run of whole-bar rests is merged; what follows a run is looked at like any
  // other line.
  std::int64_t lineno = nameline;  // the counted line in hand
  Inhand h;
  while (part.readtext(h.stored, h.origin)) {
    h.text = cut(h.stored);
    part.place.origin = h.origin;
    part.place.pending = h.stored;
    if (copyonly) {
      out.writeline(h.text);
      continue;
    }
    bool counted = true;
    for (bool examine = true; examine;) {
      examine = false;
      char a = colof(h.text, 1), b = colof(h.text, 2);
      if (takesnext(a, b, Asker::part)) {
        out.writeline(h.text);
        if (!part.readtext(h.stored, h.origin))
          part.refuse(Stopkind::ours, {part.endswhere("the line after a text command line")});
        h.text = cut(h.stored);
        part.place.origin = h.origin;
        part.place.pending = h.stored;
        break;
      }
      if (lineno == nameline) {
        // A comment line before the name line is copied and not counted.
        if (a == '%') {
          out.writeline(h.text);
          counted = false;
          break;
        }
        headermeter(part, t);
      } else if (lineno >= firstmeterline && a == 'm') {
        meterline(part, Line(h.text), t);
      }
      if (lineno >= firstbodyline && a != '%' && !(a == '\\' && b == '\\')) {
        int runcol = restcol(part, h.text, t);
        if (runcol != 0) {
          if (!restrun(part, out, h, runcol, t)) {
            out.close();
            return;
          }
          examine = true;  // what follows the run is examined like any other line
        }
      }
    }
    if (!counted) continue;
    out.writeline(h.text);
    ++lineno;
  }
  out.close();
}

}  // namespace dovrel
