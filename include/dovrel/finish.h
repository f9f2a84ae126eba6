// Part finishing: each part's scratch store becomes its part file, the meter followed and
// runs of whole-bar rests merged into one multi-bar rest.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
int codedur(Job& job, int code);
// Sets the whole-bar rest tokens for a bar of bardur sixty-fourths.
void barrests(Job& job, Tokens& t, long long bardur);
// bardur from the meter, then the tokens.
void settokens(Job& job, Tokens& t);
// Reads the meter of a meter-change line (it begins with "m") into t.
void meterline(Job& job, const Line& l, Tokens& t);

// Column where a run of whole-bar rests starts in l, 0 for none.
int restcol(Job& job, const Line& l, const Tokens& t);

// Merges the rest run that starts at runcol of the line in hand. Returns false when the
// part is finished (its store ended inside the run); otherwise the line in hand holds what
// follows the run.
bool restrun(PartReader& in, PartFile& out, int runcol, const Tokens& t);

// The short way for the lines of a one-staff part that a rest run may begin in, most of
// which are looked at and copied as they stand: the same rules as restcol and restrun, on the
// stored texts themselves.
//
// The line in hand: its text (at most 128 columns: a stored line cut there, or what is left
// of one after a rest run), and the stored line it lies in with its origin, for the location
// of a stop.
struct Inhand {
  std::string_view text;
  std::string_view stored;
  Origin origin;
};

// restcol on a text of at most 128 columns; -1 when only restcol can tell (a line with a
// backslash and a D text, whose tracing blanks the D text first and can stop the run).
int quickrestcol(std::string_view text, const Tokens& t);

// restrun on the line in hand h of part iv, for a run that starts at column runcol of it;
// h then holds what follows the run.
bool quickrestrun(Job& job, int iv, PartFile& out, Inhand& h, int runcol, const Tokens& t);

// The name of part iv's file: its AN name or the job name and the part number, with ".qsn".
std::string partname(const Names& names, const Chosen& chosen, int iv);

// Writes the part file of part iv from its scratch store.
void finishpart(Job& job, int iv);

// Finishes parts 1 to ninstr, side by side on threads of their own when the settings say so.
// The console shows what finishing them one after the other in order would show: each
// part's console lines in part order, and the first stop ending the run with nothing of the
// later parts. Every part writes its own new file; none is put in place here (see putparts),
// so a stop leaves every part file as it was.
void finishparts(Job& job);

// The parts finished beside the body: on a score of at least Settings::besidefrom bytes
// whose parts are finished side by side, each part chosen is finished on a thread of its own
// while the body is read, from its store as the body fills it, into its part file. The
// console is held until the body is over and the part files' names are checked, and then
// shows what finishing the parts after the body shows (see finishparts).
class Beside {
 public:
  // Starts the parts, where the run can have them finished beside the body: ready, when the
  // part files could be made now (partsready), and a thread for each part.
  Beside(Job& job, bool ready);
  // Whether the settings and the score ask for the parts to be finished beside the body.
  static bool wanted(const Job& job);
  // A run that stops: the parts are broken off, their threads joined.
  ~Beside();
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
  // The body is over: every store is complete. The parts go on to their ends.
  void bodydone();
  // Once the part file names are checked: says the parts' console lines, the lines of the
  // parts still being finished as they say them, waits for every part, and ends the run at
  // the first part that stops, as finishparts does; false, with nothing said, when the parts
  // are to be finished the usual way: they were not finished beside the body, or an AN line
  // changed a part file's name as the body was read.
  bool finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dovrel
