// The symbol scanner: a symbol is a maximal run of non-blank characters.
#include <algorithm>
#include <string>

#include "dovrel/reading.h"

namespace dovrel {

void nextsym(Voice& v, std::string_view l, int len, int ipstart, Symbol& sym) {
  if (ipstart >= len) {
    v.refuse(Stopkind::plain, {"Called nextsym with ipstart>=len ",
                                 "Send files to Dr. Kes at " + std::string(contact)});
  }
  // The columns past the text's end are blank: only its first `end` columns need a look.
  const char* d = l.data();
  int end = std::min(len, static_cast<int>(l.size()));
  int ip = ipstart + 1;
  while (ip <= end && d[ip - 1] == ' ') ++ip;
  if (ip > end) {
    // Said, and the scan goes on without a symbol.
    v.note("Error #3.  Send files to Dr. Kes at " + std::string(contact));
    return;
  }
  int b = ip + 1;
  while (b <= end && d[b - 1] != ' ') ++b;
  sym.iplast = b - 1;
  sym.symlen = b - ip;
  sym.symtext = l.substr(static_cast<size_t>(ip - 1), static_cast<size_t>(std::min(b - ip, symwidth)));
}

}  // namespace dovrel
