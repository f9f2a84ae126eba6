// How a run ends early: a stop is an exception carrying the exit status, thrown where the
// failure is found (after its message lines are written) and turned into the status at the top.
#pragma once

#include <string_view>

#include "dovrel/text.h"

namespace dovrel {

struct Stop {
  int status;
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
