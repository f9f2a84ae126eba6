// The stops of a run, the console lines of the job, and the quote test.
#include <charconv>
#include <string>

#include "dovrel/body.h"
#include "dovrel/driver.h"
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

void Job::note(std::string_view text) { world.out(consoleline(text)); }

void Job::progress(const Progress& p) {
  switch (p.kind) {
    case Progress::banner:
      world.progress(p, consoleline(banner));
      break;
    case Progress::restinserted: {
      // Said for every multi-bar rest of a part: made in place.
      static constexpr std::string_view head = " Inserting rm, iv,nmbr: ";
      constexpr size_t digits = 20;  // of any int or long long, with its sign
      char line[head.size() + 2 * digits + 1];
      head.copy(line, head.size());
      char* e = std::to_chars(line + head.size(), line + head.size() + digits, p.part).ptr;
      *e++ = ' ';
      e = std::to_chars(e, e + digits, p.bars).ptr;
      world.progress(p, std::string_view(line, static_cast<size_t>(e - line)));
      break;
    }
    case Progress::endedinrest:
      world.progress(p, " All done!");
      break;
  }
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

// The location of the score text in hand: in the part pass the part's line in hand (the
// score line it came from), the message naming the part file; otherwise the score line read
// last.
void where(Job& job, std::string what) {
  if (job.place.active) {
    // The message names the part file, unless it does already.
    const std::string& part = job.place.partfile;
    if (what.find(part) == std::string::npos) what += " (writing " + part + ")";
    diagnostic(job.world, job.names.scorename, job.store(job.place.part).lineof(job.place.origin),
               &job.place.intext(), "error", what);
    return;
  }
  if (!job.score || job.score->lineno() == 0) {
    diagnostic(job.world, job.names.scorename, 0, nullptr, "error",
               what + " (the file holds no line there)");
    return;
  }
  diagnostic(job.world, job.names.scorename, job.score->lineno(), &job.score->current(), "error",
             what);
  // A refusal while the header numbers are read says which number it was reading.
  if (!job.headernote.empty())
    diagnostic(job.world, job.names.scorename, job.score->lineno(), nullptr, "note",
               job.headernote);
}

// Whether the part of a staff line past column 128 (raw: the line as it stands in the
// score) holds a free "/", one outside the backslash spans of that part. Comment lines hold
// no terminator.
bool cutslash(std::string_view raw) {
  if (raw.size() <= static_cast<size_t>(linewidth)) return false;
  size_t lead = raw.find_first_not_of(' ');
  if (lead == std::string_view::npos || raw[lead] == '%') return false;
  std::string_view cut = raw.substr(static_cast<size_t>(linewidth));
  if (!cut.empty() && cut.back() == '\r') cut.remove_suffix(1);
  if (cut.find('/') == std::string_view::npos) return false;
  if (raw.find('\\') == std::string_view::npos) return true;
  // With backslashes, the cut part's own spans tell (at most its first 128 columns).
  SpanTrace trace;
  return freesearch(trace, cut.substr(0, static_cast<size_t>(linewidth)), "/") > 0;
}

// The file a refusal without a score line concerns: the job's score, once it is named.
std::string concerned(const Job& job) {
  return job.names.scorename.empty() ? std::string("dovrel") : job.names.scorename;
}

}  // namespace

void Job::warn(std::int64_t lineno, const Line& text, std::string_view what,
               std::string_view note) {
  ++warnings;
  diagnostic(world, names.scorename, lineno, &text, "warning", what);
  if (!note.empty()) diagnostic(world, names.scorename, lineno, nullptr, "note", note);
}

void Job::strictstop() {
  if (!chosen.strict || warnings == 0) return;
  std::string n = std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  world.out(" The score has " + n + ", and --strict makes each an error; no part file is changed.");
  world.err(concerned(*this) + ": error: " + n + " about the score, and --strict stops the run");
  world.err("1");
  throw Stop{1};
}

void Job::refuse(Stopkind kind, std::initializer_list<std::string_view> message,
                 const std::vector<Spot>& at) {
  // The location names the message's first line that is not empty.
  std::string_view what;
  for (std::string_view l : message) {
    world.out(consoleline(l));
    if (what.empty() && trimlen(l, static_cast<int>(l.size())) != 0) what = l;
  }
  if (what.empty()) what = "the run stops here";
  if (kind == Stopkind::plain) {
    // No score line to point at: the one line says what stopped the run all the same.
    std::string_view t = what.substr(0, static_cast<size_t>(trimlen(what, int(what.size()))));
    world.err(concerned(*this) + ": error: " + std::string(t));
  } else {
    if (at.empty()) {
      where(*this, std::string(what));
    } else {
      diagnostic(world, names.scorename, at[0].lineno, &at[0].text, "error", what);
      for (size_t k = 1; k < at.size(); ++k)
        diagnostic(world, names.scorename, at[k].lineno,
                   at[k].lineno == at[k - 1].lineno ? nullptr : &at[k].text, "note", at[k].note);
    }
  }
  if (kind == Stopkind::error) world.err("1");
  throw Stop{1};
}

std::string Job::endswhere(std::string_view expected) {
  std::string msg;
  if (place.active) {
    msg = "The lines of part file " + place.partfile + " end where ";
  } else {
    msg = "The score file " + names.scorename + " ends where ";
  }
  msg += expected;
  msg += " is expected.";
  return msg;
}

void Job::readline(Line& l, std::string_view expected) {
  if (!readmaybe(l)) refuse(Stopkind::ours, {endswhere(expected)});
}

bool Job::readmaybe(Line& l) {
  bool got = false;
  try {
    got = score->read(l);
  } catch (const IoError& e) {
    refuse(Stopkind::plain, {"Cannot read file " + names.scorename + ": " + e.reason});
  }
  if (markskipped && got) {
    markskipped = false;
    warn(1, l, "the score begins with a UTF-8 byte-order mark (bytes EF BB BF); dovrel skips it",
         "nothing else changes; to be rid of the warning, save the score without the mark");
  }
  // The score file tells of a line longer than 128 columns while it reads it: the warning
  // shows the line as read.
  if (longline != 0) {
    std::int64_t n = longline;
    longline = 0;
    const Line& text = score->lineno() == n ? score->current() : l;
    std::string_view raw = score->lineno() == n ? score->currenttext() : std::string_view{};
    warn(n, text, "the line is longer than 128 columns; dovrel reads its first 128",
         cutslash(raw)
             ? "the part past column 128 holds a \"/\" that dovrel does not see: the staff's "
               "input goes on to the next line and later bars go to other parts; shorten the "
               "line"
             : "");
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
