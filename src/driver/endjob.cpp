// The end of the job: the part file names are checked and every part is finished.
#include <string>

#include "dovrel/driver.h"
#include "dovrel/finish.h"

namespace dovrel {

void checknames(Job& job) {
  std::string names[maxparts + 1];
  for (int iv = 1; iv <= job.ninstr; ++iv) names[iv] = partname(job, iv);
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
    if (job.world.samefile(names[iv], job.scorename)) {
      job.say("Part " + std::to_string(iv) + origin(iv) + " would be written to " + names[iv] +
              ", which is the score file " + job.scorename + "; no part file is written.");
      where(iv);
      job.fail();
    }
    for (int other = 1; other < iv; ++other) {
      if (job.world.samefile(names[iv], names[other])) {
        job.say("Parts " + std::to_string(other) + origin(other) + " and " + std::to_string(iv) +
                origin(iv) + " would both be written to one file, " + names[other] + " and " +
                names[iv] + "; no part file is written.");
        where(other);
        where(iv);
        job.fail();
      }
    }
  }
}

void endjob(Job& job) {
  // The score stays: the parts' stores refer to its text.
  checknames(job);
  finishparts(job);
}

}  // namespace dovrel
