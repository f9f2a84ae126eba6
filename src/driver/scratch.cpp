/*
 * Keeps lines as a compact byte stream in a chain of blocks and plays them back in order. An entry
 * is either a reference into the base text, coded as a distance from the end of the reference
 * before it, or a pointer to a side copy with its origin line. As distances build on one another,
 * a cursor has to decode from the first entry on; release drops blocks, side copies and positions
 * together.
 */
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

// Seven bits a byte, lowest first, the top bit set on all but the last: 300 becomes AC 02.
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

// Only finds the space; the caller adds what it wrote to used. Sizes run 1024, 2048 and so on to
// 65536 from the seventh block.
unsigned char* Scratch::room(size_t n) {
  // An entry lies whole in one block.
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < n) {
    size_t size = std::min(firstblock << std::min<size_t>(blocks_.size(), 6), blocksize);
    blocks_.push_back(Block{std::make_unique_for_overwrite<unsigned char[]>(size), 0, size});
  }
  Block& b = blocks_.back();
  return b.data.get() + b.used;
}

void Scratch::put(std::uint64_t v, std::uint64_t w, bool two) {
  unsigned char* start = room(2 * maxnumber);
  unsigned char* p = start;
  putnumber(p, v);
  if (two) putnumber(p, w);
  blocks_.back().used += static_cast<size_t>(p - start);
}

void Scratch::append(std::string_view text, std::int64_t origin) {
  std::string_view kept = sidetext_.keep(text);
  const char* at = kept.data();
  unsigned char* start = room(1 + sizeof at + 2 * maxnumber);
  unsigned char* p = start;
  putnumber(p, sidemark | (restmarked(text) ? 2 : 0));
  // Copied bytewise, as p may not be aligned for a pointer.
  std::memcpy(p, &at, sizeof at);
  p += sizeof at;
  putnumber(p, static_cast<std::uint64_t>(origin));
  putnumber(p, kept.size());
  blocks_.back().used += static_cast<size_t>(p - start);
  ++count_;
}

bool Scratch::nextany(Cursor& c, std::string_view& text, Origin& origin, bool& marked) const {
  while (c.block < blocks_.size() && c.at == blocks_[c.block].used) {
    ++c.block;
    c.at = 0;
  }
  if (c.block == blocks_.size()) return false;
  const unsigned char* start = blocks_[c.block].data.get();
  const unsigned char* p = start + c.at;
  std::uint64_t v = getnumber(p);
  if (v & sidemark) {
    const char* at;
    std::memcpy(&at, p, sizeof at);
    p += sizeof at;
    origin = Origin{nullptr, static_cast<std::int64_t>(getnumber(p))};
    text = std::string_view(at, static_cast<size_t>(getnumber(p)));
    marked = (v & 2) != 0;
  } else {
    // The first reference is measured from the start of the base text.
    if (c.prevend == nullptr) c.prevend = base_;
    size_t dist = static_cast<size_t>(v >> 3);
    // With the last reference ending at offset 100, a distance of 60 and the backward bit give
    // offset 40.
    const char* at = v & 2 ? c.prevend - dist : c.prevend + dist;
    size_t n = static_cast<size_t>(getnumber(p));
    text = std::string_view(at, n);
    origin = Origin{at, 0};
    marked = (v & 4) != 0;
    // Side entries leave prevend alone, so the chain of distances runs past them.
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

// A reference has its line counted from the base text at each call, so the cost grows with its
// offset.
std::int64_t Scratch::lineof(const Origin& o) const {
  if (o.at == nullptr) return o.line;
  return 1 + std::count(base_, o.at, '\n');
}

void Scratch::release() {
  // The swap gives the memory back, which clear() would not.
  std::vector<Block>().swap(blocks_);
  sidetext_.clear();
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
  // Entry i, counted from zero, takes i + 1 steps.
  for (size_t k = 0; k <= i; ++k) next(c, text, o, marked);
  return lineof(o);
}

}  // namespace dovrel
