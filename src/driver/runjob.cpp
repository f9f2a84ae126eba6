// The command line's jobs, each from its job name to its part files.
#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "dovrel/finish.h"
#include "dovrel/listing.h"

namespace dovrel {

namespace {

// Parts asked for that the score does not have are refused once its header is read.
void checkchosen(Job& job) {
  choosebyname(job);
  if (!job.config.chosen.listed) return;
  for (int p = job.layout.ninstr + 1; p <= maxparts; ++p) {
    if (!job.parts[p]) continue;
    job.refuse(Stopkind::plain, {"There is no part " + std::to_string(p) + " to write: " +
                                 job.names.scorename + " has " + std::to_string(job.layout.ninstr) +
                                 (job.layout.ninstr == 1 ? " instrument." : " instruments.")});
  }
}

// One job: its job name (null: asked at the prompt) read and its parts written.
int runone(World& world, const Options& o, const char* name, Settings settings) {
  bool dry = o.check || o.list;
  RunWorld run(world, o.quiet || o.list, dry);
  // The standard output of a list for scripts holds the list alone.
  run.outtoerr = o.json;
  Config config{settings, {}};
  config.chosen.outdir = o.outdir;
  config.chosen.parts = o.parts;
  config.chosen.listed = o.someparts;
  config.chosen.names = o.partnames;
  config.chosen.strict = o.strict;
  config.chosen.force = o.force;
  Job job(run, config);
  try {
    onejob(job, name);
  } catch (const Stop& s) {
    // A stop leaves every part file as it was.
    run.discard();
    return s.status;
  }
  if (o.list) listparts(job, run, world, o.json);
  return 0;
}

// What a run that the system gives no more memory says, whenever that happens.
constexpr std::string_view outofmemory = " dovrel ran out of memory; no part file is changed.";

// A job, and what ends it besides a stop: its memory is freed before anything is said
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

}  // namespace

void onejob(Job& job, const char* name) {
  startup(job, name);
  scoreheader(job);
  checkchosen(job);
  BodyState body = bodyloop(job);
  bodyend(job, body);
  job.strictstop();
  endjob(job);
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
