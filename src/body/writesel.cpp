#include "dovrel/body.h"

namespace dovrel {

void writesel(Job& job, std::string_view text, int n) {
  int m = trimlen(text, n);
  std::string_view out = m == 0 ? std::string_view(" ") : text.substr(0, static_cast<size_t>(m));
  for (int k = 1; k <= job.nsel; ++k) job.append(job.selpart[k], out);
}

}  // namespace dovrel
