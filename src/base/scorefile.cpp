#include "dovrel/scorefile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "dovrel/body.h"
#include "dovrel/holdsignals.h"
#include "dovrel/scratch.h"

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
  for (char c : commandletters) t[static_cast<unsigned char>(c)] = kinds::command;
  t['r'] = kinds::rest;
  return t;
}();

// The end of the line that begins at b (the index of its LF, or n when none lies in the n
// bytes) and the kinds of its characters, one byte after the other.
size_t scanbytes(const char* b, size_t n, unsigned& kind) {
  unsigned k = 0;
  bool afterslash = false;
  size_t i = 0;
  for (; i < n && b[i] != '\n'; ++i) {
    unsigned c = kindtable[static_cast<unsigned char>(b[i])];
    if (c == kinds::slash && afterslash) k |= kinds::dbl;
    afterslash = c == kinds::slash;
    k |= c;
  }
  kind = k;
  return i;
}

// A plain staff line with X words (trimmed, at most 128 columns, its place among the lines
// found `index`): what the body makes of them, set down in out when it can be told here.
// s: the scan's own trace of spans.
void stripahead(std::string_view line, size_t index, kinds::Batch& out, SpanTrace& s) {
  Line l(line);
  int len = static_cast<int>(line.size());
  Xwords x = stripxwords(l, len, s);
  if (x == Xwords::open) return;  // the run stops at this line: the body is to see it
  kinds::Stripped st;
  st.line = static_cast<std::uint32_t>(index);
  st.gone = x == Xwords::finished;
  if (!st.gone) {
    std::string_view t = l.cols(1, len);
    bool slash, dbl;
    // Its free slashes as staffform finds them: the short way, else by a trace of its spans.
    if (t.empty() || !(quickslashes(t, slash, dbl) || tracedslashes(t, slash, dbl))) return;
    st.form = static_cast<unsigned char>(forms::known | (slash ? forms::slash : 0) |
                                         (dbl ? forms::dbl : 0) |
                                         (t.back() == '/' ? forms::endslash : 0));
    st.marked = restmarked(t);
    st.n = static_cast<unsigned char>(t.size());
    st.prefix = line.substr(0, t.size()) == t;
    if (!st.prefix) {
      st.at = static_cast<std::uint32_t>(out.text.size());
      out.text += t;
    }
  }
  out.stripped.push_back(st);
}

// A line found from `at` to `end` (its LF, or the end of the text), set down at the end of
// out. (Its fields are written in place: a record built apart and copied in would be read
// back before its parts are all written, which stalls the loop.)
void found(std::string_view text, size_t at, size_t end, unsigned kind, kinds::Batch& batch,
           SpanTrace& s) {
  std::vector<kinds::Found>& out = batch.lines;
  size_t len = end - at;
  size_t n = len > 0 && text[end - 1] == '\r' ? len - 1 : len;
  kinds::Found& f = out.emplace_back();
  f.at = at;
  f.len = len;
  f.n = n;
  f.kind = static_cast<unsigned char>(kind);
  f.ended = end < text.size();
  if (n <= static_cast<size_t>(linewidth)) {
    if (n >= 1) f.first = text[at];
    if (n >= 2) f.second = text[at + 1];
    while (n > 0 && text[at + n - 1] == ' ') --n;
    f.trim = static_cast<unsigned char>(n);
    f.form = staffform(text.substr(at, n), kind);
    if ((kind & kinds::x) && (f.form & forms::plain))
      stripahead(text.substr(at, n), out.size() - 1, batch, s);
  }
}

void scanbytelines(std::string_view text, size_t from, size_t most, size_t until,
                   kinds::Batch& out) {
  SpanTrace s;
  while (from < text.size() && from < until && out.lines.size() < most) {
    unsigned k;
    size_t end = from + scanbytes(text.data() + from, text.size() - from, k);
    found(text, from, end, k, out, s);
    from = end + 1;
  }
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) inline std::uint64_t movemask(__m256i m, int shift) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m))) << shift;
}

