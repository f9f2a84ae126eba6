// A part's scratch store: the lines the score sends to one part, kept in memory for the run
// alone, each with the number of the score line it came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/text.h"

namespace dovrel {

class Scratch {
 public:
  void append(std::string_view text, int origin);
  // Back to the first line.
  void rewind() { next_ = 0; }
  // The next line, blank-padded (cut at 128 columns); false at the end of the store.
  bool read(Line& into, int& origin);
  // The store is done with: its lines are gone.
  void release();

  size_t size() const { return ends_.size(); }
  std::string_view at(size_t i) const;
  int originat(size_t i) const { return origins_[i]; }
  std::vector<std::string> lines() const;

 private:
  std::string data_;
  std::vector<uint64_t> ends_;
  std::vector<int32_t> origins_;
  size_t next_ = 0;
};

}  // namespace dovrel
