// A score saved with a UTF-8 byte-order mark (some editors write one) is read without it: the
// three bytes EF BB BF before its first line are no part of the score's text.
#include <cstring>
#include <memory>
#include <string_view>

#include "dovrel/driver.h"

namespace dovrel {

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

// The score's bytes after the mark; the bytes read to look for it, when they were not the
// mark, are given first.
class AfterMark : public ByteSource {
 public:
  AfterMark(std::unique_ptr<ByteSource> src, bool& had) : src_(std::move(src)) {
    std::string_view all;
    if (src_->whole(all)) {
      mapped_ = true;
      had = all.starts_with(bom);
      if (had) all.remove_prefix(bom.size());
      all_ = all;
      return;
    }
    // The first bytes, up to three, looked at once.
    while (n_ < bom.size()) {
      size_t got = src_->read(head_ + n_, bom.size() - n_);
      if (got == 0) break;
      n_ += got;
    }
    had = std::string_view(head_, n_) == bom;
    if (had) n_ = 0;
    skipped_ = had ? bom.size() : 0;
  }
  size_t read(char* buf, size_t n) override {
    if (mapped_) {
      size_t k = std::min(n, all_.size());
      std::memcpy(buf, all_.data(), k);
      all_.remove_prefix(k);
      return k;
    }
    if (at_ < n_) {
      size_t k = std::min(n, n_ - at_);
      std::memcpy(buf, head_ + at_, k);
      at_ += k;
      return k;
    }
    return src_->read(buf, n);
  }
  size_t size() const override {
    if (mapped_) return all_.size();
    size_t s = src_->size();
    return s >= skipped_ ? s - skipped_ : 0;
  }
  bool whole(std::string_view& all) override {
    if (!mapped_) return false;
    all = all_;
    return true;
  }

 private:
  std::unique_ptr<ByteSource> src_;
  bool mapped_ = false;
  std::string_view all_;
  char head_[3] = {};
  size_t n_ = 0, at_ = 0, skipped_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> skipmark(std::unique_ptr<ByteSource> src, bool& had) {
  had = false;
  return std::make_unique<AfterMark>(std::move(src), had);
}

}  // namespace dovrel
