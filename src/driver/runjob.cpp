// The command line's jobs, each from its job name to its part files.
#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "dovrel/finish.h"
#include "dovrel/holdsignals.h"

namespace dovrel {

namespace {

// Parts asked for that the score does not have are refused once its header is read.
void checkchosen(Job& job) {
  if (!job.chosen.listed) return;
  for (int p = job.layout.ninstr + 1; p <= maxparts; ++p) {
    if (!job.chosen.parts[p]) continue;
    job.refuse(Stopkind::plain, {"There is no part " + std::to_string(p) + " to write: " +
                                 job.names.scorename + " has " + std::to_string(job.layout.ninstr) +
                                 (job.layout.ninstr == 1 ? " instrument." : " instruments.")});
  }
}

std::string padded(std::string s, size_t width, bool right) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// The table of the parts the run would write, from a dry run.
void listparts(const Layout& layout, const Names& names, const Chosen& chosen, const RunWorld& run,
               World& world) {
  struct Row {
    std::string cells[6];
  };
  std::vector<Row> rows{{{"Part", "Instrument", "Staves", "Part file", "Lines", "Rests merged"}}};
  for (int iv = 1; iv <= layout.ninstr; ++iv) {
    if (!chosen.parts[iv]) continue;
    std::string file = partname(names, chosen, iv);
    auto n = run.lines.find(file);
    std::string name(layout.instrname[iv].cols(1, trimlen(layout.instrname[iv], namewidth)));
    // Without names (a blank first name line) the parts get none.
    if (layout.instrname[1](1) == ' ') name.clear();
    rows.push_back({{std::to_string(iv), name, std::to_string(layout.instrstaves[iv]), file,
                     std::to_string(n == run.lines.end() ? 0 : n->second),
                     std::to_string(run.rests[static_cast<size_t>(iv)])}});
  }
  // Numbers to the right of their columns, texts to the left.
  const bool right[6] = {true, false, true, false, true, true};
  size_t width[6] = {};
  for (const Row& r : rows)
    for (int c = 0; c < 6; ++c) width[c] = std::max(width[c], r.cells[c].size());
  for (const Row& r : rows) {
    std::string l;
    for (int c = 0; c < 6; ++c) {
      l += c == 0 ? " " : "  ";
      l += padded(r.cells[c], width[c], right[c]);
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    world.out(l);
  }
}

// One job: its job name (null: asked at the prompt) read and its parts written.
int runone(World& world, const Options& o, const char* name, Settings settings) {
  bool dry = o.check || o.list;
  RunWorld run(world, o.quiet || o.list, dry);
  Job job(run, settings);
  job.chosen.outdir = o.outdir;
  job.chosen.parts = o.parts;
  job.chosen.listed = o.someparts;
  try {
    onejob(job, name);
  } catch (const Stop& s) {
    // A stop leaves every part file as it was.
    run.discard();
    return s.status;
  }
  if (o.list) listparts(job.layout, job.names, job.chosen, run, world);
  return 0;
}

// What a run that the system gives no more memory says, whenever that happens.
constexpr std::string_view outofmemory = " dovrel ran out of memory; no part file is changed.";

// A job, and what ends it besides a stop: its memory is given back before anything is said
// about running out of it.
int guardedjob(World& world, const Options& o, const char* name, Settings settings) {
  try {
    return runone(world, o, name, settings);
  } catch (const std::bad_alloc&) {
    world.discard();
    world.out(outofmemory);
  } catch (const std::exception& e) {
    world.discard();
    world.out(" dovrel stopped on a failure of its own: " + std::string(e.what()) +
              "; no part file is changed.");
  }
  return 1;
}

int alljobs(World& world, int argc, const char* const* argv, Settings settings) {
  Options o;
  std::vector<std::string> help;
  std::string wrong = parseoptions(argc, argv, o, help);
  if (!wrong.empty()) {
    world.err("dovrel: " + wrong + " (see dovrel --help)");
    return 2;
  }
  if (o.help) {
    for (const std::string& l : help) world.out(" " + l);
    return 0;
  }
  if (o.version) {
    world.out(" " + std::string(banner));
    return 0;
  }
  if (o.jobs.empty()) return guardedjob(world, o, nullptr, settings);
  int status = 0;
  for (const std::string& name : o.jobs)
    status = std::max(status, guardedjob(world, o, name.c_str(), settings));
  return status;
}

// Once every part file is written and closed, nothing reads the score or the parts' stores:
// a large score's are given back on a thread of their own while the part files are put in
// place, and the thread is joined before the job ends. (The job's score is gone then; a stop
// on the way, as putting the files in place may make, shows no score line.)
class GiveBack {
 public:
  explicit GiveBack(Job& job) {
    if (job.score->text().size() < job.settings.givebackfrom) return;
    auto give = [&job, score = std::move(job.score)]() mutable {
      for (int iv = 1; iv <= maxparts; ++iv) job.scratch[iv].release();
      score.reset();
    };
    HoldSignals hold;  // the thread starts with the run's signals held back
    // With no thread to spare, or no memory for one, the score is given back here and the
    // stores with the job, and the part files are put in place all the same.
    try {
      thread_ = std::jthread(std::move(give));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  std::jthread thread_;
};

}  // namespace

void onejob(Job& job, const char* name) {
  startup(job, name);
  if (job.score->text().size() < job.settings.sidebysidefrom) job.settings.sidebyside = false;
  scoreheader(job);
  checkchosen(job);
  Beside beside(job, Beside::wanted(job) && partsready(job));
  bodyloop(job);
  beside.bodydone();
  endjob(job, &beside);
  GiveBack back(job);
  putparts(job);
}

int runjob(World& world, int argc, const char* const* argv, Settings settings) {
  try {
    return alljobs(world, argc, argv, settings);
  } catch (const std::bad_alloc&) {
    world.out(outofmemory);
  }
  return 1;
}

}  // namespace dovrel
