// Start-up: the banner, the job name, the score file.
#include <string>

#include "dovrel/driver.h"

namespace dovrel {

namespace {

// The job name: leading blanks are part of it, trailing ones are not, and one ".qsn" or
// ".QSN" at its end is the score's extension.
void takename(Job& job, const std::string& typed) {
  int n = trimlen(typed, static_cast<int>(typed.size()));
  std::string name = typed.substr(0, static_cast<size_t>(n));
  if (name.size() >= 4) {
    std::string_view ext = std::string_view(name).substr(name.size() - 4);
    if (ext == ".qsn" || ext == ".QSN") name.resize(name.size() - 4);
  }
  job.jobname = name;
  job.jobnamelen = static_cast<int>(name.size());
  job.scorename = name + ".qsn";
}

}  // namespace

void startup(Job& job, const char* arg) {
  job.say(banner);
  std::string typed;
  if (arg != nullptr) {
    typed = arg;
  } else {
    job.say("You could have entered a jobname on the command line,");
    job.say("      but you may enter one now:");
    // The end of the input is an empty answer.
    if (!job.world.prompt(typed)) typed.clear();
    if (typed.size() > longestanswer) {
      job.say("The job name typed is longer than " + std::to_string(longestanswer) +
              " bytes; dovrel reads no further.");
      job.fail();
    }
    // A CR before the line end belongs to the line end.
    if (!typed.empty() && typed.back() == '\r') typed.pop_back();
  }
  if (trimlen(typed, static_cast<int>(typed.size())) == 0) {
    job.say("No was jobname entered. Restart and try again.");
    job.fail();
  }
  takename(job, typed);

  if (!job.world.exists(job.scorename)) {
    std::string shown = job.scorename;
    if (shown.size() < 27) shown.resize(27, ' ');
    job.say("Cannot find file " + shown);
    job.fail();
  }
  try {
    job.score = std::make_unique<ScoreFile>(job.world.openscore(job.scorename), [&job](std::int64_t n) {
      job.say("Warning: line " + std::to_string(n) + " of " + job.scorename +
              " is longer than 128 columns; dovrel reads its first 128.");
    });
  } catch (const IoError& e) {
    job.say("Cannot read file " + job.scorename + ": " + e.reason);
    job.fail();
  }
  for (int i = 1; i <= maxparts; ++i) {
    job.selpart[i] = i;
    job.partfilelen[i] = 0;
  }
}

}  // namespace dovrel
