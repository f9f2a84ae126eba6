// Fixed-width, blank-padded text with 1-based columns: the shape of every score line.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace dovrel {

// A text of exactly N columns. Column 1 is the first; a column outside 1..N reads as a
// blank, so rules that look one column past the end of a line see a blank there.
// A text also knows how far its characters reach: every column after used() is blank, so
// that scans for non-blank characters can stop there instead of at column N.
template <int N>
class Text {
 public:
  static constexpr int width = N;

  Text() { c_.fill(' '); }
  explicit Text(std::string_view s) : Text() { assign(s); }

  // Copies what fits and blank-fills the rest; the source may be a part of this text.
  void assign(std::string_view s) {
    size_t n = s.size() < static_cast<size_t>(N) ? s.size() : static_cast<size_t>(N);
    // An empty view may have no data at all, which memmove must not be given.
    if (n > 0) std::memmove(c_.data(), s.data(), n);
    // The columns after used() are blank already.
    size_t used = static_cast<size_t>(used_);
    if (used > n) std::memset(c_.data() + n, ' ', used - n);
    used_ = static_cast<int>(n);
  }
  void clear() {
    c_.fill(' ');
    used_ = 0;
  }
  // Takes columns first..last (clipped to the text) out: the columns after them move left
  // and the text ends in as many blanks.
  void erase(int first, int last) {
    if (first < 1) first = 1;
    if (last > N) last = N;
    if (last < first) return;
    int gone = last - first + 1;
    std::memmove(c_.data() + first - 1, c_.data() + last, static_cast<size_t>(N - last));
    std::memset(c_.data() + N - gone, ' ', static_cast<size_t>(gone));
    if (used_ >= first) used_ = used_ - gone > first - 1 ? used_ - gone : first - 1;
  }

  char operator()(int col) const { return col >= 1 && col <= N ? c_[col - 1] : ' '; }
  void set(int col, char ch) {
    if (col < 1 || col > N) return;
    c_[col - 1] = ch;
    if (ch != ' ' && col > used_) used_ = col;
  }

  // Columns first..last, both inclusive, clipped to the text.
  std::string_view cols(int first, int last) const {
    if (first < 1) first = 1;
    if (last > N) last = N;
    if (last < first) return {};
    return std::string_view(c_.data() + first - 1, static_cast<size_t>(last - first + 1));
  }
  // Columns first..N.
  std::string_view from(int first) const { return cols(first, N); }
  std::string_view all() const { return std::string_view(c_.data(), N); }
  // Columns 1..used(): every column after them is blank.
  int used() const { return used_; }
  std::string_view usedcols() const { return std::string_view(c_.data(), used_); }

  // Whether the text begins with s.
  bool begins(std::string_view s) const {
    return s.size() <= static_cast<size_t>(N) && std::memcmp(c_.data(), s.data(), s.size()) == 0;
  }

  const char* data() const { return c_.data(); }

 private:
  std::array<char, N> c_;
  int used_ = 0;
};

// A score or part line: 128 columns.
using Line = Text<128>;
constexpr int linewidth = 128;

// Column of the last non-blank character among the first n columns of s, 0 for none.
int trimpadding(std::string_view s, int n);  // n columns of s (at most all) ending in a blank
inline int trimlen(std::string_view s, int n) {
  if (n > static_cast<int>(s.size())) n = static_cast<int>(s.size());
  // Most texts end in a non-blank column.
  if (n > 0 && s[static_cast<size_t>(n - 1)] != ' ') return n;
  return trimpadding(s, n);
}
template <int N>
int trimlen(const Text<N>& t, int n) {
  return trimlen(t.all(), n < t.used() ? n : t.used());
}

// Shifts the first n columns left over their leading blanks; every column after the
// shifted text, up to the full width, becomes blank.
template <int N>
void leftadjust(Text<N>& t, int n) {
  if (n > N) n = N;
  int i = 1;
  int last = n < t.used() ? n : t.used();
  while (i <= last && t(i) == ' ') ++i;
  if (i > last || i == 1) return;
  t.assign(t.cols(i, n));
}

// Column of the first occurrence of pat that lies wholly within columns first..last of t,
// or 0. A plain search: quotes and backslash spans mean nothing here.
int findpattern(std::string_view t, std::string_view pat, int first);  // any length
inline int find(std::string_view t, std::string_view pat, int first = 1) {
  // Most patterns are one character: the search is then a single memchr, made in place.
  if (pat.size() != 1) return findpattern(t, pat, first);
  if (first < 1) first = 1;
  if (static_cast<size_t>(first - 1) >= t.size()) return 0;
  const void* p =
      std::memchr(t.data() + first - 1, pat[0], t.size() - static_cast<size_t>(first - 1));
  return p == nullptr ? 0 : static_cast<int>(static_cast<const char*>(p) - t.data()) + 1;
}
template <int N>
int find(const Text<N>& t, std::string_view pat, int first = 1, int last = N) {
  if (first < 1) first = 1;
  if (last > N) last = N;
  // An occurrence of a pattern that ends in a non-blank ends by column used().
  if (!pat.empty() && pat.back() != ' ' && last > t.used()) last = t.used();
  if (last < first) return 0;
  return find(t.cols(1, last), pat, first);
}

// Whether a text holds the character a or the character b: 16 bytes at a time where the
// processor can.
bool holdseither(std::string_view t, char a, char b);

// The trimmed text of a line: its first trimlen columns.
inline std::string_view trimmed(const Line& l) { return l.cols(1, trimlen(l, linewidth)); }

}  // namespace dovrel
