// Part finishing: each part's scratch store becomes its part file, the meter followed and
// runs of whole-bar rests merged into one multi-bar rest.
#pragma once

#include <string>
#include <string_view>

#include "dovrel/job.h"
#include "dovrel/reading.h"
#include "dovrel/text.h"

namespace dovrel {

// The meter in force and its whole-bar rest tokens.
struct Tokens {
  int meternum = 0;
  int meterden = 0;
  long long bardur = 0;
  std::string resttok[3];  // slots 1 and 2
  int nresttok = 0;
  int lresttok = 0;
};

// Duration of a note-length code in sixty-fourths; an invalid code stops the run.
int codedur(Voice& v, int code);
// Sets the whole-bar rest tokens for a bar of bardur sixty-fourths.
void barrests(Voice& v, Tokens& t, long long bardur);
// bardur from the meter, then the tokens.
void settokens(Voice& v, Tokens& t);
// Reads the meter of a meter-change line (it begins with "m") into t.
void meterline(Voice& v, const Line& l, Tokens& t);

// The line in hand of a part's pass: its text (at most 128 columns: a stored line cut there,
// or what is left of one after a rest run), and the stored line it lies in with its origin,
// for the location of a stop.
struct Inhand {
  std::string_view text;
  std::string_view stored;
  Origin origin;
};

// Column where a run of whole-bar rests starts in the text, 0 for none.
int restcol(Voice& v, std::string_view text, const Tokens& t);
inline int restcol(Voice& v, const Line& l, const Tokens& t) { return restcol(v, l.usedcols(), t); }

// Merges the rest run that starts at column runcol of the line in hand h, reading the part's
// further lines as the run goes on. Returns false when the part is finished (its lines ended
// inside the run); otherwise h holds what follows the run.
bool restrun(Part& in, PartFile& out, Inhand& h, int runcol, const Tokens& t);

// The name of part iv's file: its AN name or the job name and the part number, with ".qsn".
std::string partname(const Names& names, const Chosen& chosen, int iv);

// Writes the part file of the part from its lines.
void finishpart(Part& part);

// Finishes the chosen parts of 1 to ninstr: in parallel, a thread each, where the settings,
// the score's size and the processors the run may use say so, else one after the other. The
// console shows what finishing them one after the other in order shows: each part's console
// lines in part order, and the first stop ending the run with nothing of the later parts.
// Every part writes its own new file; none is put in place here (see putparts), so a stop
// leaves every part file as it was.
void finishparts(Job& job);

}  // namespace dovrel
