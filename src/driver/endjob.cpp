// The end of the job: the part file names are checked, every part is finished, and the
// finished part files are put in place together.
#include <string>
#include <vector>

#include "dovrel/driver.h"
#include "dovrel/finish.h"

namespace dovrel {

namespace {

// What stands at an existing part file name that no part can replace.
const char* notreplaceable(Kind k) {
  switch (k) {
    case Kind::folder:
      return "a folder";
    case Kind::fifo:
      return "a FIFO";
    case Kind::device:
      return "a device";
    case Kind::socket:
      return "a socket";
    default:
      return nullptr;
  }
}

}  // namespace

void checknames(Job& job) {
  std::string names[maxparts + 1], places[maxparts + 1];
  for (int iv = 1; iv <= job.ninstr; ++iv) {
    names[iv] = partname(job, iv);
    places[iv] = job.world.placeof(names[iv], false);
  }
  // The score counts under its own name, and as the file that name leads to.
  std::string score = job.world.placeof(job.scorename, false);
  std::string scorefile = job.world.placeof(job.scorename, true);
  auto origin = [&job](int iv) {
    return job.anline[iv] && job.partfilelen[iv]
               ? " (named on line " + std::to_string(job.anline[iv]) + ")"
               : std::string();
  };
  // The location line of the AN line that named a part's file, if one did.
  auto where = [&job](int iv) {
    if (job.anline[iv] && job.partfilelen[iv]) job.whereat(job.anline[iv], job.antext[iv]);
  };
  for (int iv = 1; iv <= job.ninstr; ++iv) {
    if (places[iv] == score || places[iv] == scorefile) {
      job.say("Part " + std::to_string(iv) + origin(iv) + " would be written to " + names[iv] +
              ", which is the score file " + job.scorename + "; no part file is written.");
      where(iv);
      job.fail();
    }
    for (int other = 1; other < iv; ++other) {
      if (places[iv] == places[other]) {
        job.say("Parts " + std::to_string(other) + origin(other) + " and " + std::to_string(iv) +
                origin(iv) + " would both be written to one file, " + names[other] + " and " +
                names[iv] + "; no part file is written.");
        where(other);
        where(iv);
        job.fail();
      }
    }
    if (const char* what = notreplaceable(job.world.kind(names[iv]))) {
      job.say("Part " + std::to_string(iv) + origin(iv) + " would be written to " + names[iv] +
              ", which is " + what + "; no part file is written.");
      where(iv);
      job.fail();
    }
  }
}

void endjob(Job& job) {
  // The score stays: the parts' stores refer to its text.
  checknames(job);
  finishparts(job);
}

void putparts(Job& job) {
  std::vector<std::string> names;
  for (int iv = 1; iv <= job.ninstr; ++iv) names.push_back(partname(job, iv));
  try {
    job.world.commit(names);
  } catch (const IoError& e) {
    job.say("Cannot put part file " + e.name + " in place: " + e.reason);
    job.fail();
  }
}

}  // namespace dovrel