// Each byte's class comes from its two halves: a bit for "/", backslash, "X" and "r" each,
// and four for the command letters (by their upper half).
__attribute__((target("avx2"))) inline void classify32(const char* p, std::uint64_t bits[6],
                                                       int shift) {
  const __m256i lows = _mm256_setr_epi8(  // by the lower half of a byte
      0x20, 0x10, 0x28, 0, 0, 0, 0x20, 0x80, 0x44, 0x10, 0, 0x10, 0x02, 0x50, 0, 0x01, 0x20, 0x10,
      0x28, 0, 0, 0, 0x20, 0x80, 0x44, 0x10, 0, 0x10, 0x02, 0x50, 0, 0x01);
  const __m256i highs = _mm256_setr_epi8(  // by the upper half
      0, 0, 0x01, 0, 0x10, 0x26, 0x40, 0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0x10, 0x26,
      0x40, 0x88, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i half = _mm256_set1_epi8(0x0f);
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i c =
      _mm256_and_si256(_mm256_shuffle_epi8(lows, _mm256_and_si256(v, half)),
                       _mm256_shuffle_epi8(highs, _mm256_and_si256(_mm256_srli_epi16(v, 4), half)));
  bits[0] |= movemask(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')), shift);
  bits[1] |= movemask(_mm256_slli_epi16(c, 7), shift);
  bits[2] |= movemask(_mm256_slli_epi16(c, 6), shift);
  bits[3] |= movemask(_mm256_slli_epi16(c, 5), shift);
  bits[4] |= movemask(_mm256_slli_epi16(c, 4), shift);
  bits[5] |= ~movemask(_mm256_cmpeq_epi8(_mm256_and_si256(c, _mm256_set1_epi8(-16)),
                                         _mm256_setzero_si256()),
                       shift) &
             (std::uint64_t{0xffffffff} << shift);
}

// The same 64 bytes at a time: the bits of a block are found at once, then each line end in
// it closes a line, whose kinds are the bits of its bytes.
__attribute__((target("avx2"))) void scanwidelines(std::string_view text, size_t from, size_t most,
                                                   size_t until, kinds::Batch& batch) {
  std::vector<kinds::Found>& out = batch.lines;
  SpanTrace s;
  const char* base = text.data();
  size_t size = text.size();
  size_t start = from;      // where the line in progress begins
  unsigned k = 0;           // the kinds of its bytes in the blocks before
  std::uint64_t carry = 0;  // the last byte of the block before was a "/"
  alignas(32) char tail[64];
  for (size_t b = from; b < size && out.size() < most; b += 64) {
    const char* p = base + b;
    size_t avail = size - b;
    if (avail < 64) {  // the last bytes, padded with bytes of no kind
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, p, avail);
      p = tail;
    }
    std::uint64_t bits[6] = {0, 0, 0, 0, 0, 0};
    classify32(p, bits, 0);
    classify32(p + 32, bits, 32);
    std::uint64_t lf = bits[0], slash = bits[1];
    std::uint64_t pairs = slash & (slash << 1 | carry);  // a "/" right after a "/"
    carry = slash >> 63;
    // The bytes of the block from the line in progress on: a block begins within a line or
    // at one's beginning, so all of them.
    std::uint64_t from_mask = ~std::uint64_t{0};
    // Without a branch for each kind: which kinds a line holds is as good as random.
    auto kindsin = [&](std::uint64_t range) {
      auto has = [range](std::uint64_t m, unsigned kind) {
        return static_cast<unsigned>((m & range) != 0) * kind;
      };
      return has(slash, kinds::slash) | has(bits[2], kinds::backslash) | has(bits[3], kinds::x) |
             has(bits[4], kinds::rest) | has(bits[5], kinds::command) | has(pairs, kinds::dbl);
    };
    while (lf != 0) {
      unsigned e = static_cast<unsigned>(__builtin_ctzll(lf));
      std::uint64_t below = (std::uint64_t{1} << e) - 1;
      k |= kindsin(below & from_mask);
      found(text, start, b + e, k, batch, s);
      start = b + e + 1;
      k = 0;
      from_mask = ~below << 1;
      lf &= lf - 1;
      if (out.size() == most || start >= until) return;
    }
    k |= kindsin(from_mask);
  }
  // A last line that no LF ends.
  if (start < size && start < until && out.size() < most) found(text, start, size, k, batch, s);
}
#endif

}  // namespace

