// A part's scratch store: the lines the score sends to one part, kept in memory for the run
// alone, each with the number of the score line it came from.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/text.h"

namespace dovrel {

class Scratch {
 public:
  void append(std::string_view text, int origin);
  // Back to the first line.
  void rewind() { read_ = Cursor{}; }
  // The next line, blank-padded (cut at 128 columns); false at the end of the store.
  bool read(Line& into, int& origin);
  // The next line as it is stored, neither padded nor cut; it lasts as long as the store.
  bool readtext(std::string_view& text, int& origin) { return next(read_, text, origin); }
  // The store is done with: its lines are gone.
  void release();

  size_t size() const { return count_; }
  // Every line, and the origin of line i (from 0), for a look at the whole store.
  std::vector<std::string> lines() const;
  int originat(size_t i) const;

 private:
  // The lines lie one after the other in blocks, each as the difference of its origin from
  // that of the line before (zigzag-coded), its length, both as variable-length numbers, and
  // its text: a line of a score costs two bytes more than its text, and the store grows
  // without ever moving what it holds.
  struct Block {
    std::unique_ptr<char[]> data;
    size_t used = 0, size = 0;
  };
  struct Cursor {
    size_t block = 0, at = 0;
    int origin = 0;
  };
  bool next(Cursor& c, std::string_view& text, int& origin) const;

  std::vector<Block> blocks_;
  size_t count_ = 0;
  int lastorigin_ = 0;
  Cursor read_;
};

}  // namespace dovrel
