// The part pass over all parts: finishing the parts side by side shows the world exactly what
// finishing them one after the other does, whatever happens to the part files: the same files
// with the same bytes, created and put in place in the same order, the same console lines and
// the same status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "dovrel/finish.h"
#include "testing.h"

namespace fs = std::filesystem;

namespace dovrel {
namespace {

using testing::slurp;

enum class Fault { none, full, uncreatable };

struct Outcome {
  MemoryWorld w;
  int status = 0;
};

// How the parts are finished: each finished on the world itself, one after the other; or
// by finishparts, one after the other or in parallel, with or without the short way for
// plain lines.
enum class Mode { direct, onebyone, sidebyside, sidebysideslow };

// A whole job on `score` as song.qsn, its parts finished as `mode` says, with the part file
// `faulty` failing as `fault` says.
void run(Outcome& o, const std::string& score, Mode mode, Fault fault, const std::string& faulty) {
  o.w.files["song.qsn"] = score;
  if (fault == Fault::full) o.w.fullfiles.insert(faulty);
  if (fault == Fault::uncreatable) o.w.uncreatable.insert(faulty);
  Settings settings;
  settings.sidebyside = mode == Mode::sidebyside || mode == Mode::sidebysideslow;
  settings.fastlines = mode != Mode::sidebysideslow;
  settings.threads = 3;  // in parallel whatever processors the test may use
  Job job(o.w, Config{settings, {}});
  try {
    if (mode == Mode::direct) {
      // The steps of a job by hand, every part finished in turn on the world itself: what
      // the part pass must show the world, however it finishes the parts.
      startup(job, "song");
      scoreheader(job);
      bodyloop(job);
      checknames(job);
      for (int iv = 1; iv <= job.layout.ninstr; ++iv) {
        Part part(job.world, job, iv, partname(job.names, job.config.chosen, iv));
        finishpart(part);
      }
      putparts(job);
    } else {
      onejob(job, "song");
    }
  } catch (const Stop& s) {
    o.status = s.status;
  }
}

// The part files written and not put in place (a stopped run's), with their bytes.
std::vector<std::pair<std::string, std::string>> written(const MemoryWorld& w) {
  std::vector<std::pair<std::string, std::string>> v;
  for (const auto& t : w.temps) v.emplace_back(t->name, t->bytes);
  return v;
}

// The end-to-end scores named song.qsn, each with no fault, and with every part file in turn
// full and refusing to be created.
TEST(FinishParts, InParallelShowsTheWorldWhatOneAfterTheOtherDoes) {
  int scores = 0, runs = 0;
  for (const auto& e : fs::directory_iterator(DOVREL_CASES)) {
    fs::path p = e.path() / "song.qsn";
    if (!fs::exists(p)) continue;
    ++scores;
    std::string score = slurp(p);
    std::vector<std::pair<Fault, std::string>> faults = {{Fault::none, ""}};
    for (int iv = 1; iv <= 6; ++iv)
      for (Fault f : {Fault::full, Fault::uncreatable})
        faults.emplace_back(f, "song" + std::to_string(iv) + ".qsn");
    for (const auto& [fault, name] : faults) {
      Outcome want;
      run(want, score, Mode::direct, fault, name);
      for (Mode mode : {Mode::onebyone, Mode::sidebyside, Mode::sidebysideslow}) {
        Outcome got;
        run(got, score, mode, fault, name);
        ++runs;
        SCOPED_TRACE(e.path().filename().string() + " in mode " +
                     std::to_string(static_cast<int>(mode)) + " with " +
                     (name.empty() ? "no fault" : name));
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.w.files, want.w.files);
        EXPECT_EQ(got.w.created, want.w.created);
        // A stopped run's parts up to the stop are written alike; the parts after it may have
        // been begun in parallel, and are thrown away with the rest when the run ends.
        // (In parallel, they are begun in any order.)
        std::map<std::string, std::string> done, wanted;
        for (const auto& [name, bytes] : written(want.w)) wanted[name] = bytes;
        for (const auto& [name, bytes] : written(got.w))
          if (wanted.count(name)) done[name] = bytes;
        EXPECT_EQ(done, wanted);
        got.w.discard();
        EXPECT_TRUE(got.w.temps.empty());
        EXPECT_EQ(got.w.files, want.w.files);
        EXPECT_EQ(got.w.stdoutlines, want.w.stdoutlines);
        EXPECT_EQ(got.w.stderrlines, want.w.stderrlines);
      }
    }
  }
  EXPECT_GT(scores, 30);
  EXPECT_GT(runs, 800);
}

// A score of three one-staff instruments whose body is made at random of what the rest
// merging looks at: whole-bar rests of several meters and their look-alikes, bar lines,
// backslash spans, D texts (now and then one left open), comment lines, blank lines, meter
// changes, text command lines and lines longer than 128 columns (bar lines alone, too).
std::string restscore(std::mt19937& rng) {
  static const char* const words[] = {
      "r0",  "r0",     "r0",       "r0",          "r0",  "r0",  "r4",    "rd2", "r2d",
      "rp",  "r",      "rd",       "r0d",         "xr0", "r0x", "c4",    "d8",  "e2",
      "/",   "/",      "/",        "/",           "|",   "//",  "\\a\\", "\\",  "b\\",
      "\\c", "D\"p\"", "D\"\\q\"", "D\"p r0 q\"", "rpt", "Rr",  "r9",    "r8"};
  static const char* const lines[] = {
      "% Bar", "%",  "",   " ",      "m34",   "m3/4/",         "m6/8/",       "m2/4/",
      "m44",   "Tt", "Tc", "\\\\ x", "rm2 /", "r0 / m24 c4 /", "r0 r0 / m3/4"};
  std::string score = "3 3\n4 4 0 6 0.0 0\n1 8 16 0.0\nA\nB\nC\nttt\n./\n";
  std::uniform_int_distribution<int> nlines(20, 120), kind(0, 299), nwords(1, 8);
  std::uniform_int_distribution<size_t> word(0, std::size(words) - 1),
      line(0, std::size(lines) - 1);
  for (int n = nlines(rng); n > 0; --n) {
    int k = kind(rng);
    if (k == 0) {
      score += "r0 \\a D\"x /";
    } else if (k < 3) {
      for (int i = 0; i < 70; ++i) score += "| ";
    } else if (k < 30) {
      score += lines[line(rng)];
    } else {
      std::string l;
      for (int w = nwords(rng); w > 0; --w)
        l += std::string(l.empty() ? "" : " ") + words[word(rng)];
      // Now and then a line longer than 128 columns, with a rest on either side of the cut.
      if (k < 40) l = std::string(120 + nwords(rng), 'c') + " r0 / " + l;
      score += l;
    }
    score += '\n';
  }
  return score;
}

// The short way for the lines of a one-staff part gives what the full rules give, in parallel
// or one after the other.
TEST(FinishParts, TheShortWayForRestsGivesWhatTheFullRulesGive) {
  std::mt19937 rng(15);
  int merged = 0, stopped = 0;
  for (int i = 0; i < 400; ++i) {
    std::string score = restscore(rng);
    Outcome want;
    run(want, score, Mode::sidebysideslow, Fault::none, "");
    for (Mode mode : {Mode::onebyone, Mode::sidebyside}) {
      Outcome got;
      run(got, score, mode, Fault::none, "");
      SCOPED_TRACE("score " + std::to_string(i) + " in mode " +
                   std::to_string(static_cast<int>(mode)) + ":\n" + score);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.w.files, want.w.files);
      EXPECT_EQ(got.w.stdoutlines, want.w.stdoutlines);
      EXPECT_EQ(got.w.stderrlines, want.w.stderrlines);
    }
    for (const std::string& l : want.w.stdoutlines)
      if (l.starts_with(" Inserting")) ++merged;
    if (want.status != 0) ++stopped;
  }
  // The scores merge rests, and some stop (an open D text, a meter line that cannot be
  // read, a score ending after a text command line).
  EXPECT_GT(merged, 1000);
  EXPECT_GT(stopped, 20);
  EXPECT_LT(stopped, 200);
}

}  // namespace
}  // namespace dovrel
