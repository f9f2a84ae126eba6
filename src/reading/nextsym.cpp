// The symbol scanner: a symbol is a maximal run of non-blank characters.
#include <algorithm>
#include <string>

#include "dovrel/reading.h"

namespace dovrel {

namespace {

// Column c of a line's columns, from 1; a blank past them.
char col(std::string_view l, int c) {
  return c >= 1 && static_cast<size_t>(c) <= l.size() ? l[static_cast<size_t>(c - 1)] : ' ';
}

}  // namespace

void nextsym(Voice& v, std::string_view l, int len, int ipstart, Symbol& sym) {
  if (ipstart >= len) {
    v.refuse(Stopkind::plain, {"Called nextsym with ipstart>=len ",
                                 "Send files to Dr. Kes at " + std::string(contact)});
  }
  int ip = ipstart + 1;
  while (ip <= len && col(l, ip) == ' ') ++ip;
  if (ip > len) {
    // Said, and the scan goes on without a symbol.
    v.note("Error #3.  Send files to Dr. Kes at " + std::string(contact));
    return;
  }
  int b = ip + 1;
  while (b <= len && col(l, b) != ' ') ++b;
  sym.iplast = b - 1;
  sym.symlen = b - ip;
  sym.symtext = l.substr(static_cast<size_t>(ip - 1), static_cast<size_t>(std::min(b - ip, symwidth)));
}

}  // namespace dovrel
