// One run of dovrel: the job, whose state is split by what it is and how long it holds (the
// layout of the score, the part files' names, the output selection, the console and the
// files), so that many jobs can run in one process and each routine shows what it uses.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/io.h"
#include "dovrel/scorefile.h"
#include "dovrel/scratch.h"
#include "dovrel/stop.h"
#include "dovrel/text.h"

namespace dovrel {

constexpr int maxparts = 12;   // instruments, and so parts
constexpr int maxstaves = 12;  // staves in the whole score

// Where the text being read came from, for the location line of a stop.
struct PassPlace {
  bool active = false;       // a part is being finished
  int part = 0;              // which part: its store tells where its lines came from
  Origin origin;             // score line of the part's line in hand
  Line text;                 // the part's line in hand, once a stop asks for it
  std::string_view pending;  // the part's line in hand as stored, before it is put in text
  std::string partfile;      // the part file's name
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

// The backslash spans of a text, as the free search traces them: the text with its D texts
// blanked, its first backslash, and (once a search needs it) for each column after it
// whether the column lies inside a span. Several searches look at the same line; the last
// text traced is kept for them.
struct SpanTrace {
  Line text;                                 // the text traced, trimmed
  int len = -1;                              // its length; -1 before the first trace
  Line work;                                 // the text with its D texts blanked
  int bs = 0;                                // column of the first backslash of work, 0 for none
  int n = 0;                                 // trimmed length of work
  bool marked = false;                       // whether inspan holds the text's spans
  std::array<bool, linewidth + 2> inspan{};  // columns bs + 1 to n, and n + 1 for after them
};

// How a run goes about its work; the output is the same either way, and tests run both.
struct Settings {
  // Plain lines (most of a score) taken the short way: a staff line that no rule changes goes
  // to its part straight from the score's text, and a part's line that the part pass copies
  // as it stands is copied without a look at its columns.
  bool fastlines = true;
  // Parts finished side by side, each on a thread of its own; otherwise one after the other
  // on the run's own thread.
  bool sidebyside = true;
  // A score of at least this many bytes has its lines found ahead on a thread of their own
  // while the body is read (a thread pays only when there are many lines to find).
  size_t aheadfrom = size_t{1} << 20;
  // A score shorter than this (in bytes) has its parts finished one after the other all the
  // same: on a short score, starting the threads costs more than they save. The program sets
  // it; left 0, side by side is as asked.
  size_t sidebysidefrom = 0;
  // A score of at least this many bytes whose parts are finished side by side has them
  // finished beside the body, each part from its store as the body fills it (see Beside).
  size_t besidefrom = size_t{1} << 20;
  // A score of at least this many bytes, once its part files are written, is given back (its
  // memory, and the parts' stores) on a thread of its own while the part files are put in
  // place: on a large score each takes the system milliseconds.
  size_t givebackfrom = size_t{1} << 20;
  // A score of at least this many bytes has its body read in pieces side by side (see
  // bodyinpieces), of about `piecebytes` each, on `threads` threads beside the run's own (0:
  // as many as the processor allows).
  size_t piecesfrom = size_t{4} << 20;
  size_t piecebytes = size_t{1} << 18;
  int threads = 0;
};

// What the command line asks of a run beyond the job name.
struct Chosen {
  // The folder the part files go into; empty: a default part name is the job name itself
  // (the score's own folder) and an AN name is taken as it stands.
  std::string outdir;
  // The parts to finish and write, by part number; the others are left as they are.
  std::array<bool, maxparts + 1> parts;
  // Whether the command line listed the parts (-p): a part listed that the score does not
  // have is refused.
  bool listed = false;
  // --strict: a warning about the score stops the run as an error does.
  bool strict = false;
  // --force: a part file that the user may not write is replaced all the same.
  bool force = false;
  Chosen() { parts.fill(true); }
};

// The score's layout, fixed once the header is read. Tables are indexed from 1 (part or
// instrument number).
struct Layout {
  Layout() {
    for (int i = 1; i <= maxparts; ++i) instrstaves[i] = 1;
  }
  int ninstr = 12;                              // instruments, and so parts
  std::array<int, maxparts + 1> instrstaves{};  // the staves of each instrument
  int nsyst = 0;                                // systems of the whole score (the part's pages)
  std::array<Line, maxparts + 1> instrname;     // each instrument's name line
};

// What the part files are called: after the job name, or as the score's AN lines name them
// while the body is read.
struct Names {
  std::string jobname;  // the job name without its extension, whole
  int jobnamelen = 0;
  std::string scorename;                            // the job name followed by ".qsn"
  std::array<Line, maxparts + 1> partfilename;      // the name an AN line gives a part
  std::array<int, maxparts + 1> partfilelen{};      // and its length, 0 for none
  std::array<std::int64_t, maxparts + 1> anline{};  // score line of each part's AN line, 0 for none
  std::array<Line, maxparts + 1> antext;            // and that AN line
};

// The output selection: the parts that a line for all parts goes to (selpart(1) to
// selpart(nsel)), and the staff layout that goes with it, staff by staff (ncurstaves
// staves). The header sets it to the whole score; an instrument list line replaces it.
struct Selection {
  Selection() {
    for (int i = 1; i <= maxparts; ++i) selpart[i] = i;
  }
  int nsel = 12;
  std::array<int, maxparts + 1> selpart{};
  int ncurstaves = 0;
  std::array<int, maxstaves + 1> staffpart{};  // the position in the selection of each staff
  std::array<bool, maxstaves + 1> newinstr{};  // whether a staff begins a further instrument
  bool operator==(const Selection&) const = default;
};

// The body loop's own working state, from one line of the body to the next (see bodyloop,
// which owns it).
struct BodyState {
  int curstaff = 1;            // the staff whose input is in progress
  int cursel = 1;              // its part's position in the selection
  bool endr = false;           // an R word closed the first staff's input: the word goes on to
  std::string endrsym = "  ";  // the first staff of each further instrument
  bool firstvoice = true;      // the staff's input is in its first voice
  Line heldprefix;             // the text before an MS span that runs over lines, put back in
  int heldlen = 0;             // front of what follows the span (heldlen columns; 0: none)
  Line peekline;               // the line after an R word, read to see whether it closes
  std::int64_t blockline = 0;  // score line of the current input block's first staff line
};

// One job: its settings and what the command line chose, the score's layout, the part files'
// names, the output selection, and the console and the files (the world, the score file, the
// parts' stores). The body loop's working state is the loop's own; a part finished on a
// thread of its own gets a job of its own with a copy of the settings, the choice, the layout
// and the names.
struct Job {
  explicit Job(World& w, Settings s = {}) : settings(s), world(w) {}

