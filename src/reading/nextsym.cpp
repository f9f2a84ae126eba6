// The symbol scanner: a symbol is a maximal run of non-blank characters.
#include <string>

#include "dovrel/reading.h"

namespace dovrel {

void nextsym(Job& job, const Line& l, int len, int ipstart, Symbol& sym) {
  if (ipstart >= len) {
    job.refuse(Stopkind::plain, {"Called nextsym with ipstart>=len ",
                                 "Send files to Dr. Kes at " + std::string(contact)});
  }
  int ip = ipstart + 1;
  while (ip <= len && l(ip) == ' ') ++ip;
  if (ip > len) {
    // Said, and the scan goes on without a symbol.
    job.note("Error #3.  Send files to Dr. Kes at " + std::string(contact));
    return;
  }
  int b = ip + 1;
  while (b <= len && l(b) != ' ') ++b;
  sym.iplast = b - 1;
  sym.symlen = b - ip;
  sym.symtext.assign(l.cols(ip, b - 1));
}

}  // namespace dovrel
