// The run's reading of the score and its fan-out of lines into the parts' stores.
#include <cstring>
#include <string>

#include "dovrel/job.h"

namespace dovrel {

namespace {

// Where the text stands in the line read last, as it is: nullptr when it does not.
const char* locate(std::string_view line, std::string_view text) {
  if (line.data() == nullptr || text.size() > line.size()) return nullptr;
  // Most often the text is the line itself, or lies in it already.
  if (text.data() >= line.data() && text.data() + text.size() <= line.data() + line.size())
    return text.data();
  if (text.empty() || std::memcmp(line.data(), text.data(), text.size()) == 0) return line.data();
  size_t at = line.find(text);
  return at == std::string_view::npos ? nullptr : line.data() + at;
}

// Whether the part of a staff line past column 128 (raw: the line as it stands in the
// score) holds a free "/", one outside the backslash spans of that part. Comment lines hold
// no terminator.
bool cutslash(std::string_view raw) {
  if (raw.size() <= static_cast<size_t>(linewidth)) return false;
  size_t lead = raw.find_first_not_of(' ');
  if (lead == std::string_view::npos || raw[lead] == '%') return false;
  std::string_view cut = raw.substr(static_cast<size_t>(linewidth));
  if (cut.find('/') == std::string_view::npos) return false;
  if (raw.find('\\') == std::string_view::npos) return true;
  // With backslashes, the cut part's own spans tell (at most its first 128 columns).
  SpanTrace trace;
  return freesearch(trace, cut.substr(0, static_cast<size_t>(linewidth)), "/") > 0;
}

}  // namespace

void Job::appendto(const int* parts, int n, std::string_view text) {
  if (n <= 0) return;
  const char* at = score ? locate(score->currenttext(), text) : nullptr;
  std::int64_t origin = score ? score->lineno() : 0;
  auto put = [&](Scratch& s) {
    if (at != nullptr)
      s.appendref(score->text().data(), at, text.size());
    else
      s.append(text, origin);
  };
  if (leading.open) {
    std::uint16_t to = 0;
    for (int k = 0; k < n; ++k) to |= static_cast<std::uint16_t>(1u << parts[k]);
    put(leading.lines);
    leading.to.push_back(to);
    return;
  }
  for (int k = 0; k < n; ++k) put(scratch[parts[k]]);
}

std::string Job::endswhere(std::string_view expected) const {
  return "The score file " + names.scorename + " ends where " + std::string(expected) +
         " is expected.";
}

void Job::where(std::string what) {
  if (!score || score->lineno() == 0) {
    diagnostic(0, nullptr, "error", what + " (the file holds no line there)");
    return;
  }
  diagnostic(score->lineno(), &score->current(), "error", what);
  // A refusal while the header numbers are read says which number it was reading.
  if (!headernote.empty()) diagnostic(score->lineno(), nullptr, "note", headernote);
}

void Job::strictstop() {
  if (!config.chosen.strict || warnings == 0) return;
  std::string n = std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  world.out(" The score has " + n + ", and --strict makes each an error; no part file is changed.");
  world.err(concerned() + ": error: " + n + " about the score, and --strict stops the run");
  world.err("1");
  throw Stop{1};
}

void Job::readline(Line& l, std::string_view expected) {
  if (!readmaybe(l)) refuse(Stopkind::ours, {endswhere(expected)});
}

void Job::warnread() {
  // Both are said with the line just read (the score's first, for the mark).
  const Line& read = score->current();
  if (markskipped) {
    markskipped = false;
    warn(score->lineno(), read,
         "the score begins with a UTF-8 byte-order mark (bytes EF BB BF); dovrel skips it",
         "nothing else changes; to be rid of the warning, save the score without the mark");
  }
  if (longline == 0) return;
  // The score file tells of a line longer than 128 columns while it reads it: the warning
  // shows the line as read.
  std::int64_t n = longline;
  longline = 0;
  std::string_view raw = score->lineno() == n ? score->currenttext() : std::string_view{};
  warn(n, read, "the line is longer than 128 columns; dovrel reads its first 128",
       cutslash(raw) ? "the part past column 128 holds a \"/\" that dovrel does not see: the "
                       "staff's input goes on to the next line and later bars go to other "
                       "parts; shorten the line"
                     : "");
}

bool Job::readtext(std::string_view& text) {
  bool got = false;
  try {
    got = score->readtext(text);
  } catch (const IoError& e) {
    refuse(Stopkind::plain, {"Cannot read file " + names.scorename + ": " + e.reason});
  }
  if (got && (longline != 0 || markskipped)) warnread();
  return got;
}

bool Job::readmaybe(Line& l) {
  std::string_view text;
  if (!readtext(text)) return false;
  l.assign(text);  // cut at column 128
  return true;
}

}  // namespace dovrel
