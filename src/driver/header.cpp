// The score header: an optional "---" block, twelve numbers (with staff counts in one form),
// a name line per instrument, the staff-letter line and the closing header line.
#include <string>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "dovrel/reading.h"

namespace dovrel {

namespace {

// The shape of the score must fit the staff and part tables: a shape that does not is
// refused at the number that shows it.
[[noreturn]] void refuse(Job& job, const std::string& why) { job.refuse(Stopkind::ours, {why}); }

// The note of a refusal while header number n is read.
std::string numbernote(int n, std::string_view what) {
  return "dovrel was reading header number " + std::to_string(n) + " (" + std::string(what) +
         ") from this line";
}

// In the staff-count form, what number 2 asked for, for the notes of the numbers after the
// counts: a count too many or too few puts every later number on another line.
std::string countsaid(int ninstr) {
  return "; number 2 asks for " + std::to_string(ninstr) +
         (ninstr == 1 ? " staff count" : " staff counts") + " before number 3";
}

// Reads the next line into l and deals with the comment lines from it on; the score must not
// end before a line that is not a comment.
void readpast(Job& job, Line& l, std::string_view expected) {
  job.readline(l, expected);
  if (docomments(job, l)) job.refuse(Stopkind::ours, {job.endswhere(expected)});
}

void leadingblock(Job& job) {
  Line& l = job.line;
  readpast(job, l, "the score header");
  if (!l.begins("---")) return;
  writesel(job, l.all(), linewidth);
  std::int64_t opened = job.score->lineno();
  Line opentext = job.score->current();
  do {
    if (!job.readmaybe(l)) {
      // The block is never closed: the end of the score is shown, and where the block opened.
      std::vector<Spot> at;
      if (job.score->lineno() > opened)
        at.push_back({job.score->lineno(), job.score->current(), ""});
      at.push_back({opened, opentext,
                    "the leading block opens here; a line beginning with \"---\" must close it"});
      if (at.size() == 1) at[0].note.clear();
      job.refuse(Stopkind::ours, {job.endswhere("the \"---\" line that closes the leading block")},
                 at);
    }
    writesel(job, l.all(), linewidth);
  } while (!l.begins("---"));
  readpast(job, l, "the score header");
}

// Numbers 1 and 2 with the staff counts: the instruments, their staves, the staff layout.
int shape(Job& job, int& icol, std::string& after) {
  Line& l = job.line;
  job.headernote = numbernote(item::staves, "the number of staves");
  int nstaves = whole(readin(job, l, icol, ownstaves));
  if (nstaves < 1 || nstaves > maxstaves)
    refuse(job, "The number of staves must be 1 to 12, found " + std::to_string(nstaves) + ".");
  job.headernote = numbernote(item::instruments, "the instrument count");
  int k = whole(readin(job, l, icol, oneinstrument));
  if (k > 0) {
    if (k > maxparts)
      refuse(job, "The number of instruments must be 1 to 12, found " + std::to_string(k) + ".");
    job.layout.ninstr = k;
    // Every instrument but the first has one staff; the first takes the staves left over.
    job.layout.instrstaves[1] = nstaves - k + 1;
    if (job.layout.instrstaves[1] < 1)
      refuse(job, "There are more instruments (" + std::to_string(k) + ") than staves (" +
                      std::to_string(nstaves) + "): instrument 1 would have " +
                      std::to_string(job.layout.instrstaves[1]) + " staves.");
  } else {
    // The staff-count form: a typed -n (whole: -(n - 1)) or 0 stands for 1 - k instruments,
    // whose staff counts follow.
    if (1 - k > maxparts)
      refuse(job,
             "The number of instruments must be 1 to 12, found " + std::to_string(1 - k) + ".");
    job.layout.ninstr = 1 - k;
    after = countsaid(job.layout.ninstr);
    int total = 0;
    for (int i = 1; i <= job.layout.ninstr; ++i) {
      job.headernote = "dovrel was reading the staff count of instrument " + std::to_string(i) +
                       " from this line" + countsaid(job.layout.ninstr);
      int n = whole(readin(job, l, icol, notwritten));
      if (n < 1)
        refuse(job, "Instrument " + std::to_string(i) + " must have at least one staff, found " +
                        std::to_string(n) + ".");
      total += n;
      if (total > maxstaves)
        refuse(job, "The instruments have more than 12 staves in all; dovrel handles at most 12.");
      job.layout.instrstaves[i] = n;
    }
    // Allowed, but then the last staves belong to no instrument's count: the parts' staff
    // numbers do not tell them.
    if (total < nstaves)
      job.warn(job.score->lineno(), job.score->current(),
               "the staff counts add up to " + std::to_string(total) +
                   (total == 1 ? " staff" : " staves") + ", but number 1 says " +
                   std::to_string(nstaves),
               "check the staff counts after number 2 (" + std::to_string(job.layout.ninstr) +
                   " of them): the staves past the counts go to the last instrument");
  }
  // The header has said which parts there are: from here on each line goes to the stores of
  // the parts it is for.
  job.sel.nsel = job.layout.ninstr;
  job.leading.open = false;

  int i = 1;
  int last = job.layout.instrstaves[1];
  for (int s = 1; s <= nstaves; ++s) {
    job.sel.staffpart[s] = i;
    if (s == last) {
      if (s < nstaves) job.sel.newinstr[s + 1] = true;
      if (i < job.layout.ninstr) {
        ++i;
        last += job.layout.instrstaves[i];
      }
    }
  }
  return nstaves;
}

void names(Job& job) {
  for (int i = 1; i <= job.layout.ninstr; ++i) {
    Line& name = job.layout.instrname[i];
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
  job.sel.ncurstaves = nstaves;
  job.scoreonly = false;
  readpast(job, l, "the staff-letter line");
  if (job.scoreonly) {
    // The score's own staff-letter line: part-specific comment lines give the parts theirs.
    readpast(job, l, "the closing header line");
    job.score->stepback();
    return;
  }
  // One letter per staff: another length tells of a header out of step, such as an
  // instrument count one too high (the staff-letter line taken as the last name, the closing
  // header line as the letters).
  int letters = trimlen(l, linewidth);
  if (letters != nstaves)
    job.warn(job.score->lineno(), l,
             "the staff-letter line has " + std::to_string(letters) +
                 (letters == 1 ? " letter" : " letters") + " for " + std::to_string(nstaves) +
                 (nstaves == 1 ? " staff" : " staves"),
             "check the instrument count (number 2) against the name lines, and give one "
             "letter per staff");
  int f = 1;
  for (int k = 1; k <= job.layout.ninstr; ++k) {
    int n = job.layout.instrstaves[k];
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
  std::string after;  // what the staff-count form asked for, said in the notes after it
  int nstaves = shape(job, icol, after);
  auto reading = [&](int n, std::string_view what) {
    job.headernote = numbernote(n, what) + after;
  };
  // The meter (numbers 3 and 4) and four numbers dovrel does not read, as written.
  for (int n = item::meternum; n < item::pages; ++n) {
    reading(n, n == item::meternum   ? "the meter's upper number"
               : n == item::meterden ? "the meter's lower number"
                                     : "a number dovrel copies");
    readin(job, l, icol, asread);
  }
  reading(item::pages, "npages");
  int npages = whole(readin(job, l, icol, ownpages));
  // npages is checked once all twelve numbers are read; the refusal points at its own line.
  std::int64_t npagesline = job.score->lineno();
  Line npagestext = job.score->current();
  std::string npagesnote = job.headernote;
  reading(item::systems, "nsyst");
  job.layout.nsyst = whole(readin(job, l, icol, asread));
  reading(11, "a number dovrel replaces");
  readin(job, l, icol, fixed11);
  reading(item::last, "a number dovrel replaces");
  readin(job, l, icol, fixed12);
  job.headernote.clear();
  if (npages == 0) {
    job.refuse(Stopkind::ours,
               {"You entered npages=0, which means nsyst is not the total number",
                "of systems.  Dovrel has to know the total number of systems.",
                "Please set npages and nsyst to their real values."},
               {{npagesline, npagestext, ""}, {npagesline, {}, npagesnote}});
  }

  // The comment lines before the first name are dealt with here, once; the next read gives
  // the first name line, or the "%%" line right in front of it.
  readpast(job, l, "the name line of instrument 1");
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

  if (job.layout.instrname[1](1) != ' ') {
    for (int k = 1; k <= job.layout.ninstr; ++k) {
      job.append(k, "Ti");
      job.append(k, job.layout.instrname[k].cols(1, trimlen(job.layout.instrname[k], namewidth)));
    }
  }
}

}  // namespace dovrel
