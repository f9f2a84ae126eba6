// The job driver: start-up, the score header, the end of the job.
#pragma once

#include "dovrel/job.h"

namespace dovrel {

// The banner, also what `dovrel --version` prints.
inline constexpr std::string_view banner = "This is dovrel for QSN 2.511, 12 August 06";

// Greets, obtains the job name (from arg, or the prompt when arg is null), finds and opens
// the score file.
void startup(Job& job, const char* arg);

// Reads the score header: the shape of the score into the job state, each part's header
// lines into its scratch store.
void scoreheader(Job& job);

// A part file name that would be put where the score is, or where another part's file goes,
// would overwrite it, and a folder, FIFO, device or socket under a part file's name cannot be
// replaced: such names are refused before any part file is written.
void checknames(Job& job);

// Checks the part file names, then finishes parts 1 to ninstr.
void endjob(Job& job);

// Once every part is finished: the part files are put in place, parts 1 to ninstr in order.
// Until then no part file of the run is seen under its name.
void putparts(Job& job);

}  // namespace dovrel
