#include "dovrel/scorefile.h"

#include <algorithm>
#include <cstring>

namespace dovrel {

ScoreFile::ScoreFile(std::unique_ptr<ByteSource> src, std::function<void(std::int64_t)> warn)
    : src_(std::move(src)), warn_(std::move(warn)) {
  if (!src_->whole(all_)) readall();
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  markskipped_ = all_.starts_with(mark);
  if (markskipped_) all_.remove_prefix(mark.size());
}

void ScoreFile::readall() {
  // Read whole, in pieces that double. A failure keeps what was read: it shows when the lines
  // reach the place where the file could not be read.
  own_.resize(std::max<size_t>(src_->size() + 1, 1 << 16));
  size_t used = 0;
  try {
    for (;;) {
      if (used == own_.size()) own_.resize(own_.size() * 2);
      size_t n = src_->read(own_.data() + used, own_.size() - used);
      if (n == 0) break;
      used += n;
    }
  } catch (const IoError& e) {
    failed_ = e;
  }
  all_ = std::string_view(own_.data(), used);
}

bool ScoreFile::fetch() {
  if (next_ >= all_.size()) {
    if (failed_) throw *failed_;
    return false;
  }
  const char* b = all_.data() + next_;
  size_t avail = all_.size() - next_;
  auto nl = static_cast<const char*>(std::memchr(b, '\n', avail));
  if (nl == nullptr && failed_) throw *failed_;  // the line's end could not be read
  size_t total = nl ? static_cast<size_t>(nl - b) : avail;
  Kept& k = hist_[static_cast<std::uint64_t>(count_) % kept];
  k.at = next_;
  k.n = total > 0 && b[total - 1] == '\r' ? total - 1 : total;  // the CR of a CR LF line end
  k.line.reset();
  next_ += total + (nl ? 1 : 0);
  ++count_;
  if (k.n > static_cast<size_t>(linewidth) && warn_) warn_(count_);
  return true;
}

const Line& ScoreFile::lineof(const Kept& k) const {
  if (!k.line) k.line.emplace(all_.substr(k.at, std::min<size_t>(k.n, linewidth)));
  return *k.line;
}

void ScoreFile::stepback() {
  if (pos_ > 0 && count_ - pos_ < kept - 1) --pos_;
}

const Line& ScoreFile::current() const {
  if (pos_ == 0) return blank_;
  return lineof(hist_[static_cast<std::uint64_t>(pos_ - 1) % kept]);
}

std::string_view ScoreFile::currenttext() const {
  if (pos_ == 0) return {};
  const Kept& k = hist_[static_cast<std::uint64_t>(pos_ - 1) % kept];
  return all_.substr(k.at, k.n);
}

std::int64_t ScoreFile::lineof(const char* at) const {
  return 1 + std::count(all_.data(), at, '\n');
}

}  // namespace dovrel
