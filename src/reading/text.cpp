/*
 * Finds the last non-blank column or a pattern's place in a text, counting columns from 1 so that
 * 0 can mean none.
 */
#include "dovrel/text.h"

#include <algorithm>

namespace dovrel {

int trimlen(std::string_view s, int n) {
  // Columns past the text's end count as blank.
  if (n > static_cast<int>(s.size())) n = static_cast<int>(s.size());
  while (n > 0 && s[static_cast<size_t>(n - 1)] == ' ') --n;
  return n > 0 ? n : 0;
}

int find(std::string_view t, std::string_view pat, int first) {
  if (first < 1) first = 1;
  if (pat.empty() || static_cast<size_t>(first - 1) >= t.size()) return 0;
  size_t at = t.find(pat, static_cast<size_t>(first - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace dovrel
