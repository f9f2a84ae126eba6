/*
 * Stores a sequence of text pieces as variable-length entries in a chain of blocks and reads them
 * back in order. A piece lying in the score is held as its distance from the end of the previous
 * such piece and its length; other text is kept in sidetext_, and its entry holds a pointer, a
 * line number and a length. Because distances are relative, a Cursor has to walk from the first
 * entry, carrying the previous end along.
 */
#include "dovrel/scratch.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace dovrel {

namespace {

// The first blocks are small and each is twice the one before, up to `blocksize`: a part that
// receives a few lines costs little, a long one lies in large blocks.
constexpr size_t firstblock = 1 << 10;
constexpr size_t blocksize = 1 << 16;
// Seven bits go in each byte, so 64 bits need ten.
constexpr size_t maxnumber = 10;  // bytes of a variable-length 64-bit number

// Low seven bits go first, and the high bit says that more follow: 300 becomes 0xAC 0x02.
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

std::int64_t lineof(std::string_view score, const Origin& o) {
  if (o.at == nullptr) return o.line;
  return 1 + std::count(score.data(), o.at, '\n');
}

// Only reserves space: the caller must add what it wrote to used. The tail of a block too full for
// n stays empty, and readers skip it by stopping at used.
unsigned char* Scratch::room(size_t n) {
  // An entry lies whole in one block.
  if (last_ == nullptr || last_->size - last_->used < n) {
    // Capping the shift at 6 gives 1024 << 6 = 65536, and keeps it in range however many blocks
    // there are.
    size_t size = std::min(firstblock << std::min<size_t>(blocks_.size(), 6), blocksize);
    auto b = std::make_unique<Block>();
    b->data = std::make_unique_for_overwrite<unsigned char[]>(size);
    b->size = size;
    Block* added = b.get();
    blocks_.push_back(std::move(b));
    if (last_ != nullptr) last_->next = added;
    last_ = added;
  }
  return last_->data.get() + last_->used;
}

void Scratch::put(std::uint64_t v, std::uint64_t w, bool two) {
  unsigned char* start = room(2 * maxnumber);
  unsigned char* p = start;
  putnumber(p, v);
  if (two) putnumber(p, w);
  last_->used += static_cast<size_t>(p - start);
}

void Scratch::append(std::string_view text, std::int64_t origin) {
  std::string_view kept = sidetext_.keep(text);
  const char* at = kept.data();
  unsigned char* start = room(1 + sizeof at + 2 * maxnumber);
  unsigned char* p = start;
  putnumber(p, sidemark);
  // Copied bytewise, since an entry can start at any alignment.
  std::memcpy(p, &at, sizeof at);
  p += sizeof at;
  putnumber(p, static_cast<std::uint64_t>(origin));
  putnumber(p, kept.size());
  last_->used += static_cast<size_t>(p - start);
  ++count_;
}

bool Scratch::nextany(Cursor& c, std::string_view& text, Origin& origin) const {
  if (c.block == nullptr) {
    if (blocks_.empty()) return false;
    c.block = blocks_.front().get();
    c.at = 0;
  }
  while (c.block != nullptr && c.at == c.block->used) {
    c.block = c.block->next;
    c.at = 0;
  }
  if (c.block == nullptr) return false;
  const unsigned char* start = c.block->data.get();
  const unsigned char* p = start + c.at;
  std::uint64_t v = getnumber(p);
  if (v & sidemark) {
    const char* at;
    std::memcpy(&at, p, sizeof at);
    p += sizeof at;
    // The line number must be decoded before the length, in the order append wrote them. prevend
    // stays as it was, so side text does not disturb the distances.
    origin = Origin{nullptr, static_cast<std::int64_t>(getnumber(p))};
    text = std::string_view(at, static_cast<size_t>(getnumber(p)));
  } else {
    if (c.prevend == nullptr) c.prevend = base_;
    size_t dist = static_cast<size_t>(v >> 2);
    // With v = 14 the distance is 3 and the bit of value 2 is set, so the text starts three bytes
    // before the previous end.
    const char* at = v & 2 ? c.prevend - dist : c.prevend + dist;
    size_t n = static_cast<size_t>(getnumber(p));
    text = std::string_view(at, n);
    origin = Origin{at, 0};
    c.prevend = at + n;
  }
  c.at = static_cast<size_t>(p - start);
  assert(c.at <= c.block->used);  // an entry lies whole in its block
  return true;
}

std::vector<std::string> Scratch::lines() const {
  std::vector<std::string> out;
  Cursor c;
  std::string_view text;
  Origin o;
  while (next(c, text, o)) out.emplace_back(text);
  return out;
}

Origin Scratch::originat(size_t i) const {
  Cursor c;
  std::string_view text;
  Origin o;
  for (size_t k = 0; k <= i; ++k) next(c, text, o);
  return o;
}

}  // namespace dovrel
