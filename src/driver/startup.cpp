// Start-up: the banner, the job name, the score file.
#include <cctype>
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
  job.names.jobname = name;
  job.names.jobnamelen = static_cast<int>(name.size());
  job.names.scorename = name + ".qsn";
}

// Whether a name ends in ".qsn" in any case.
bool hasextension(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  for (size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(ext[i])) != ".qsn"[i]) return false;
  return true;
}

}  // namespace

void startup(Job& job, const char* arg) {
  job.world.progress({Progress::banner}, " " + std::string(banner));
  std::string typed;
  if (arg != nullptr) {
    typed = arg;
  } else {
    job.note("You could have entered a jobname on the command line,");
    job.note("      but you may enter one now:");
    // The end of the input is an empty answer.
    if (!job.world.prompt(typed)) typed.clear();
    if (typed.size() > longestanswer) {
      job.refuse(Stopkind::plain,
                 {"The job name typed is longer than " + std::to_string(longestanswer) +
                  " bytes; dovrel reads no further."});
    }
    // A CR before the line end belongs to the line end.
    if (!typed.empty() && typed.back() == '\r') typed.pop_back();
  }
  if (trimlen(typed, static_cast<int>(typed.size())) == 0) {
    job.refuse(Stopkind::plain, {"No was jobname entered. Restart and try again."});
  }
  takename(job, typed);

  // A score named in full with an extension of another case (SONG.QSN, song.Qsn) is read
  // when JOB.qsn is not there; the parts are named after the job name all the same.
  if (!job.world.exists(job.names.scorename)) {
    std::string given = typed.substr(0, static_cast<size_t>(trimlen(typed, int(typed.size()))));
    if (given != job.names.scorename && hasextension(given) && job.world.exists(given))
      job.names.scorename = given;
    // A job name without its extension finds JOB.QSN the same way.
    else if (!hasextension(given) && job.world.exists(job.names.jobname + ".QSN"))
      job.names.scorename = job.names.jobname + ".QSN";
  }
  if (!job.world.exists(job.names.scorename)) {
    // The name is shown in a field of 27 columns, the width of a job name's field.
    constexpr size_t shownwidth = 27;
    std::string shown = job.names.scorename;
    if (shown.size() < shownwidth) shown.resize(shownwidth, ' ');
    job.refuse(Stopkind::plain, {"Cannot find file " + shown});
  }
  try {
    // The warnings of a long line and of a byte-order mark are given once the line has been
    // read, with that line (see Job::readmaybe).
    job.score = std::make_unique<ScoreFile>(job.world.openscore(job.names.scorename),
                                            [&job](std::int64_t n) { job.longline = n; });
    job.markskipped = job.score->markskipped();
  } catch (const IoError& e) {
    if (e.changed) {
      job.refuse(Stopkind::plain, {job.names.scorename +
                                   " changed while dovrel read it; no part file is changed; run "
                                   "dovrel again"});
    }
    job.refuse(Stopkind::plain, {"Cannot read file " + job.names.scorename + ": " + e.reason});
  }
  for (int i = 1; i <= maxparts; ++i) {
    job.sel.selpart[i] = i;
    job.names.partfilelen[i] = 0;
  }
}

}  // namespace dovrel
