// The job driver: start-up, the score header, the end of the job.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dovrel/job.h"
#include "dovrel/version.h"

namespace dovrel {

// The banner, also what `dovrel --version` prints.
inline constexpr std::string_view banner =
    "This is dovrel for QSN " DOVREL_VERSION ", " DOVREL_VERSION_DATE;

// The columns of an instrument's name line that its part's "Ti" line keeps.
inline constexpr int namewidth = 79;

// What the command line asks for.
struct Options {
  std::string outdir;                      // -o: the folder of the part files
  std::array<bool, maxparts + 1> parts{};  // -p: the parts to write (all without -p)
  bool someparts = false;                  // whether -p chose them
  std::vector<std::string> partnames;      // -p: the parts chosen by instrument name
  bool check = false, list = false, quiet = false, help = false, version = false;
  bool json = false;              // --json: the list as JSON
  bool strict = false, force = false;
  std::vector<std::string> jobs;  // the job names, in order
  Options() { parts.fill(true); }
};

// Reads the command line (without the program's name) into o, and the usage text into help.
// Returns what is wrong with the command line, or nothing.
std::string parseoptions(int argc, const char* const* argv, Options& o,
                         std::vector<std::string>& help);

// The world of one job of the command line: the process's world as the options make it. A
// quiet run leaves out the banner and the progress lines of the part pass; a dry run (a check
// or a list) writes no file, not even a temporary one: each part file is only counted as it
// is written, and nothing is put in place.
class RunWorld : public World {
 public:
  RunWorld(World& real, bool quiet, bool dry) : real_(real), quiet_(quiet), dry_(dry) {}
  bool exists(const std::string& name) override { return real_.exists(name); }
  std::unique_ptr<ByteSource> openscore(const std::string& name) override {
    return real_.openscore(name);
  }
  std::unique_ptr<ByteSink> createpart(const std::string& name) override;
  // A dry run puts nothing in place, and has nothing to throw away.
  void commit(const std::vector<std::string>& names) override {
    if (!dry_) real_.commit(names);
  }
  void discard() override {
    if (!dry_) real_.discard();
  }
  // Each part file is compared, as it is written, with the plain file under its name.
  bool unchanged(const std::string& name) override;
  std::unique_ptr<ByteSource> openpart(const std::string& name) override {
    return real_.openpart(name);
  }
  Kind kind(const std::string& name) override { return real_.kind(name); }
  std::string placeof(const std::string& name, bool follow) override {
    return real_.placeof(name, follow);
  }
  void makefolder(const std::string& name) override;
  std::string whynot(const std::string& name) override { return real_.whynot(name); }
  std::string whynotfolder(const std::string& name) override { return real_.whynotfolder(name); }
  std::string whykept(const std::string& name) override { return real_.whykept(name); }
  void out(std::string_view line) override {
    if (outtoerr)
      real_.err(line);
    else
      real_.out(line);
  }
  void err(std::string_view line) override { real_.err(line); }
  // Counts the multi-bar rests of each part; a quiet run says none of it.
  void progress(const Progress& p, std::string_view line) override;
  bool prompt(std::string& answer) override { return real_.prompt(answer); }

  // What a dry run's part files would hold: lines by part file name, and the multi-bar
  // rests inserted, by part number. (Read once the job is over.)
  std::map<std::string, long long> lines;
  // Whether each part file holds the bytes of the plain file under its name now.
  std::map<std::string, bool> same;
  std::array<std::atomic<int>, maxparts + 1> rests{};
  // The run's own console lines go to the standard error stream (the standard output is
  // kept for a list that a script reads).
  bool outtoerr = false;

 private:
  World& real_;
  bool quiet_, dry_;
  std::string planned_;  // the folder of -o that a dry run would have made
  std::mutex m_;         // part files may be created, and lines said, from several threads
};

// Greets, obtains the job name (from arg, or the prompt when arg is null), finds and opens
// the score file.
void startup(Job& job, const char* arg);

// Reads the score header: the shape of the score into the job state, each part's header
// lines into its scratch store.
void scoreheader(Job& job);

// A part file name that would be put where the score is, or where another part's file goes,
// would overwrite it, and a folder, FIFO, device or socket under a part file's name cannot be
// replaced: such names are refused before any part file is written.
void checknames(Job& job);

// The parts that -p names by instrument: each name is matched, without regard to case,
// against the instruments' name lines (trimmed) and its part chosen; a name that matches no
// instrument, or more than one, is refused.
void choosebyname(Job& job);

// Checks the part file names, makes the folder of -o, then finishes the chosen parts.
void endjob(Job& job);

// Once every part is finished: the part files are put in place, the chosen parts of 1 to
// ninstr in order, but for those whose bytes equal the file under their name, which stays.
// Until then no part file of the run is seen under its name.
void putparts(Job& job);

// The whole of one job, in order: start-up with the job name (null: asked at the prompt),
// the score header, the parts chosen checked against it, the body, the part pass, the part
// files put in place. A stop ends it on the way (Stop), the new files of the run left to the
// caller to throw away.
void onejob(Job& job, const char* name);

}  // namespace dovrel
