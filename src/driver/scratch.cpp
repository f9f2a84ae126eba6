#include "dovrel/scratch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>

namespace dovrel {

namespace {

// The first blocks are small and each is twice the one before, up to `blocksize`: a part that
// receives a few lines costs little, a long one lies in large blocks; and a store read while
// it is written, a block at a time, holds little that waits to be read.
constexpr size_t firstblock = 1 << 12;
constexpr size_t blocksize = 1 << 18;
constexpr size_t maxnumber = 10;  // bytes of a variable-length 64-bit number

void putnumber(char*& p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
}

uint64_t getnumber(const char*& p) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    auto b = static_cast<unsigned char>(*p++);
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (b < 0x80) return v;
  }
}

// The difference zigzag() made small, back as it was.
int64_t unzigzag(uint64_t u) { return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1); }

}  // namespace

struct Scratch::Channel {
  std::mutex m;
  std::condition_variable more;
  std::deque<Block> ready;
  bool closed = false;
  bool abandoned = false;
};

void Scratch::appendany(std::string_view text, int64_t origin) {
  size_t need = 2 * maxnumber + text.size();
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < need) {
    if (writer_) send();
    size_t grown = std::min(firstblock << std::min<size_t>(made_, 6), blocksize);
    size_t size = std::max(grown, need);
    blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(size), 0, size});
    ++made_;
    bytes_ += size;
  }
  Block& b = blocks_.back();
  char* p = b.data.get() + b.used;
  putnumber(p, zigzag(origin - lastorigin_));
  putnumber(p, text.size());
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  b.used = static_cast<size_t>(p - b.data.get()) + text.size();
  lastorigin_ = origin;
  ++count_;
}

bool Scratch::next(Cursor& c, std::string_view& text, int64_t& origin) const {
  while (c.block < blocks_.size() && c.at == blocks_[c.block].used) {
    ++c.block;
    c.at = 0;
  }
  if (c.block == blocks_.size()) return false;
  const char* start = blocks_[c.block].data.get();
  const char* p = start + c.at;
  c.origin += unzigzag(getnumber(p));
  size_t n = getnumber(p);
  text = std::string_view(p, n);
  c.at = static_cast<size_t>(p - start) + n;
  origin = c.origin;
  return true;
}

bool Scratch::nextonce(std::string_view& text, int64_t& origin) {
  // The block read last is freed once the reading moves on to the next; the line handed
  // out lies in the block being read, which stays until the following line is read.
  size_t at = read_.block;
  bool got = next(read_, text, origin);
  while (!got && channel_ && take()) got = next(read_, text, origin);
  for (; at < read_.block && at < blocks_.size(); ++at) {
    bytes_ -= blocks_[at].size;
    blocks_[at] = Block{};
  }
  return got;
}

void Scratch::handover(Scratch& reader) {
  channel_ = std::make_shared<Channel>();
  writer_ = true;
  reader.channel_ = channel_;
  reader.writer_ = false;
  // Every full block goes over at once; the one being written follows when it is full.
  std::lock_guard<std::mutex> lock(channel_->m);
  for (size_t i = 0; i + 1 < blocks_.size(); ++i) channel_->ready.push_back(std::move(blocks_[i]));
  if (!blocks_.empty()) blocks_.erase(blocks_.begin(), blocks_.end() - 1);
  bytes_ = blocks_.empty() ? 0 : blocks_.back().size;
}

void Scratch::send() {
  if (blocks_.empty()) return;
  Block b = std::move(blocks_.back());
  blocks_.clear();
  bytes_ = 0;
  if (b.used == 0) return;
  {
    std::lock_guard<std::mutex> lock(channel_->m);
    channel_->ready.push_back(std::move(b));
  }
  channel_->more.notify_one();
}

void Scratch::close() {
  if (!writer_) return;
  send();
  {
    std::lock_guard<std::mutex> lock(channel_->m);
    channel_->closed = true;
  }
  channel_->more.notify_one();
}

void Scratch::abandon() {
  if (!channel_) return;
  {
    std::lock_guard<std::mutex> lock(channel_->m);
    channel_->abandoned = true;
    channel_->ready.clear();
  }
  channel_->more.notify_one();
}

bool Scratch::take() {
  std::unique_lock<std::mutex> lock(channel_->m);
  channel_->more.wait(
      lock, [this] { return channel_->abandoned || channel_->closed || !channel_->ready.empty(); });
  if (channel_->abandoned || channel_->ready.empty()) return false;
  Block b = std::move(channel_->ready.front());
  channel_->ready.pop_front();
  lock.unlock();
  bytes_ += b.size;
  blocks_.push_back(std::move(b));
  return true;
}

bool Scratch::read(Line& into, int64_t& origin) {
  std::string_view text;
  if (!readtext(text, origin)) return false;
  into.assign(text);
  return true;
}

void Scratch::release() {
  std::vector<Block>().swap(blocks_);
  count_ = 0;
  bytes_ = 0;
  lastorigin_ = 0;
  read_ = Cursor{};
  once_ = false;
  made_ = 0;
  channel_.reset();
  writer_ = false;
}

std::vector<std::string> Scratch::lines() const {
  std::vector<std::string> out;
  Cursor c;
  std::string_view text;
  int64_t origin;
  while (next(c, text, origin)) out.emplace_back(text);
  return out;
}

int64_t Scratch::originat(size_t i) const {
  Cursor c;
  std::string_view text;
  int64_t origin = 0;
  for (size_t k = 0; k <= i; ++k) next(c, text, origin);
  return origin;
}

}  // namespace dovrel
