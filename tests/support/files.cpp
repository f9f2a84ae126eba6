// Files read whole, for the tests.
#include <fstream>
#include <sstream>

#include "testing.h"

namespace dovrel::testing {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace dovrel::testing
