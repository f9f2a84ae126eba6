// Parts chosen by instrument name (-p horn): matched once the score's header has named the
// instruments.
#include <string>
#include <string_view>

#include "dovrel/driver.h"

namespace dovrel {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool samename(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// An instrument's name: its name line without the blanks around it. Without names (a blank
// first name line) the instruments have none.
std::string_view nameof(const Layout& layout, int iv) {
  if (layout.instrname[1](1) == ' ') return {};
  std::string_view n = trimmed(layout.instrname[iv]);
  while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
  return n;
}

}  // namespace

void choosebyname(Job& job) {
  const Layout& layout = job.layout;
  for (const std::string& want : job.config.chosen.names) {
    std::vector<int> found;
    for (int iv = 1; iv <= layout.ninstr; ++iv)
      if (samename(nameof(layout, iv), want)) found.push_back(iv);
    if (found.size() == 1) {
      job.parts[found[0]] = true;
      continue;
    }
    std::string msg;
    if (found.empty()) {
      msg = "There is no part named \"" + want + "\" to write: ";
    } else {
      msg = "There is more than one part named \"" + want + "\" to write (parts ";
      for (size_t k = 0; k < found.size(); ++k)
        msg += (k == 0 ? "" : k + 1 == found.size() ? " and " : ", ") + std::to_string(found[k]);
      msg += "); give its number: ";
    }
    msg += job.names.scorename + " has " + std::to_string(layout.ninstr) +
           (layout.ninstr == 1 ? " instrument: " : " instruments: ");
    for (int iv = 1; iv <= layout.ninstr; ++iv) {
      std::string_view n = nameof(layout, iv);
      msg += std::to_string(iv) + (n.empty() ? " (no name)" : " \"" + std::string(n) + "\"") +
             (iv < layout.ninstr ? ", " : ".");
    }
    job.refuse(Stopkind::plain, {msg});
  }
}

}  // namespace dovrel
