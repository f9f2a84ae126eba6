// The stops of a run, the console lines of the job, and the quote test.
#include <string>

#include "dovrel/job.h"

namespace dovrel {

void Job::say(std::string_view text) {
  std::string l;
  l.reserve(text.size() + 1);
  l += ' ';
  l += text;
  world.out(l);
}

// The location line: which line of the score holds the text that stopped the run.
void Job::where() {
  if (place.active) {
    std::string l = "At line " + std::to_string(scratch[place.part].lineof(place.origin)) + " of " +
                    scorename + ", writing " + partfile() + ": ";
    l += trimmed(place.intext());
    say(l);
    return;
  }
  if (!score || score->lineno() == 0) {
    say("At the start of " + scorename + ", which holds no line there.");
    return;
  }
  whereat(score->lineno(), score->current());
}

const std::string& Job::partfile() { return place.partfile; }

void Job::whereat(std::int64_t lineno, const Line& text) {
  std::string l = "At line " + std::to_string(lineno) + " of " + scorename + ": ";
  l += trimmed(text);
  say(l);
}

void Job::fail() { throw Stop{1}; }

void Job::failhere() {
  where();
  throw Stop{1};
}

void Job::errorstophere() {
  where();
  errorstop();
}

void Job::errorstop() {
  world.err("1");
  throw Stop{1};
}

void Job::endoffile(std::string_view expected) {
  std::string msg;
  if (place.active) {
    msg = "The lines of part file " + partfile() + " end where ";
  } else {
    msg = "The score file " + scorename + " ends where ";
  }
  msg += expected;
  msg += " is expected.";
  say(msg);
  failhere();
}

void Job::readline(Line& l, std::string_view expected) {
  if (!readmaybe(l)) endoffile(expected);
}

bool Job::readmaybe(Line& l) {
  try {
    return score->read(l);
  } catch (const IoError& e) {
    say("Cannot read file " + scorename + ": " + e.reason);
    fail();
  }
}

bool inquotes(const Line& text, int col) {
  int n = 0;
  for (int i = 1; i < col && i <= linewidth; ++i)
    if (text(i) == '"') ++n;
  return n % 2 == 1;
}

}  // namespace dovrel
