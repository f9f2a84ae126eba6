// The part pass: a part's scratch store becomes its part file. The lines before the header
// are copied, the header numbers rewritten for the part, and the body copied; for an
// instrument of one staff the meter is followed and whole-bar rest runs are merged.
#include <string>

#include "dovrel/finish.h"

namespace dovrel {

namespace {

// A text command line, told by its first two columns, takes the line after it along.
bool textcommand(const Line& l) {
  static constexpr std::string_view pairs[] = {"Tt", "tT", "Ti", "iT", "Tc", "ch", "h+",
                                               "+h", "h-", "-h", "h ", " l", "l "};
  std::string_view two = l.cols(1, 2);
  for (std::string_view p : pairs)
    if (two == p) return true;
  return false;
}

}  // namespace

std::string partname(const Job& job, int iv) {
  if (job.partfilelen[iv] != 0)
    return std::string(job.partfilename[iv].cols(1, job.partfilelen[iv])) + ".qsn";
  return job.jobname.substr(0, static_cast<size_t>(job.jobnamelen)) + std::to_string(iv) +
         ".qsn";
}

void finishpart(Job& job, int iv) {
  bool copyonly = job.instrstaves[iv] != 1;
  Scratch& store = job.scratch[iv];
  store.rewind();
  std::string name = partname(job, iv);
  Line hold;
  PartReader in{job, iv, hold};
  job.place.active = true;
  job.place.partfile = name;
  job.place.origin = 0;
  job.place.text.clear();
  PartFile out(job, name);

  // Comment lines and "---" blocks before the header.
  bool inblock = false;
  for (;;) {
    if (!in.read(hold)) job.endoffile("the header numbers");
    if (!inblock && hold(1) != '%' && !hold.begins("---")) break;
    out.writeline(hold);
    if (hold.begins("---")) inblock = !inblock;
  }

  Tokens t;
  writepartheader(in, out, t.meternum, t.meterden);

  int lineno = 1;
  while (in.read(hold)) {
    if (!copyonly) {
      bool counted = true;
      for (bool examine = true; examine;) {
        examine = false;
        if (textcommand(hold)) {
          out.writeline(hold);
          if (!in.read(hold)) job.endoffile("the line after a text command line");
          break;
        }
        if (lineno == 1) {
          if (hold(1) == '%') {
            out.writeline(hold);
            counted = false;
            break;
          }
          settokens(job, t);
        } else if (lineno > 5 && hold(1) == 'm') {
          meterline(job, hold, t);
        }
        if (lineno >= 5 && hold(1) != '%' && !hold.begins("\\\\")) {
          int runcol = restcol(job, hold, t);
          if (runcol != 0) {
            if (!restrun(in, out, runcol, t)) {
              out.close();
              store.release();
              job.place.active = false;
              return;
            }
            examine = true;  // what follows the run is examined like any other line
          }
        }
      }
      if (!counted) continue;
    }
    out.writeline(hold);
    ++lineno;
  }
  out.close();
  store.release();
  job.place.active = false;
}

}  // namespace dovrel
