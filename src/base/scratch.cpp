#include "dovrel/scratch.h"

#include <algorithm>
#include <cstring>

namespace dovrel {

namespace {

// The first blocks are small and each is twice the one before, up to `blocksize`: a part that
// receives a few lines costs little, a long one lies in large blocks.
constexpr size_t firstblock = 1 << 10;
constexpr size_t blocksize = 1 << 16;
constexpr size_t maxnumber = 10;  // bytes of a variable-length 64-bit number

void putnumber(unsigned char*& p, std::uint64_t x) {
  while (x >= 0x80) {
    *p++ = static_cast<unsigned char>((x & 0x7f) | 0x80);
    x >>= 7;
  }
  *p++ = static_cast<unsigned char>(x);
}

std::uint64_t getnumber(const unsigned char*& p) {
  std::uint64_t v = *p++;
  if (v < 0x80) return v;
  v &= 0x7f;
  for (int shift = 7;; shift += 7) {
    std::uint64_t b = *p++;
    v |= (b & 0x7f) << shift;
    if (b < 0x80) return v;
  }
}

}  // namespace

unsigned char* Scratch::room(size_t n) {
  // An entry lies whole in one block.
  if (last_ == nullptr || last_->size - last_->used.load(std::memory_order_relaxed) < n) {
    size_t size = std::min(firstblock << std::min<size_t>(blocks_.size(), 6), blocksize);
    // Read while it is written, a block is read once it is full: near the end of the score
    // the blocks get smaller, so that little is left to read once the body is over.
    if (open_.load(std::memory_order_relaxed)) size = std::clamp(left_ / 256, firstblock, size);
    auto b = std::make_unique<Block>();
    b->data = std::make_unique_for_overwrite<unsigned char[]>(size);
    b->size = size;
    Block* added = b.get();
    blocks_.push_back(std::move(b));
    if (last_ == nullptr)
      first_.store(added, std::memory_order_release);
    else
      last_->next.store(added, std::memory_order_release);
    last_ = added;
    // A reader waiting at the end of the block before goes on in this one.
    if (open_.load(std::memory_order_relaxed)) {
      changed();
    }
  }
  return last_->data.get() + last_->used.load(std::memory_order_relaxed);
}

void Scratch::put(std::uint64_t v, std::uint64_t w, bool two) {
  unsigned char* start = room(2 * maxnumber);
  unsigned char* p = start;
  putnumber(p, v);
  if (two) putnumber(p, w);
  last_->used.store(static_cast<size_t>(p - last_->data.get()), std::memory_order_release);
}

void Scratch::append(std::string_view text, std::int64_t origin) {
  std::string_view kept = sidetext_.keep(text);
  const char* at = kept.data();
  unsigned char* start = room(1 + sizeof at + 2 * maxnumber);
  unsigned char* p = start;
  putnumber(p, sidemark | (restmarked(text) ? 2 : 0));
  std::memcpy(p, &at, sizeof at);
  p += sizeof at;
  putnumber(p, static_cast<std::uint64_t>(origin));
  putnumber(p, kept.size());
  last_->used.store(static_cast<size_t>(p - last_->data.get()), std::memory_order_release);
  ++count_;
}

void Scratch::attach(Scratch& other) {
  if (other.count_ == 0) return;
  if (base_ == nullptr) base_ = other.base_;
  put(sidemark | afresh, 0, false);
  // The writer goes on from where the other store's references end (or, with none in it,
  // from the score's first byte, where the reader's references begin again).
  prevend_ = other.prevend_ != nullptr ? other.prevend_ : base_;
  count_ += other.count_;
  attached_.push_back(std::move(other.sidetext_));
  for (TextPieces& t : other.attached_) attached_.push_back(std::move(t));
  Block* first = other.blocks_.front().get();
  Block* last = other.last_;
  for (auto& b : other.blocks_) blocks_.push_back(std::move(b));
  last_->next.store(first, std::memory_order_release);
  last_ = last;
  other.release();
  // A reader waiting at the end of what was written goes on in the blocks attached.
  if (open_.load(std::memory_order_relaxed)) changed();
}

void Scratch::changed() {
  changes_.fetch_add(1, std::memory_order_release);
  changes_.notify_all();
}

void Scratch::live() { open_.store(true, std::memory_order_release); }

void Scratch::close() {
  if (!open_.exchange(false, std::memory_order_acq_rel)) return;
  changed();
}

void Scratch::breakoff() {
  aborted_.store(true, std::memory_order_release);
  changed();
}

void Scratch::resume() {
  aborted_.store(false);
  open_.store(false);
}

bool Scratch::reach(Cursor& c) const {
  for (;;) {
    // The count is taken before the look at the store: a change after the look ends the wait.
    std::uint32_t seen = changes_.load(std::memory_order_acquire);
    bool writing = open_.load(std::memory_order_acquire);
    if (aborted_.load(std::memory_order_acquire)) return false;
    if (c.block == nullptr) {
      c.block = first_.load(std::memory_order_acquire);
      c.at = c.end = 0;
    }
    while (c.block != nullptr) {
      // A block is full once the next one is added; while the store is written, the last is
      // not read. (What was written before the store was closed is seen by now.)
      const Block* n = c.block->next.load(std::memory_order_acquire);
      if (n == nullptr && writing) break;
      c.end = c.block->used.load(std::memory_order_acquire);
      if (c.at < c.end) return true;
      if (n == nullptr) return false;  // the end of the store
      c.block = n;
      c.at = c.end = 0;
    }
    if (!writing) return false;
    changes_.wait(seen, std::memory_order_acquire);
  }
}

bool Scratch::nextany(Cursor& c, std::string_view& text, Origin& origin, bool& marked) const {
  if (!reach(c)) return false;
  const unsigned char* start = c.block->data.get();
  const unsigned char* p = start + c.at;
  std::uint64_t v = getnumber(p);
  if ((v & (sidemark | afresh)) == (sidemark | afresh)) {
    // A store attached here: its references are coded from the score's first byte on.
    c.prevend = base_;
    c.at = static_cast<size_t>(p - start);
    return nextany(c, text, origin, marked);
  }
  if (v & sidemark) {
    const char* at;
    std::memcpy(&at, p, sizeof at);
    p += sizeof at;
    origin = Origin{nullptr, static_cast<std::int64_t>(getnumber(p))};
    text = std::string_view(at, static_cast<size_t>(getnumber(p)));
    marked = (v & 2) != 0;
  } else {
    if (c.prevend == nullptr) c.prevend = base_;
    size_t dist = static_cast<size_t>(v >> 3);
    const char* at = v & 2 ? c.prevend - dist : c.prevend + dist;
    size_t n = static_cast<size_t>(getnumber(p));
    text = std::string_view(at, n);
    origin = Origin{at, 0};
    marked = (v & 4) != 0;
    c.prevend = at + n;
  }
  c.at = static_cast<size_t>(p - start);
  return true;
}

bool Scratch::read(Line& into, Origin& origin) {
  std::string_view text;
  bool marked;
  if (!readtext(text, origin, marked)) return false;
  into.assign(text);
  return true;
}

std::int64_t Scratch::lineof(const Origin& o) const {
  if (o.at == nullptr) return o.line;
  return 1 + std::count(base_, o.at, '\n');
}

void Scratch::release() {
  first_.store(nullptr);
  last_ = nullptr;
  left_ = SIZE_MAX;
  std::vector<std::unique_ptr<Block>>().swap(blocks_);
  sidetext_.clear();
  std::vector<TextPieces>().swap(attached_);
  prevend_ = nullptr;
  count_ = 0;
  read_ = Cursor{};
}

std::vector<std::string> Scratch::lines() const {
  std::vector<std::string> out;
  Cursor c;
  std::string_view text;
  Origin o;
  bool marked;
  while (next(c, text, o, marked)) out.emplace_back(text);
  return out;
}

std::int64_t Scratch::originat(size_t i) const {
  Cursor c;
  std::string_view text;
  Origin o;
  bool marked;
  for (size_t k = 0; k <= i; ++k) next(c, text, o, marked);
  return lineof(o);
}

}  // namespace dovrel