void kinds::scanlines(std::string_view text, size_t from, size_t most, Batch& out, bool wide,
                      size_t until) {
  out.lines.clear();
  out.stripped.clear();
  out.text.clear();
  if (from >= until) return;
#if defined(__x86_64__)
  if (wide) return scanwidelines(text, from, most, until, out);
#endif
  (void)wide;
  scanbytelines(text, from, most, until, out);
}

bool kinds::canscanwide() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

unsigned kinds::of(std::string_view text) {
  unsigned k;
  scanbytes(text.data(), text.size(), k);
  return k;
}

// The finder: the lines of the score found ahead on threads of their own while the run reads
// the lines found before. From where the first line read by readfound() begins, the score is
// cut into pieces of about `piece` bytes, each from a line's beginning to the next piece's,
// whose lines are found in turn by the threads and handed over, in order, through a ring of
// slots.
class ScoreFile::Finder {
 public:
  Finder(std::string_view text, size_t from, bool wide, unsigned threads)
      : text_(text), from_(from), wide_(wide), nslots_(3 * threads), slot_(nslots_) {
    HoldSignals hold;  // the threads start with the run's signals held back
    for (unsigned t = 0; t < threads; ++t) {
      try {
        threads_.emplace_back([this, t, threads] { find(t, threads); });
      } catch (const std::system_error&) {
        break;  // fewer threads than asked for: the run finds the missing ones' pieces (take)
      }
    }
  }
  ~Finder() { stop(); }

  // The lines of piece i (from 0), once found, and whether it is past the score's end. A
  // piece that no thread has begun yet is found here and now: the run does not wait for a
  // thread that is slow to start it (at the first piece, or when the system holds it back).
  const kinds::Batch& take(std::uint64_t i, bool& end) {
    Slot& s = slot_[i % nslots_];
    if (s.ready.load(std::memory_order_acquire) != i + 1) {
      if (claim(s, i)) {
        fill(s, i);
      } else {
        for (std::uint64_t r; (r = s.ready.load(std::memory_order_acquire)) != i + 1;)
          s.ready.wait(r);
      }
    }
    end = s.end;
    return s.lines;
  }
  // Piece i is done with: its slot may take a new one. The threads waiting for a slot look
  // for one now and then (see find): waking a thread would cost the run more than finding a
  // piece.
  void done(std::uint64_t i) { taken_.store(i + 1, std::memory_order_release); }
  // The score's last line is taken: the threads that are left go (they are joined when the
  // finder is).
  void ended() { stop_.store(true); }
  std::uint64_t next = 0;  // the piece to take next

