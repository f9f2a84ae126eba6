// The score header: an optional "---" block, twelve numbers (with staff counts in one form),
// a name line per instrument, the staff-letter line and the closing header line.
#include <string>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "dovrel/reading.h"

namespace dovrel {

namespace {

// The shape of the score must fit the staff and part tables.
[[noreturn]] void refuse(Job& job, const std::string& why) {
  job.say(why);
  job.failhere();
}

void leadingblock(Job& job) {
  Line& l = job.line;
  job.readline(l, "the score header");
  if (docomments(job, l)) job.endoffile("the score header");
  if (!l.begins("---")) return;
  writesel(job, l.all(), linewidth);
  do {
    job.readline(l, "the \"---\" line that closes the leading block");
    writesel(job, l.all(), linewidth);
  } while (!l.begins("---"));
  job.readline(l, "the score header");
  if (docomments(job, l)) job.endoffile("the score header");
}

// Numbers 1 and 2 with the staff counts: the instruments, their staves, the staff layout.
int shape(Job& job, int& icol) {
  Line& l = job.line;
  int nstaves = whole(readin(job, l, icol, staves999));
  if (nstaves < 1 || nstaves > maxstaves)
    refuse(job, "The number of staves must be 1 to 12, found " + std::to_string(nstaves) + ".");
  int k = whole(readin(job, l, icol, oneinstr));
  if (k > 0) {
    if (k > maxparts)
      refuse(job, "The number of instruments must be 1 to 12, found " + std::to_string(k) + ".");
    job.ninstr = k;
    job.instrstaves[1] = nstaves - k + 1;
    if (job.instrstaves[1] < 1)
      refuse(job, "There are more instruments (" + std::to_string(k) + ") than staves (" +
                      std::to_string(nstaves) + "): instrument 1 would have " +
                      std::to_string(job.instrstaves[1]) + " staves.");
  } else {
    if (1 - k > maxparts)
      refuse(job,
             "The number of instruments must be 1 to 12, found " + std::to_string(1 - k) + ".");
    job.ninstr = 1 - k;
    int total = 0;
    for (int i = 1; i <= job.ninstr; ++i) {
      int n = whole(readin(job, l, icol, nothing));
      if (n < 1)
        refuse(job, "Instrument " + std::to_string(i) + " must have at least one staff, found " +
                        std::to_string(n) + ".");
      total += n;
      if (total > maxstaves)
        refuse(job, "The instruments have more than 12 staves in all; dovrel handles at most 12.");
      job.instrstaves[i] = n;
    }
  }
  job.nsel = job.ninstr;

  int i = 1;
  int last = job.instrstaves[1];
  for (int s = 1; s <= nstaves; ++s) {
    job.staffpart[s] = i;
    if (s == last) {
      if (s < nstaves) job.newinstr[s + 1] = true;
      if (i < job.ninstr) {
        ++i;
        last += job.instrstaves[i];
      }
    }
  }
  return nstaves;
}

void names(Job& job) {
  for (int i = 1; i <= job.ninstr; ++i) {
    Line& name = job.instrname[i];
    for (;;) {
      job.readline(name, "the name line of instrument " + std::to_string(i));
      if (name.begins("%%")) {
        // The line after it names the instrument in the score only.
        job.readline(name, "the line after a \"%%\" line");
        continue;
      }
      if (name(1) == '%' && name(2) == static_cast<char>('0' + i)) {
        name.assign(name.from(3));
        break;
      }
      if (name(1) == '%') {
        writesel(job, name.all(), linewidth);
        continue;
      }
      break;
    }
    job.append(i, " ");
  }
}

void staffletters(Job& job, int nstaves) {
  Line& l = job.line;
  job.ncurstaves = nstaves;
  job.scoreonly = false;
  job.readline(l, "the staff-letter line");
  if (docomments(job, l)) job.endoffile("the staff-letter line");
  if (job.scoreonly) {
    // The score's own staff-letter line: part-specific comment lines give the parts theirs.
    job.readline(l, "the closing header line");
    if (docomments(job, l)) job.endoffile("the closing header line");
    job.score->stepback();
    return;
  }
  int f = 1;
  for (int k = 1; k <= job.ninstr; ++k) {
    int n = job.instrstaves[k];
    std::string part(l.cols(f, f + n - 1));
    job.append(k, part);
    f += n;
  }
}

}  // namespace

void scoreheader(Job& job) {
  Line& l = job.line;
  leadingblock(job);

  int icol = 0;
  int nstaves = shape(job, icol);
  for (int n = 3; n <= 8; ++n) readin(job, l, icol, asread);
  int npages = whole(readin(job, l, icol, pages998));
  // npages is checked once all twelve numbers are read; the refusal points at its own line.
  std::int64_t npagesline = job.score->lineno();
  Line npagestext = job.score->current();
  job.nsyst = whole(readin(job, l, icol, asread));
  readin(job, l, icol, twenty);
  readin(job, l, icol, pointzero5);
  if (npages == 0) {
    job.say("You entered npages=0, which means nsyst is not the total number");
    job.say("of systems.  Dovrel has to know the total number of systems.");
    job.say("Please set npages and nsyst to their real values.");
    job.whereat(npagesline, npagestext);
    job.fail();
  }

  // The comment lines before the first name are dealt with here, once; the next read gives
  // the first name line, or the "%%" line right in front of it.
  job.readline(l, "the name line of instrument 1");
  if (docomments(job, l)) job.endoffile("the name line of instrument 1");
  job.score->stepback();
  job.score->stepback();
  job.readline(l, "the name line of instrument 1");
  if (l.begins("%%")) job.score->stepback();

  names(job);
  staffletters(job, nstaves);

  job.inheader = false;
  job.scoreonly = false;
  job.readline(l, "the closing header line");
  while (l(1) == '%') {
    writesel(job, l.all(), linewidth);
    job.readline(l, "the closing header line");
  }
  writesel(job, l.all(), linewidth);

  if (job.instrname[1](1) != ' ') {
    for (int k = 1; k <= job.ninstr; ++k) {
      job.append(k, "Ti");
      job.append(k, job.instrname[k].cols(1, trimlen(job.instrname[k], 79)));
    }
  }
}

}  // namespace dovrel
