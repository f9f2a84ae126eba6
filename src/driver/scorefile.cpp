#include "dovrel/scorefile.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dovrel {

namespace {

constexpr auto kindtable = [] {
  std::array<unsigned char, 256> t{};
  t['/'] = kinds::slash;
  t['\\'] = kinds::backslash;
  t['X'] = kinds::x;
  for (char c : std::string_view("PmVRAhwKMI")) t[static_cast<unsigned char>(c)] = kinds::command;
  t['r'] = kinds::rest;
  return t;
}();

// The end of the line that begins at b (the index of its LF, or look when none lies in the
// look bytes) and the kinds of its characters, one byte after the other.
size_t scanbytes(const char* b, size_t look, unsigned& kind, bool afterslash = false) {
  unsigned k = 0;
  size_t i = 0;
  for (; i < look && b[i] != '\n'; ++i) {
    unsigned c = kindtable[static_cast<unsigned char>(b[i])];
    if (c == kinds::slash && afterslash) k |= kinds::dbl;
    afterslash = c == kinds::slash;
    k |= c;
  }
  kind = k;
  return i;
}

#if defined(__x86_64__)
// The same, 32 bytes at a time. Each byte's class comes from its two halves: a bit for "/",
// backslash, "X" and "r" each, and four for the command letters (by their upper half).
constexpr auto classkinds = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned c = 0; c < 256; ++c)
    t[c] = static_cast<unsigned char>((c & 1 ? kinds::slash : 0) | (c & 2 ? kinds::backslash : 0) |
                                      (c & 4 ? kinds::x : 0) | (c & 8 ? kinds::rest : 0) |
                                      (c & 0xf0 ? kinds::command : 0));
  return t;
}();

__attribute__((target("avx2"))) size_t scanwide(const char* b, size_t look, unsigned& kind) {
  const __m256i lows = _mm256_setr_epi8(  // by the lower half of a byte
      0x20, 0x10, 0x28, 0, 0, 0, 0x20, 0x80, 0x44, 0x10, 0, 0x10, 0x02, 0x50, 0, 0x01, 0x20, 0x10,
      0x28, 0, 0, 0, 0x20, 0x80, 0x44, 0x10, 0, 0x10, 0x02, 0x50, 0, 0x01);
  const __m256i highs = _mm256_setr_epi8(  // by the upper half
      0, 0, 0x01, 0, 0x10, 0x26, 0x40, 0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0x10, 0x26,
      0x40, 0x88, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i half = _mm256_set1_epi8(0x0f);
  const __m256i lf = _mm256_set1_epi8('\n');
  __m256i cls = _mm256_setzero_si256();
  unsigned pairs = 0;    // a "/" right after a "/"
  unsigned carry = 0;    // the last byte of the chunk before was a "/"
  size_t i = 0;
  for (; i + 32 <= look; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i c = _mm256_and_si256(
        _mm256_shuffle_epi8(lows, _mm256_and_si256(v, half)),
        _mm256_shuffle_epi8(highs, _mm256_and_si256(_mm256_srli_epi16(v, 4), half)));
    auto lfs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)));
    auto slashes = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_slli_epi16(c, 7)));
    unsigned before = lfs != 0 ? (lfs & (0u - lfs)) - 1 : ~0u;  // the bytes before the LF
    pairs |= slashes & (slashes << 1 | carry) & before;
    carry = slashes >> 31;
    if (lfs != 0) {
      // Only the bytes before the LF count.
      int n = __builtin_ctz(lfs);
      const __m256i index = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                             29, 30, 31);
      c = _mm256_and_si256(c, _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(n)), index));
      cls = _mm256_or_si256(cls, c);
      i += static_cast<size_t>(n);
      look = i;  // done
      break;
    }
    cls = _mm256_or_si256(cls, c);
  }
  __m128i x = _mm_or_si128(_mm256_castsi256_si128(cls), _mm256_extracti128_si256(cls, 1));
  x = _mm_or_si128(x, _mm_srli_si128(x, 8));
  x = _mm_or_si128(x, _mm_srli_si128(x, 4));
  x = _mm_or_si128(x, _mm_srli_si128(x, 2));
  x = _mm_or_si128(x, _mm_srli_si128(x, 1));
  unsigned k = classkinds[static_cast<unsigned char>(_mm_cvtsi128_si32(x))];
  if (pairs != 0) k |= kinds::dbl;
  if (i < look) {  // fewer than 32 bytes left before the end of the look
    unsigned rest;
    i += scanbytes(b + i, look - i, rest, carry != 0);
    k |= rest;
  }
  kind = k;
  return i;
}
#endif

}  // namespace

size_t kinds::scan(const char* b, size_t look, unsigned& kind, bool wide) {
#if defined(__x86_64__)
  if (wide) return scanwide(b, look, kind);
#endif
  (void)wide;
  return scanbytes(b, look, kind);
}

bool kinds::canscanwide() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

unsigned kinds::of(std::string_view text) {
  unsigned k = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    k |= kindtable[static_cast<unsigned char>(text[i])];
    if (text[i] == '/' && i > 0 && text[i - 1] == '/') k |= dbl;
  }
  return k;
}

ScoreFile::ScoreFile(std::unique_ptr<ByteSource> src, std::function<void(std::int64_t)> warn)
    : src_(std::move(src)), warn_(std::move(warn)), wide_(kinds::canscanwide()) {
  if (src_->whole(all_)) return;
  // Read whole, in pieces that double up to a few megabytes. A failure keeps what was read:
  // it shows when the lines reach the place where the file could not be read.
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
  Kept& k = hist_[count_ % kept];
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

bool ScoreFile::read(Line& into) {
  if (pos_ == count_ && !fetch()) return false;
  into = lineof(hist_[pos_ % kept]);
  ++pos_;
  return true;
}

bool ScoreFile::readtext(std::string_view& text, unsigned& kind) {
  if (pos_ < count_ || next_ >= all_.size()) return false;
  const char* b = all_.data() + next_;
  size_t look = std::min(all_.size() - next_, static_cast<size_t>(linewidth) + 2);
  // The line's end and the kinds of its characters, in one pass over its bytes.
  unsigned k = 0;
  size_t i = kinds::scan(b, look, k, wide_);
  size_t n = i > 0 && b[i - 1] == '\r' ? i - 1 : i;
  if (n > static_cast<size_t>(linewidth) || (i == look && next_ + i < all_.size()) ||
      (i == look && failed_))
    return false;
  Kept& h = hist_[count_ % kept];
  h.at = next_;
  h.n = n;
  h.line.reset();
  next_ += i + (i < look ? 1 : 0);
  pos_ = ++count_;
  text = std::string_view(b, n);
  kind = k;
  return true;
}

void ScoreFile::stepback() {
  if (pos_ > 0 && count_ - pos_ < kept - 1) --pos_;
}

const Line& ScoreFile::current() const {
  if (pos_ == 0) return blank_;
  return lineof(hist_[(pos_ - 1) % kept]);
}

std::string_view ScoreFile::currenttext() const {
  if (pos_ == 0) return {};
  const Kept& k = hist_[(pos_ - 1) % kept];
  return all_.substr(k.at, k.n);
}

}  // namespace dovrel
