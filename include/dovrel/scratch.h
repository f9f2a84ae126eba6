// A part's scratch store: the lines the score sends to one part, for the run alone. A line
// that stands in the score as the part receives it is kept as a reference to the score's own
// text (its place and length, a few bytes); only the lines the run makes or changes (a
// command word cut out, the closing R put in place, an X word removed, a header number's
// line) are copied, into a side store, each with the number of the score line it came from.
#pragma once

#include <atomic>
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

// Whether a part's line holds an "r" or a backslash: only such a line can begin a rest run
// or have spans for the part pass to trace, so the store keeps the answer with the line.
inline bool restmarked(std::string_view text) {
  return text.find('r') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

// A store is written by one thread, the body's, and read by one, its part's. It may be read
// while it is written (see live): the reader then reads a block once it is full (so that it
// never reads what the writer is writing just then), and waits for the next one, until the
// store is closed and its last block may be read too.
class Scratch {
  struct Block;

 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // A line that is the n bytes at `at` of the score `score`. marked: whether it holds an "r"
  // or a backslash.
  void appendref(std::string_view score, const char* at, size_t n, bool marked) {
    if (prevend_ == nullptr) base_ = prevend_ = score.data();
    std::uint64_t m = marked ? 4 : 0;
    std::uint64_t first = at >= prevend_ ? static_cast<std::uint64_t>(at - prevend_) << 3 | m
                                         : static_cast<std::uint64_t>(prevend_ - at) << 3 | m | 2;
    prevend_ = at + n;
    ++count_;
    // Most lines are short and lie within a few kilobytes of the one before: two or three
    // bytes.
    if (first < 0x4000 && n < 0x80 && last_ != nullptr) {
      size_t used = last_->used.load(std::memory_order_relaxed);
      if (last_->size - used >= 3) {
        unsigned char* start = last_->data.get() + used;
        unsigned char* p = start;
        if (first < 0x80) {
          *p++ = static_cast<unsigned char>(first);
        } else {
          *p++ = static_cast<unsigned char>((first & 0x7f) | 0x80);
          *p++ = static_cast<unsigned char>(first >> 7);
        }
        *p++ = static_cast<unsigned char>(n);
        last_->used.store(used + static_cast<size_t>(p - start), std::memory_order_release);
        return;
      }
    }
    left_ = static_cast<size_t>(score.data() + score.size() - at);
    put(first, n, true);
  }
  // Any other line: its text is copied, with the score line it came from.
  void append(std::string_view text, std::int64_t origin);
  // The lines of another store of the same score, written by this store's writer and read
  // by none, follow this store's lines; that store is left empty.
  void attach(Scratch& other);

  // From now on the store is read while it is written: a reader at the end of what is
  // written waits for more, until close().
  void live();
  // Every line is written.
  void close();
  // The reader is to stop: it sees the end of the store at once, and so does any reading
  // until resume().
  void breakoff();
  // With no reader at it any more, the store reads as a store that is written.
  void resume();

  // Reading, from the first line on.
  struct Cursor {
    const Block* block = nullptr;   // none: the store's first block, once there is one
    size_t at = 0, end = 0;         // the place read next in the block, and how far it may be read
    const char* prevend = nullptr;  // the end of the reference read last
  };
  void rewind() { read_ = Cursor{}; }
  // The next line, blank-padded (cut at 128 columns); false at the end of the store.
  bool read(Line& into, Origin& origin);
  // The next line as it is stored, neither padded nor cut, and whether it holds an "r" or a
  // backslash; it lasts as long as the store (and the score).
  bool readtext(std::string_view& text, Origin& origin, bool& marked) {
    return next(read_, text, origin, marked);
  }
  bool next(Cursor& c, std::string_view& text, Origin& origin, bool& marked) const {
    if (c.at + 3 <= c.end) {
      // Most entries are a reference in two or three bytes.
      const unsigned char* p = c.block->data.get() + c.at;
      std::uint64_t v = p[0];
      size_t len = 1;
      if (v >= 0x80) {
        v = p[1] < 0x80 ? (v & 0x7f) | std::uint64_t{p[1]} << 7 : sidemark;  // longer: below
        len = 2;
      }
      if (!(v & sidemark) && p[len] < 0x80) {
        if (c.prevend == nullptr) c.prevend = base_;
        size_t dist = static_cast<size_t>(v >> 3);
        const char* at = v & 2 ? c.prevend - dist : c.prevend + dist;
        text = std::string_view(at, p[len]);
        origin = Origin{at, 0};
        marked = (v & 4) != 0;
        c.prevend = at + p[len];
        c.at += len + 1;
        return true;
      }
    }
    return nextany(c, text, origin, marked);
  }
  Cursor& cursor() { return read_; }

  // The number of the score line an origin stands for.
  std::int64_t lineof(const Origin& o) const;

  // The store is done with: its lines are gone.
  void release();

  size_t size() const { return count_; }
  // Every line, and the origin of line i (from 0), for a look at the whole store.
  std::vector<std::string> lines() const;
  std::int64_t originat(size_t i) const;

 private:
  // The lines are coded one after the other in blocks that never move: a reference as the
  // distance of its text from the end of the reference before it and its length; a copied
  // line as a mark, the place of its text in the side store, the score line it came from and
  // its length.
  struct Block {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
    std::atomic<size_t> used{0};              // the bytes of whole entries: what a reader may read
    std::atomic<const Block*> next{nullptr};  // added once this one is full
  };
  bool nextany(Cursor& c, std::string_view& text, Origin& origin, bool& marked) const;
  // The next entry for c, found, waited for while the store is written, or none (false); c's
  // end is then how far its block may be read.
  bool reach(Cursor& c) const;
  // A reader waiting at the end of what is written has something new to look at.
  void changed();
  // The first number of an entry: a reference (bit 0 clear) with its direction (bit 1: back
  // from the end of the one before), whether it is marked (bit 2) and its distance; or a
  // copied line (bit 0 set), with whether it is marked (bit 1); or, bits 0 and 2 set and no
  // line, the mark of an attached store: the references after it are coded afresh, from the
  // score's first byte.
  static constexpr std::uint64_t sidemark = 1;
  static constexpr std::uint64_t afresh = 4;
  // Room for an entry in the last block, which is added when it has too little left.
  unsigned char* room(size_t n);
  // One entry: one variable-length number, or two.
  void put(std::uint64_t v, std::uint64_t w, bool two);
  std::vector<std::unique_ptr<Block>> blocks_;  // in order, the writer's own
  std::atomic<const Block*> first_{nullptr};    // what a reader begins with
  Block* last_ = nullptr;
  // Reading while writing: whether the store is being written still, whether reading is
  // broken off, and a count that changes whenever a reader waiting at the end has something
  // new to look at (a block added, the store closed).
  std::atomic<bool> open_{false}, aborted_{false};
  std::atomic<std::uint32_t> changes_{0};
  size_t left_ = SIZE_MAX;            // the score's bytes from the reference written last on
  TextPieces sidetext_;               // the copied lines' texts, each written once
  std::vector<TextPieces> attached_;  // and those of the stores attached
  const char* base_ = nullptr;        // the score's first byte
  const char* prevend_ = nullptr;
  size_t count_ = 0;
  // The reader's own, on a cache line apart from what the writer changes with every line
  // (the store's size is a whole number of cache lines, so the next store's fields begin on
  // a line of their own too).
  alignas(64) Cursor read_;
};

}  // namespace dovrel
