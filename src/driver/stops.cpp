// The stops of a run, the console lines of the job, and the quote test.
#include <string>

#include "dovrel/job.h"

namespace dovrel {

namespace {

std::string consoleline(std::string_view text) {
  std::string l;
  l.reserve(text.size() + 1);
  l += ' ';
  l += text;
  return l;
}

}  // namespace

void Job::say(std::string_view text) {
  said.emplace_back(text);
  world.out(consoleline(text));
}

void Job::note(std::string_view text) {
  said.clear();
  world.out(consoleline(text));
}

namespace {

// One diagnostic in the form editors read: "FILE:LINE: KIND: WHAT" (no LINE when there is no
// line to point at), then the line itself, indented after its number.
void diagnostic(World& world, const std::string& file, std::int64_t lineno, const Line* text,
                std::string_view kind, std::string_view what) {
  std::string head = file;
  if (lineno > 0) head += ":" + std::to_string(lineno);
  head += ": ";
  head += kind;
  head += ": ";
  head += what;
  world.err(head);
  if (lineno <= 0 || text == nullptr) return;
  std::string num = std::to_string(lineno);
  std::string l = num.size() < 5 ? std::string(5 - num.size(), ' ') + num : num;
  l += " |";
  std::string_view t = trimmed(*text);
  if (!t.empty()) {
    l += ' ';
    l += t;
  }
  world.err(l);
}

}  // namespace

// What a stop's location says: the first line of the message said before it.
std::string Job::message() {
  std::string what = "the run stops here";
  for (const std::string& l : said) {
    if (trimlen(l, static_cast<int>(l.size())) == 0) continue;
    what = l;
    break;
  }
  said.clear();
  return what;
}

void Job::warn(std::int64_t lineno, const Line& text, std::string_view what) {
  diagnostic(world, scorename, lineno, &text, "warning", what);
}

// The location of the text that stopped the run.
void Job::where() {
  std::string what = message();
  if (place.active) {
    // The message names the part file, unless it does already.
    const std::string& part = partfile();
    if (what.find(part) == std::string::npos) what += " (writing " + part + ")";
    diagnostic(world, scorename, scratch[place.part].lineof(place.origin), &place.intext(), "error",
               what);
    return;
  }
  if (!score || score->lineno() == 0) {
    diagnostic(world, scorename, 0, nullptr, "error", what + " (the file holds no line there)");
    return;
  }
  diagnostic(world, scorename, score->lineno(), &score->current(), "error", what);
}

const std::string& Job::partfile() { return place.partfile; }

void Job::whereat(std::int64_t lineno, const Line& text) {
  diagnostic(world, scorename, lineno, &text, "error", message());
}

void Job::noteat(std::int64_t lineno, const Line& text, std::string_view what) {
  diagnostic(world, scorename, lineno, &text, "note", what);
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
  bool got = false;
  try {
    got = score->read(l);
  } catch (const IoError& e) {
    say("Cannot read file " + scorename + ": " + e.reason);
    fail();
  }
  // The score file tells of a line longer than 128 columns while it reads it: the warning
  // shows the line as read.
  if (longline != 0) {
    std::int64_t n = longline;
    longline = 0;
    const Line& text = score->lineno() == n ? score->current() : l;
    warn(n, text, "the line is longer than 128 columns; dovrel reads its first 128");
  }
  return got;
}

bool inquotes(const Line& text, int col) {
  int n = 0;
  for (int i = 1; i < col && i <= linewidth; ++i)
    if (text(i) == '"') ++n;
  return n % 2 == 1;
}

}  // namespace dovrel
