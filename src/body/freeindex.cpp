// The free search of the body's rules: an occurrence outside backslash spans (see freesearch),
// and the stop of a D text left open.
#include <algorithm>
#include <array>
#include <cstring>

#include "dovrel/body.h"

namespace dovrel {

void opendtext(Voice& v) { v.refuse(Stopkind::ours, {"Something is really wierd here"}); }

int freeindex(Voice& v, std::string_view text, std::string_view pat) {
  int pos = freesearch(v.spans, text, pat);
  if (pos < 0) opendtext(v);
  return pos;
}

}  // namespace dovrel
