// The line fan-out: one line to the stores of the parts of the selection, as a reference to
// the score's own text wherever the line read last holds it as it stands.
#include <cstring>

#include "dovrel/body.h"

namespace dovrel {

namespace {

// Where the text stands in the line read last, as it is: nullptr when it does not.
const char* locate(std::string_view line, std::string_view text) {
  if (line.data() == nullptr || text.size() > line.size()) return nullptr;
  // Most often the text is the line itself, or lies in the buffer already.
  if (text.data() >= line.data() && text.data() + text.size() <= line.data() + line.size())
    return text.data();
  if (text.empty() || std::memcmp(line.data(), text.data(), text.size()) == 0) return line.data();
  size_t at = line.find(text);
  return at == std::string_view::npos ? nullptr : line.data() + at;
}

}  // namespace

void Job::appendto(const int* parts, int n, std::string_view text, int marked) {
  if (n <= 0) return;
  const char* at = score ? locate(score->currenttext(), text) : nullptr;
  if (at == nullptr) {
    std::int64_t origin = score ? score->lineno() : 0;
    for (int k = 0; k < n; ++k) scratch[parts[k]].append(text, origin);
    return;
  }
  if (marked < 0) marked = restmarked(text);
  for (int k = 0; k < n; ++k) scratch[parts[k]].appendref(score->text(), at, text.size(), marked);
}

void writesel(Job& job, std::string_view text, int n) {
  int m = trimlen(text, n);
  std::string_view out = m == 0 ? std::string_view(" ") : text.substr(0, static_cast<size_t>(m));
  job.appendto(job.sel.selpart.data() + 1, job.sel.nsel, out);
}

}  // namespace dovrel
