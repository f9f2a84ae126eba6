// One run of dovrel. Its state is split by role: what the command line and the settings fix
// (Config, const once the run begins); the score's shape, which the header finds (Layout); the
// part files' names (Names); the output selection (Selection); the lines before the header
// has said which parts there are (Leading); the score file and the parts' stores. Each stage
// speaks and refuses through a Voice: the run's own (Job), or a part's being finished (Part,
// in finish.h), which holds only what its part needs. There are no globals, so that many jobs
// can run in one process.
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
#include "dovrel/spans.h"
#include "dovrel/stop.h"
#include "dovrel/text.h"

namespace dovrel {

constexpr int maxparts = 12;   // instruments, and so parts
constexpr int maxstaves = 12;  // staves in the whole score

// How a run goes about its work; the output is the same either way, and tests run both.
struct Settings {
  // The lines that need no rule take the short way, a branch of the rule that would leave
  // them as they are: a staff line that no rule changes goes to its part straight from the
  // score's text, and a part's line is copied as it stands when nothing in it calls for a
  // rule. Off: every line takes each rule's full way.
  bool fastlines = true;
  // Parts finished in parallel, a thread each, on a score of at least `sidebysidefrom` bytes
  // and where the run may use more than one processor; otherwise one after the other.
  bool sidebyside = true;
  size_t sidebysidefrom = 0;
  // The threads the parts take at once; 0 (as the program runs): as many as the processors
  // the run may use.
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
  // The parts listed by instrument name, as given; each is matched once the header is read.
  std::vector<std::string> names;
  // --strict: a warning about the score stops the run as an error does.
  bool strict = false;
  // --force: a part file that the user may not write is replaced all the same.
  bool force = false;
  Chosen() { parts.fill(true); }
};

// What the command line and the settings fix for one run.
struct Config {
  Settings settings;
  Chosen chosen;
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

// The lines that reach the parts before the header has said which parts there are (a leading
// block, comment lines at the top, the first header numbers): kept once, each with the parts
// it is for, rather than once in each of the twelve stores. Each part reads those meant for it
// before its own store.
struct Leading {
  bool open = true;                // until the header has counted the instruments
  Scratch lines;                   // the lines
  std::vector<std::uint16_t> to;   // for each line, its parts as bits (bit p: part p)
};

// The console of one stage of a run and its one way to refuse. The free search's trace
// belongs here too: each stage searches its own lines.
class Voice {
 public:
  explicit Voice(World& w) : world(w) {}
  virtual ~Voice() = default;
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  World& world;
  SpanTrace spans;

  // A console line that lets the run go on, a note about the score: every console line
  // begins with one blank.
  void note(std::string_view text);
  // A progress line (see Progress), which a quiet run leaves out.
  void progress(const Progress& p);
  // A warning about a score line, on the standard error stream: "song.qsn:12: warning:
  // WHAT", the line, and a note saying what to check. It changes nothing else of the run.
  void warn(std::int64_t lineno, const Line& text, std::string_view what,
            std::string_view note = {});
  int warnings = 0;  // the warnings given so far (--strict stops the run at the end)

  // The one way a run refuses to go on. Writes the message, each line a console line; for a
  // refusal of the score's text (ours, error) its location on the standard error stream in
  // the form editors read, "song.qsn:12: error: WHAT" (WHAT: the message's first line that
  // is not empty) and the line itself after its number: the text in hand (see where), or the
  // score lines `at`, the first as the error and each further one as a note; for an error
  // stop its stop code, "1", last on the standard error stream. Then ends the run: throws
  // Stop with exit status 1.
  [[noreturn]] void refuse(Stopkind kind, std::initializer_list<std::string_view> message,
                           const std::vector<Spot>& at = {});

  // The score file's name, which every diagnostic names.
  virtual const std::string& scorename() const = 0;
  // The file a refusal without a score line concerns: the score, once it is named, else
  // "dovrel" itself.
  std::string concerned() const;

 protected:
  // Writes the location of the text in hand for a refusal whose first line is `what`.
  virtual void where(std::string what) = 0;
  // One diagnostic: "FILE:LINE: KIND: WHAT", then the line (none without a line number).
  void diagnostic(std::int64_t lineno, const Line* text, std::string_view kind,
                  std::string_view what);
};

// The run: its config, the score's shape and names, the output selection, the score file and
// the parts' stores, and where the header stands for the comment lines. The body's own
// working state is the body loop's (BodyState).
class Job : public Voice {
 public:
  explicit Job(World& w, Config c = {}) : Voice(w), config(std::move(c)), parts(config.chosen.parts) {}

  const Config config;
  // The parts to finish and write, by part number: those the command line chose by number,
  // and by instrument name once the header has named the instruments.
  std::array<bool, maxparts + 1> parts;
  Layout layout;
  Names names;
  Selection sel;
  Leading leading;
  // Where the header stands for the comment lines: inheader until the closing header line;
  // scoreonly after a "%%" line in the header, until the next line is read.
  bool inheader = true;
  bool scoreonly = false;

  Line line;  // the current score line
  std::unique_ptr<ScoreFile> score;
  std::array<Scratch, maxparts + 1> scratch;
  std::int64_t longline = 0;  // a line longer than 128 columns just read, to warn of
  bool markskipped = false;   // the score began with a byte-order mark, to warn of
  // While the header numbers are read: which number is being read, for a note on a refusal.
  std::string headernote;

  // With --strict, the warnings given stop the run as an error: status 1, no part file
  // changed. Called once the score is read.
  void strictstop();

  // Appends a line to the scratch store of part p.
  void append(int p, std::string_view text) { appendto(&p, 1, text); }
  // Appends one line to the stores of n parts (before the header has said which parts there
  // are, once to the leading lines): as a reference to the score's text when the line read
  // last holds it as it stands, else as a copy with the line's number.
  void appendto(const int* parts, int n, std::string_view text);

  // Reads the next score line into l; at the end of the file the run stops with a message
  // saying what was expected there.
  void readline(Line& l, std::string_view expected);
  // Reads the next score line into l; false at the end of the file.
  bool readmaybe(Line& l);
  // The next score line as its bytes stand in the score; false at the end of the file.
  bool readtext(std::string_view& text);
  // The message of a score that ends where `expected` was to come.
  std::string endswhere(std::string_view expected) const;

  const std::string& scorename() const override { return names.scorename; }

 protected:
  void where(std::string what) override;

 private:
  // After a read: the warnings of a byte-order mark and of a line longer than 128 columns.
  void warnread();
};

// Runs a whole job with the given command-line arguments (without the program name) and
// returns the exit status.
int runjob(World& world, int argc, const char* const* argv, Settings settings = {});

}  // namespace dovrel
