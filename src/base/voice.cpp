// The console of a stage of the run, its refusals in the form editors read, and the quote
// test of the commands for all parts.
#include <charconv>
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

void Voice::note(std::string_view text) { world.out(consoleline(text)); }

void Voice::progress(const Progress& p) {
  if (p.kind == Progress::restinserted) {
    // Said for every multi-bar rest of a part: made in place.
    static constexpr std::string_view head = " Inserting rm, iv,nmbr: ";
    constexpr size_t digits = 20;  // of any int or long long, with its sign
    char line[head.size() + 2 * digits + 1];
    head.copy(line, head.size());
    char* e = std::to_chars(line + head.size(), line + head.size() + digits, p.part).ptr;
    *e++ = ' ';
    e = std::to_chars(e, e + digits, p.bars).ptr;
    world.progress(p, std::string_view(line, static_cast<size_t>(e - line)));
  } else if (p.kind == Progress::endedinrest) {
    world.progress(p, " All done!");
  }
}

void Voice::diagnostic(std::int64_t lineno, const Line* text, std::string_view kind,
                       std::string_view what) {
  std::string head = scorename();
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

void Voice::warn(std::int64_t lineno, const Line& text, std::string_view what,
                 std::string_view note) {
  ++warnings;
  diagnostic(lineno, &text, "warning", what);
  if (!note.empty()) diagnostic(lineno, nullptr, "note", note);
}

void Voice::refuse(Stopkind kind, std::initializer_list<std::string_view> message,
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
    world.err(concerned() + ": error: " + std::string(t));
  } else if (at.empty()) {
    where(std::string(what));
  } else {
    diagnostic(at[0].lineno, &at[0].text, "error", what);
    for (size_t k = 1; k < at.size(); ++k)
      diagnostic(at[k].lineno, at[k].lineno == at[k - 1].lineno ? nullptr : &at[k].text, "note",
                 at[k].note);
  }
  if (kind == Stopkind::error) world.err("1");
  throw Stop{1};
}

std::string Voice::concerned() const {
  return scorename().empty() ? std::string("dovrel") : scorename();
}

bool inquotes(const Line& text, int col) {
  int n = 0;
  for (int i = 1; i < col && i <= linewidth; ++i)
    if (text(i) == '"') ++n;
  return n % 2 == 1;
}

}  // namespace dovrel
