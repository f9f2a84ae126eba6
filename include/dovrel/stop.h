// How a run ends early: a stop is an exception carrying the exit status, thrown where the
// failure is found (after its message lines are written) and turned into the status at the top.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dovrel/text.h"

namespace dovrel {

struct Stop {
  int status;
};

// How a refusal ends the run (see Job::refuse); each ends it with exit status 1.
enum class Stopkind {
  plain,  // the message alone: a failure not tied to the score's text (a file, the job name)
  ours,   // our own refusal of the score's text: the message, and where the text stands
  error,  // an error stop: the message, where the text stands, and the stop code
};

// A score line that a refusal points at: its number and its text; for a line after the
// first, what the note about it says.
struct Spot {
  std::int64_t lineno = 0;
  Line text;
  std::string note;
};

// The address after "Send files to Dr. Kes at ", set when dovrel is built.
#ifndef DOVREL_CONTACT
#define DOVREL_CONTACT "dr.kes@dovrel.example"
#endif
inline constexpr std::string_view contact = DOVREL_CONTACT;

// Whether column col of a line stands inside a quoted text: an odd number of double quotes in
// columns 1 to col - 1.
bool inquotes(const Line& text, int col);

}  // namespace dovrel
