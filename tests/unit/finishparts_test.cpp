// The part pass over all parts: finishing the parts side by side shows the world exactly what
// finishing them one after the other does, whatever happens to the part files: the same files
// with the same bytes, created and put in place in the same order, the same console lines and
// the same status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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
// by finishparts, one after the other or side by side, with or without the short way for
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
  Job job(o.w, settings);
  try {
    if (mode == Mode::direct) {
      // The steps of a job by hand, every part finished in turn on the world itself: what
      // the part pass must show the world, however it finishes the parts.
      startup(job, "song");
      scoreheader(job);
      bodyloop(job);
      checknames(job);
      for (int iv = 1; iv <= job.layout.ninstr; ++iv) finishpart(job, iv);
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
TEST(FinishParts, SideBySideShowsTheWorldWhatOneAfterTheOtherDoes) {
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
        // been begun side by side, and are thrown away with the rest when the run ends.
        // (Side by side, they are begun in any order.)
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
  EXPECT_GT(runs, 600);
}

}  // namespace
}  // namespace dovrel
