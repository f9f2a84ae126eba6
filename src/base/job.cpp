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
}

void Job::readline(Line& l, std::string_view expected) {
  if (!readmaybe(l)) refuse(Stopkind::ours, {endswhere(expected)});
}

void Job::warnlong(const Line& read) {
  // The score file tells of a line longer than 128 columns while it reads it: the warning
  // shows the line as read.
  std::int64_t n = longline;
  longline = 0;
  const Line& text = score->lineno() == n ? score->current() : read;
  warn(n, text, "the line is longer than 128 columns; dovrel reads its first 128");
}

bool Job::readmaybe(Line& l) {
  bool got = false;
  try {
    got = score->read(l);
  } catch (const IoError& e) {
    refuse(Stopkind::plain, {"Cannot read file " + names.scorename + ": " + e.reason});
  }
  if (longline != 0) warnlong(l);
  return got;
}

bool Job::readtext(std::string_view& text) {
  bool got = false;
  try {
    got = score->readtext(text);
  } catch (const IoError& e) {
    refuse(Stopkind::plain, {"Cannot read file " + names.scorename + ": " + e.reason});
  }
  if (longline != 0) warnlong(score->current());
  return got;
}

}  // namespace dovrel