 private:
  // Small enough that the lines found ahead take little memory even when they are short (a
  // score of lines of a lone "/" has some 16 000 lines in a piece).
  static constexpr size_t piece = 32 << 10;
  struct Slot {
    kinds::Batch lines;
    bool end = false;
    std::atomic<std::uint64_t> ready{0};  // the piece it holds, plus one
    // The piece being found or found for it, plus one: whoever claims a piece first (its
    // thread, or the run taking it) finds it.
    std::atomic<std::uint64_t> claimed{0};
  };
  // Claims piece i for its slot, whose piece before was piece i - nslots_ (none for the first
  // pieces); false when it is claimed already.
  bool claim(Slot& s, std::uint64_t i) {
    std::uint64_t before = i >= nslots_ ? i + 1 - nslots_ : 0;
    return s.claimed.compare_exchange_strong(before, i + 1, std::memory_order_acq_rel);
  }
  // Finds the lines of piece i into its slot; returns whether it is past the score's end.
  // (Once the piece is handed over, the slot is the run's: it may even fill it again.)
  bool fill(Slot& s, std::uint64_t i) {
    size_t b = begins(i);
    kinds::scanlines(text_, b, SIZE_MAX, s.lines, wide_, begins(i + 1));
    bool end = b >= text_.size();
    s.end = end;
    s.ready.store(i + 1, std::memory_order_release);
    return end;
  }
  void stop() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  // Where piece i begins: the first line beginning at or after its nominal place.
  size_t begins(std::uint64_t i) const {
    if (i > (text_.size() - from_) / piece) return text_.size();
    size_t p = from_ + static_cast<size_t>(i) * piece;
    if (p >= text_.size()) return text_.size();
    if (i == 0 || text_[p - 1] == '\n') return p;
    const void* nl = std::memchr(text_.data() + p, '\n', text_.size() - p);
    return nl ? static_cast<size_t>(static_cast<const char*>(nl) - text_.data()) + 1 : text_.size();
  }
  void find(unsigned t, unsigned threads) {
    for (std::uint64_t i = t;; i += threads) {
      // A thread ahead of the run by all its slots waits for one, looking again after 50
      // microseconds (or so, as the system wakes it), less often the longer it waits, up to
      // every 800: it finds a piece in less time than the run reads the pieces of its slots,
      // and a piece it has not begun when the run reaches it, the run finds itself.
      for (int wait = 50; i >= taken_.load(std::memory_order_acquire) + nslots_;
           wait = std::min(2 * wait, 800)) {
        if (stop_.load()) return;
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
      }
      if (stop_.load()) return;
      Slot& s = slot_[i % nslots_];
      if (!claim(s, i)) {
        // The run found this piece itself; a thread that meets the end there is done.
        if (begins(i) >= text_.size()) return;
        continue;
      }
      bool end = fill(s, i);
      s.ready.notify_one();
      if (end) return;
    }
  }
  std::string_view text_;
  size_t from_;
  bool wide_;
  std::uint64_t nslots_;
  std::vector<Slot> slot_;
  std::atomic<std::uint64_t> taken_{0};  // pieces done with
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

ScoreFile::ScoreFile(std::unique_ptr<ByteSource> src, std::function<void(std::int64_t)> warn,
                     size_t aheadfrom)
    : src_(std::move(src)),
      warn_(std::move(warn)),
      wide_(kinds::canscanwide()),
      aheadfrom_(aheadfrom),
      findfrom_(aheadfrom) {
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

ScoreFile::ScoreFile(std::string_view text, size_t from, std::int64_t before,
                     std::function<void(std::int64_t)> warn)
    : warn_(std::move(warn)),
      wide_(kinds::canscanwide()),
      aheadfrom_(SIZE_MAX),
      findfrom_(SIZE_MAX),
      all_(text),
      next_(from),
      count_(before),
      pos_(before) {}

// The finder goes first: it reads the score.
ScoreFile::~ScoreFile() { finder_.reset(); }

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
  if (next_ >= all_.size()) lastline();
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

bool ScoreFile::nextbatch() {
  if (finder_) {
    if (foundall_) return false;
    finder_->done(finder_->next - 1);
  } else if (all_.size() >= aheadfrom_ && batch_ == nullptr) {
    // Beside the run's own thread, up to five: a thread finds a piece's lines in some two to
    // three times the run's time to read them, and the run waits for none that is late when
    // a few are ahead of it.
    unsigned cores = std::thread::hardware_concurrency();
    finder_ = std::make_unique<Finder>(all_, next_, wide_, std::clamp(cores, 2u, 6u) - 1);
  }
  if (finder_) {
    // A piece may hold no line's beginning (within a long line): on to the next.
    do {
      batch_ = &finder_->take(finder_->next++, foundall_);
      nbatch_ = batch_->lines.size();
      if (nbatch_ == 0 && !foundall_) finder_->done(finder_->next - 1);
    } while (nbatch_ == 0 && !foundall_);
  } else {
    kinds::scanlines(all_, next_, 1024, found_, wide_);
    batch_ = &found_;
    nbatch_ = found_.lines.size();
  }
  lines_ = batch_->lines.data();
  nextfound_ = 0;
  return nbatch_ > 0;
}

void ScoreFile::lastline() {
  if (finder_) finder_->ended();
}

std::pair<const kinds::Found*, size_t> ScoreFile::ahead() {
  if (pos_ < count_ || next_ >= all_.size()) return {nullptr, 0};
  // The lines are found many at a time; those read since by read() are passed over.
  for (;;) {
    while (nextfound_ < nbatch_ && lines_[nextfound_].at < next_) ++nextfound_;
    if (nextfound_ < nbatch_ && lines_[nextfound_].at == next_) break;
    // Past the batch, or (found here) not at a line's beginning of it: the next batch.
    if (!nextbatch()) return {nullptr, 0};
  }
  const kinds::Found* f = lines_ + nextfound_;
  size_t n = nbatch_ - nextfound_;
  if (stop_ < SIZE_MAX && f[n - 1].at >= stop_)
    n = static_cast<size_t>(
        std::partition_point(f, f + n, [this](const kinds::Found& l) { return l.at < stop_; }) - f);
  return {f, n};
}

void ScoreFile::passed(size_t k) {
  if (k == 0) return;
  // Only the last lines passed are kept for stepping back.
  for (size_t i = k > kept ? k - kept : 0; i < k; ++i) {
    const kinds::Found& f = lines_[nextfound_ + i];
    Kept& h = hist_[(count_ + static_cast<std::int64_t>(i)) % kept];
    h.at = f.at;
    h.n = f.n;
    h.line.reset();
  }
  const kinds::Found& last = lines_[nextfound_ + k - 1];
  next_ = last.at + last.len + (last.ended ? 1 : 0);
  if (next_ >= all_.size()) lastline();
  nextfound_ += k;
  count_ += static_cast<std::int64_t>(k);
  pos_ = count_;
}

const kinds::Stripped* ScoreFile::stripped(const kinds::Found& f) const {
  const std::vector<kinds::Stripped>& all = batch_->stripped;
  auto line = static_cast<std::uint32_t>(&f - lines_);
  auto s = std::lower_bound(all.begin(), all.end(), line,
                            [](const kinds::Stripped& a, std::uint32_t l) { return a.line < l; });
  return s != all.end() && s->line == line ? &*s : nullptr;
}

bool ScoreFile::readfound(const kinds::Found*& found) {
  auto [f, n] = ahead();
  // A long line, or a last one that the file's end may have cut short, takes read()'s way.
  if (n == 0 || f->n > static_cast<size_t>(linewidth) || (!f->ended && failed_)) return false;
  passed(1);
  found = f;
  return true;
}

void ScoreFile::takeover(const ScoreFile& other) {
  next_ = other.next_;
  count_ = other.count_;
  pos_ = other.pos_;
  for (int i = 0; i < kept; ++i) {
    hist_[i].at = other.hist_[i].at;
    hist_[i].n = other.hist_[i].n;
    hist_[i].line.reset();
  }
  // The lines found so far lie before it: the next are found afresh.
  nbatch_ = nextfound_ = 0;
  if (next_ >= all_.size()) lastline();
}

void ScoreFile::findahead() {
  if (finder_) return;
  aheadfrom_ = findfrom_;
  // The lines found here so far are passed over; the finder begins at the next new line.
  batch_ = nullptr;
  nbatch_ = nextfound_ = 0;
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
