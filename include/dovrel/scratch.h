// A part's scratch store: the lines the score sends to one part, kept in memory for the run
// alone, each with the number of the score line it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/text.h"

namespace dovrel {

class Scratch {
 public:
  void append(std::string_view text, int64_t origin) {
    // Most lines are short and come a few score lines after the one before: where the block
    // being written has room, such a line is its two numbers of one byte each and its text.
    int64_t step = origin - lastorigin_;
    size_t n = text.size();
    if (step >= -64 && step < 64 && n < 128 && !blocks_.empty()) {
      Block& b = blocks_.back();
      if (b.size - b.used >= n + 2) {
        char* p = b.data.get() + b.used;
        p[0] = static_cast<char>(zigzag(step));
        p[1] = static_cast<char>(n);
        if (n > 0) std::memcpy(p + 2, text.data(), n);
        b.used += n + 2;
        lastorigin_ = origin;
        ++count_;
        return;
      }
    }
    appendany(text, origin);
  }
  // Back to the first line.
  void rewind() { read_ = Cursor{}; }
  // The lines are to be read once more, from the first, and are gone once read: each block
  // is freed as soon as the reading has passed it.
  void readonce() {
    rewind();
    once_ = true;
  }
  // The next line, blank-padded (cut at 128 columns); false at the end of the store.
  bool read(Line& into, int64_t& origin);
  // The next line as it is stored, neither padded nor cut; it lasts as long as the store
  // (after readonce(), until the next line is read).
  bool readtext(std::string_view& text, int64_t& origin) {
    return once_ ? nextonce(text, origin) : next(read_, text, origin);
  }
  // The store is done with: its lines are gone.
  void release();

  // Hands the store over to `reader`, read on another thread while this one is written:
  // the reader gets every line written so far and every line written from now on, each
  // block as it fills and the last at close(); reading with readonce(), it waits for lines
  // not yet handed over. From now on this store itself keeps no line.
  void handover(Scratch& reader);
  // No line follows: the reader reads to the end of what was written, then the store ends.
  void close();
  // No line will be read: the reader's store ends at once.
  void abandon();

  size_t size() const { return count_; }
  // The memory its blocks take, in bytes.
  size_t bytes() const { return bytes_; }
  // Every line, and the origin of line i (from 0), for a look at the whole store.
  std::vector<std::string> lines() const;
  int64_t originat(size_t i) const;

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
    int64_t origin = 0;
  };
  // Small differences of either sign become small numbers: 0, -1, 1, -2 ... as 0, 1, 2, 3 ...
  static uint64_t zigzag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
  }
  void appendany(std::string_view text, int64_t origin);  // any line, in a new block if need be
  bool next(Cursor& c, std::string_view& text, int64_t& origin) const;
  bool nextonce(std::string_view& text, int64_t& origin);
  // The blocks on their way from a store written on one thread to a store read on another.
  struct Channel;
  void send();  // hands the block being written over, if it holds a line
  bool take();  // the reader's next block; false once the store has ended
  std::shared_ptr<Channel> channel_;
  bool writer_ = false;

  std::vector<Block> blocks_;
  size_t count_ = 0;
  size_t bytes_ = 0;
  size_t made_ = 0;  // blocks made
  int64_t lastorigin_ = 0;
  bool once_ = false;
  Cursor read_;
};

}  // namespace dovrel
