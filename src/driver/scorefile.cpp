#include "dovrel/scorefile.h"

#include <algorithm>
#include <cstring>

namespace dovrel {

namespace {
// The buffer starts small and doubles each time a read fills it, up to `chunk`: a short score
// costs little, a long one is read in large pieces.
constexpr size_t firstchunk = 1 << 12;
constexpr size_t chunk = 1 << 20;
}  // namespace

ScoreFile::ScoreFile(std::unique_ptr<ByteSource> src, std::function<void(std::int64_t)> warn)
    : src_(std::move(src)), warn_(std::move(warn)), buf_(firstchunk) {}

void ScoreFile::settle(Kept& k) {
  if (k.at == nullptr) return;
  k.line.assign(std::string_view(k.at, k.n));
  k.at = nullptr;
}

bool ScoreFile::fill() {
  if (srcdone_) return false;
  // The buffer's text moves: the lines that point into it are copied first.
  for (Kept& k : hist_) settle(k);
  if (bpos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + bpos_, bend_ - bpos_);
    bend_ -= bpos_;
    bpos_ = 0;
  }
  if (bend_ == buf_.size()) return true;  // full of one line's text: the caller takes it
  size_t n = src_->read(buf_.data() + bend_, buf_.size() - bend_);
  if (n == 0) {
    srcdone_ = true;
    return false;
  }
  bend_ += n;
  if (bend_ == buf_.size() && buf_.size() < chunk) buf_.resize(buf_.size() * 2);
  return true;
}

void ScoreFile::deliver(Line& into, const char* head, size_t headlen, size_t total, char last) {
  if (total > 0 && last == '\r') --total;  // the CR of a CR LF line end, or of the last line
  size_t keep = std::min<size_t>(total, linewidth);
  into.assign(std::string_view(head, std::min(keep, headlen)));
  ++count_;
  if (total > static_cast<size_t>(linewidth) && warn_) warn_(count_);
}

bool ScoreFile::fetch(Line& into) {
  // Most lines lie whole in the buffer, and are taken from it at once.
  if (bpos_ < bend_) {
    const char* b = buf_.data() + bpos_;
    if (auto nl = static_cast<const char*>(std::memchr(b, '\n', bend_ - bpos_))) {
      size_t total = static_cast<size_t>(nl - b);
      bpos_ += total + 1;
      deliver(into, b, total, total, total > 0 ? b[total - 1] : 0);
      return true;
    }
  }
  // The line's first 129 characters, enough to tell a line of 128 columns and a CR from a
  // longer one, then its length and last character.
  char head[130];
  size_t headlen = 0, total = 0;
  char last = 0;
  bool any = false;
  for (;;) {
    if (bpos_ == bend_ && !fill()) break;
    any = true;
    const char* b = buf_.data() + bpos_;
    size_t avail = bend_ - bpos_;
    const char* nl = static_cast<const char*>(std::memchr(b, '\n', avail));
    size_t take = nl ? static_cast<size_t>(nl - b) : avail;
    if (headlen < sizeof head && take > 0) {
      size_t c = std::min(take, sizeof head - headlen);
      std::memcpy(head + headlen, b, c);
      headlen += c;
    }
    if (take > 0) last = b[take - 1];
    total += take;
    bpos_ += take;
    if (nl) {
      ++bpos_;
      break;
    }
    if (bpos_ == bend_) {
      bpos_ = bend_ = 0;
    }
  }
  if (!any) return false;
  deliver(into, head, headlen, total, last);
  return true;
}

bool ScoreFile::read(Line& into) {
  if (pos_ < count_) {
    Kept& k = hist_[pos_ % kept];
    settle(k);
    into = k.line;
    ++pos_;
    return true;
  }
  if (ended_) return false;
  // The new line takes the place of the oldest one remembered.
  Kept& k = hist_[count_ % kept];
  k.at = nullptr;
  Line& l = k.line;
  if (!fetch(l)) {
    ended_ = true;
    return false;
  }
  pos_ = count_;
  into = l;
  return true;
}

bool ScoreFile::readtext(std::string_view& text) {
  if (pos_ < count_ || bpos_ >= bend_) return false;
  const char* b = buf_.data() + bpos_;
  size_t look = std::min(bend_ - bpos_, static_cast<size_t>(linewidth) + 1);
  auto nl = static_cast<const char*>(std::memchr(b, '\n', look));
  if (nl == nullptr || (nl > b && nl[-1] == '\r')) return false;
  text = std::string_view(b, static_cast<size_t>(nl - b));
  bpos_ += text.size() + 1;
  Kept& k = hist_[count_ % kept];
  k.at = text.data();
  k.n = text.size();
  pos_ = ++count_;
  return true;
}

void ScoreFile::stepback() {
  if (pos_ > 0 && count_ - pos_ < kept - 1) --pos_;
}

const Line& ScoreFile::current() const {
  if (pos_ == 0) return blank_;
  Kept& k = hist_[(pos_ - 1) % kept];
  settle(k);
  return k.line;
}

}  // namespace dovrel
