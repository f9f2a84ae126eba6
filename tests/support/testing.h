// Helpers for the unit tests: a job over a score held in memory, a whole run in memory, the
// lines a run is expected to print, and files read whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/job.h"
#include "dovrel/reading.h"
#include "dovrel/scorefile.h"
#include "memoryworld.h"

namespace dovrel::testing {

// The banner as the console shows it, the first line of every run that is not quiet. Written
// out here rather than taken from the program, so that a changed banner shows in the tests.
inline const std::string bannerline = " This is dovrel for QSN 2.511, 12 August 06";

// The bytes of a file, read whole (empty when it cannot be read).
std::string slurp(const std::filesystem::path& p);

// A job whose score file "t.qsn" holds `score`, open at its first line, so that a routine
// can be run on it alone. Stops are caught by stops().
struct Harness {
  MemoryWorld world;
  Job job;

  explicit Harness(const std::string& score = "", Settings settings = {})
      : job(world, Config{settings, {}}) {
    world.files["t.qsn"] = score;
    job.names.jobname = "t";
    job.names.jobnamelen = 1;
    job.names.scorename = "t.qsn";
    job.score = std::make_unique<ScoreFile>(world.openscore("t.qsn"), nullptr);
  }

  // The bytes written to a part file of that name, whether or not it was put in place.
  std::string written(const std::string& name) const {
    for (auto it = world.temps.rbegin(); it != world.temps.rend(); ++it)
      if ((*it)->name == name) return (*it)->bytes;
    auto f = world.files.find(name);
    return f == world.files.end() ? std::string() : f->second;
  }

  // Part p being finished into the part file of that name, as the part pass makes it.
  std::unique_ptr<Part> finishing(int p, const std::string& file) {
    return std::make_unique<Part>(world, job, p, file);
  }

  // The lines of part p as its part pass reads them: the leading lines meant for it, then
  // its own store.
  std::vector<std::string> part(int p) const {
    PartLines lines(job.leading, job.scratch[p], p);
    PartLines::At at;
    std::vector<std::string> out;
    std::string_view text;
    Origin o;
    while (lines.next(at, text, o)) out.emplace_back(text);
    return out;
  }

  // Runs f; the exit status of the stop it raised, or -1 when it returned.
  template <class F>
  int stops(F f) {
    try {
      f();
      return -1;
    } catch (const Stop& s) {
      return s.status;
    }
  }
};

// A whole job run in memory on the score "song.qsn" with the job name "song".
struct Run {
  MemoryWorld world;
  int status = -1;

  explicit Run(const std::string& score, std::vector<std::string> args = {"song"}) {
    world.files["song.qsn"] = score;
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    status = runjob(world, static_cast<int>(argv.size()), argv.data());
  }
  const std::string& file(const std::string& name) { return world.files[name]; }
};

using Lines = std::vector<std::string>;

// The lines on the standard error stream that point at score line n of file: "FILE:N:
// KIND: WHAT", then the line's text after its number.
// With n 0 (no line read yet) there is no line to show.
inline Lines located(const std::string& file, std::int64_t n, const std::string& what,
                     const std::string& text, const std::string& kind = "error") {
  if (n == 0) return {file + ": " + kind + ": " + what + " (the file holds no line there)"};
  std::string num = std::to_string(n);
  if (num.size() < 5) num.insert(0, 5 - num.size(), ' ');
  return {file + ":" + std::to_string(n) + ": " + kind + ": " + what,
          num + " |" + (text.empty() ? "" : " " + text)};
}

// Whether the standard error stream ends with the stop code of an error stop.
inline bool stopcode(const Lines& err) { return !err.empty() && err.back() == "1"; }

}  // namespace dovrel::testing
