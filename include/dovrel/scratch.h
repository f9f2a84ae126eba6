// A part's scratch store: the lines the score sends to one part, for the run alone. A line
// that stands in the score as the part receives it is kept as a reference to the score's own
// text (its place and length, a few bytes); only the lines the run makes or changes (a
// command word cut out, the closing R put in place, an X word removed, a header number's
// line) are copied, into a side store, each with the number of the score line it came from.
// A store is written by the body, then read by its part once the body is over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/text.h"
#include "dovrel/textpieces.h"

namespace dovrel {

// Where a stored line came from, for the location line of a stop: the place of its text in
// the score (the score line holding it is counted only when asked for), or a line number.
struct Origin {
  const char* at = nullptr;
  std::int64_t line = 0;
};

// The number of the score line an origin stands for, in the score `score`.
std::int64_t lineof(std::string_view score, const Origin& o);

class Scratch {
  struct Block;

 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // A line that is the n bytes at `at` of the score, whose first byte is `base`.
  void appendref(const char* base, const char* at, size_t n) {
    if (prevend_ == nullptr) base_ = prevend_ = base;
    std::uint64_t first = at >= prevend_ ? static_cast<std::uint64_t>(at - prevend_) << 2
                                         : static_cast<std::uint64_t>(prevend_ - at) << 2 | 2;
    prevend_ = at + n;
    ++count_;
    // Most lines are short and lie within a few kilobytes of the one before: two or three
    // bytes.
    if (first < 0x4000 && n < 0x80 && last_ != nullptr && last_->size - last_->used >= 3) {
      unsigned char* p = last_->data.get() + last_->used;
      unsigned char* start = p;
      if (first < 0x80) {
        *p++ = static_cast<unsigned char>(first);
      } else {
        *p++ = static_cast<unsigned char>((first & 0x7f) | 0x80);
        *p++ = static_cast<unsigned char>(first >> 7);
      }
      *p++ = static_cast<unsigned char>(n);
      last_->used += static_cast<size_t>(p - start);
      return;
    }
    put(first, n, true);
  }
  // Any other line: its text is copied, with the score line it came from.
  void append(std::string_view text, std::int64_t origin);

  // Reading, from the first line on: a cursor is a place in the store.
  struct Cursor {
    const Block* block = nullptr;   // none: the store's first block
    size_t at = 0;                  // the place read next in the block
    const char* prevend = nullptr;  // the end of the reference read last
  };
  // The line at c, as it is stored, neither padded nor cut; c moves past it. False at the
  // end of the store. The text lasts as long as the store (and the score).
  bool next(Cursor& c, std::string_view& text, Origin& origin) const {
    // Most entries are a reference in two or three bytes, in the block of the one before.
    if (c.block != nullptr && c.at + 3 <= c.block->used) {
      const unsigned char* p = c.block->data.get() + c.at;
      std::uint64_t v = p[0];
      size_t len = 1;
      if (v >= 0x80) {
        if (p[1] >= 0x80) return nextany(c, text, origin);
        v = (v & 0x7f) | std::uint64_t{p[1]} << 7;
        len = 2;
      }
      if (!(v & sidemark) && p[len] < 0x80) {
        size_t dist = static_cast<size_t>(v >> 2);
        const char* from = c.prevend != nullptr ? c.prevend : base_;
        const char* at = v & 2 ? from - dist : from + dist;
        text = std::string_view(at, p[len]);
        origin = Origin{at, 0};
        c.prevend = at + p[len];
        c.at += len + 1;
        return true;
      }
    }
    return nextany(c, text, origin);
  }

  size_t size() const { return count_; }
  // Every line, for a look at the whole store.
  std::vector<std::string> lines() const;
  // The origin of line i (from 0).
  Origin originat(size_t i) const;

 private:
  // The lines are coded one after the other in blocks that never move: a reference as the
  // distance of its text from the end of the reference before it and its length; a copied
  // line as a mark, the place of its text in the side store, the score line it came from and
  // its length. The first number of an entry: a reference (bit 0 clear) with its direction
  // (bit 1: back from the end of the one before); or a copied line (bit 0 set).
  struct Block {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
    size_t used = 0;
    const Block* next = nullptr;
  };
  static constexpr std::uint64_t sidemark = 1;
  bool nextany(Cursor& c, std::string_view& text, Origin& origin) const;
  // Room for an entry in the last block, which is added when it has too little left.
  unsigned char* room(size_t n);
  // One entry: one variable-length number, or two.
  void put(std::uint64_t v, std::uint64_t w, bool two);
  std::vector<std::unique_ptr<Block>> blocks_;  // in order
  Block* last_ = nullptr;
  TextPieces sidetext_;         // the copied lines' texts, each written once
  const char* base_ = nullptr;  // the score's first byte
  const char* prevend_ = nullptr;
  size_t count_ = 0;
};

}  // namespace dovrel
