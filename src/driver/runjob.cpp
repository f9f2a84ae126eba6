// One whole job, from the command line to the part files.
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "dovrel/finish.h"

namespace dovrel {

namespace {

void usage(Job& job) {
  static constexpr std::string_view text[] = {
      "Usage: dovrel [JOBNAME]",
      "",
      "dovrel reads the QSN score JOBNAME.qsn, which holds every instrument of a piece,",
      "and writes one single-instrument score per instrument: JOBNAME1.qsn, JOBNAME2.qsn,",
      "... (or the name an AN line gives the part), with the lines every part needs and",
      "runs of whole-bar rests merged into one multi-bar rest.",
      "",
      "JOBNAME may end in .qsn or .QSN. Without it, dovrel asks for it.",
      "",
      "  -h, --help     show this text",
      "  --version      show the version line",
      "",
      "Exit status: 0 when every part file is written, 1 after an error, which leaves",
      "every part file as it was.",
  };
  for (std::string_view l : text) job.say(l);
}

// The whole job; a stop ends it with its exit status, leaving every part file as it was.
int wholejob(World& world, int argc, const char* const* argv, Settings settings) {
  Job job(world, settings);
  try {
    const char* arg = argc > 0 ? argv[0] : nullptr;
    if (arg != nullptr) {
      std::string_view a(arg);
      if (a == "--help" || a == "-h") {
        usage(job);
        return 0;
      }
      if (a == "--version") {
        job.say(banner);
        return 0;
      }
    }
    startup(job, arg);
    scoreheader(job);
    bodyloop(job);
    endjob(job);
    putparts(job);
  } catch (const Stop& s) {
    world.discard();
    return s.status;
  }
  return 0;
}

}  // namespace

int runjob(World& world, int argc, const char* const* argv, Settings settings) {
  // The job's memory is given back before anything is said about running out of it.
  try {
    return wholejob(world, argc, argv, settings);
  } catch (const std::bad_alloc&) {
    world.discard();
    world.out(" dovrel ran out of memory; no part file is changed.");
  } catch (const std::exception& e) {
    world.discard();
    world.out(" dovrel stopped on a failure of its own: " + std::string(e.what()) +
              "; no part file is changed.");
  }
  return 1;
}

}  // namespace dovrel
