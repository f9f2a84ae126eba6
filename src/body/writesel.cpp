// The line fan-out: one line to the stores of the parts of the selection.
#include "dovrel/body.h"

namespace dovrel {

void writesel(Job& job, std::string_view text, int n) {
  int m = trimlen(text, n);
  std::string_view out = m == 0 ? std::string_view(" ") : text.substr(0, static_cast<size_t>(m));
  job.appendto(job.sel.selpart.data() + 1, job.sel.nsel, out);
}

}  // namespace dovrel