  Settings settings;
  Chosen chosen;
  Layout layout;
  Names names;
  Selection sel;
  // Where the header stands for the comment lines: inheader until the closing header line;
  // scoreonly after a "%%" line in the header, until the next line is read.
  bool inheader = true;
  bool scoreonly = false;

  // The console and the files, and the reading's working texts.
  World& world;
  Line line;        // the current score line
  SpanTrace spans;  // the free search's last trace
  std::unique_ptr<ScoreFile> score;
  std::array<Scratch, maxparts + 1> scratch;
  PassPlace place;
  // The job whose stores the part pass reads: a part finished on a thread of its own reads
  // the run's (none: this job's own).
  Job* run = nullptr;
  Scratch& store(int p) { return run != nullptr ? run->scratch[p] : scratch[p]; }
  // Whether the part pass gives back each store once it has read it (a part finished beside
  // the body leaves it: it may have to be finished again).
  bool releasestores = true;

  // Appends a line to the scratch store of part p, noting the score line it came from.
  void append(int p, std::string_view text) { appendto(&p, 1, text); }
  // Appends one line to the stores of n parts: as a reference to the score's text when the
  // line read last holds it as it stands, else as a copy. marked: whether the text holds an
  // "r" or a backslash, when that is known (-1: look).
  void appendto(const int* parts, int n, std::string_view text, int marked = -1);
  // The same for a text known to lie in the line read last, as it stands in the score.
  void appendplain(const int* parts, int n, std::string_view text, bool marked) {
    for (int k = 0; k < n; ++k)
      scratch[parts[k]].appendref(score->text(), text.data(), text.size(), marked);
  }

  // A console line that lets the run go on, a note about the score: every console line
  // begins with one blank.
  void note(std::string_view text);
  // A progress line (see Progress), which a quiet run leaves out.
  void progress(const Progress& p);
  // A warning about the score line in hand, on the standard error stream.
  // A warning about a score line, on the standard error stream: "song.qsn:12: warning:
  // WHAT", the line, and a note saying what to check. It changes nothing else of the run.
  void warn(std::int64_t lineno, const Line& text, std::string_view what,
            std::string_view note = {});
  // With --strict, the warnings given stop the run as an error: status 1, no part file
  // changed. Called once the score is read.
  void strictstop();

  // Reads the next score line into l; at the end of the file the run stops with a message
  // saying what was expected there.
  void readline(Line& l, std::string_view expected);
  // Reads the next score line into l; false at the end of the file.
  bool readmaybe(Line& l);

  // The one way a run refuses to go on. Writes the message, each line a console line; for a
  // refusal of the score's text (ours, error) its location on the standard error stream in
  // the form editors read, "song.qsn:12: error: WHAT" (WHAT: the message's first line that
  // is not empty) and the line itself after its number: the score text in hand, or the
  // score lines `at`, the first as the error and each further one as a note; for an error
  // stop its stop code, "1", last on the standard error stream. Then ends the run: throws
  // Stop with exit status 1.
  [[noreturn]] void refuse(Stopkind kind, std::initializer_list<std::string_view> message,
                           const std::vector<Spot>& at = {});
  // The message of a text that ends too early: the score file (or, in the part pass, a
  // part's store) ended where `expected` was to come.
  std::string endswhere(std::string_view expected);

  std::int64_t longline = 0;  // a line longer than 128 columns just read, to warn of
  bool markskipped = false;   // the score began with a byte-order mark, to warn of
  int warnings = 0;           // the warnings given so far (--strict stops the run at the end)
  // While the header numbers are read: which number is being read, for a note on a refusal.
  std::string headernote;
};

// Runs a whole job with the given command-line arguments (without the program name) and
// returns the exit status.
int runjob(World& world, int argc, const char* const* argv, Settings settings = {});

}  // namespace dovrel
