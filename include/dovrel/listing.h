// The list of the parts a run would write (-l): a table for people, or JSON for scripts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dovrel/driver.h"

namespace dovrel {

// The length of the well-formed UTF-8 character that begins at s[i]: 1 to 4, or 0 when the
// bytes there are no such character (a byte of it missing or wrong, an overlong form, a
// surrogate, beyond U+10FFFF).
size_t utf8at(std::string_view s, size_t i);

// The width of a text on the console: its UTF-8 characters, each byte that is none counted
// as one.
size_t textwidth(std::string_view s);

// A text as a JSON string, in its double quotes: quotes, backslashes and control characters
// escaped, UTF-8 characters as they are, and each byte that is no UTF-8 character as the
// character of its Latin-1 reading (\u00XX).
std::string jsonstring(std::string_view s);

// Prints what a dry run of the job found: one row per part to be written (number,
// instrument, staves, part file, lines, multi-bar rests merged, whether the part file would
// be new, changed or the same), as a table or as one JSON array of objects.
void listparts(const Job& job, RunWorld& run, World& world, bool json);

}  // namespace dovrel
