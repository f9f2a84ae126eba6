// The world of one job as the command line's options make it.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/driver.h"

namespace dovrel {

namespace {

// A part file of a dry run: its lines are counted, nothing is kept.
class CountingSink : public ByteSink {
 public:
  explicit CountingSink(long long& lines) : lines_(lines) {}
  void write(const char* data, size_t n) override {
    const char* end = data + n;
    for (const char* p = data;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p)
      ++lines_;
  }
  void close() override {}

 private:
  long long& lines_;
};

// A part file compared, as it is written, with the file it would replace (none: nothing to
// compare it with), the bytes going on to the part file itself (or, in a dry run, to a count
// of its lines); same says at the close whether every byte agreed.
class ComparingSink : public ByteSink {
 public:
  ComparingSink(std::unique_ptr<ByteSink> to, bool& same, std::unique_ptr<ByteSource> old)
      : to_(std::move(to)), same_(same), old_(std::move(old)) {
    same_ = false;
    alike_ = old_ != nullptr;
    if (alike_ && !old_->whole(whole_)) whole_ = {};
  }
  void write(const char* data, size_t n) override {
    to_->write(data, n);
    if (alike_) alike_ = agrees(data, n);
  }
  void close() override {
    to_->close();
    // The old file must end where the part does.
    char c;
    if (alike_) alike_ = whole_.data() != nullptr ? at_ == whole_.size() : fill(&c, 1) == 0;
    same_ = alike_;
    old_.reset();
  }

 private:
  // Whether the old file's next n bytes are these.
  bool agrees(const char* data, size_t n) {
    if (n == 0) return true;
    if (whole_.data() != nullptr) {
      if (whole_.size() - at_ < n || std::memcmp(whole_.data() + at_, data, n) != 0) return false;
      at_ += n;
      return true;
    }
    buf_.resize(std::max(buf_.size(), n));
    return fill(buf_.data(), n) == n && std::memcmp(buf_.data(), data, n) == 0;
  }
  // Reads up to n bytes of the old file; more than n when it cannot be read, which agrees with
  // nothing.
  size_t fill(char* into, size_t n) {
    size_t got = 0;
    try {
      while (got < n) {
        size_t r = old_->read(into + got, n - got);
        if (r == 0) break;
        got += r;
      }
    } catch (const IoError&) {
      return n + 1;
    }
    return got;
  }
  std::unique_ptr<ByteSink> to_;
  bool& same_;
  std::unique_ptr<ByteSource> old_;
  std::string_view whole_;
  size_t at_ = 0;
  std::vector<char> buf_;
  bool alike_;
};

std::string parentof(const std::string& name) {
  return std::filesystem::path(name).parent_path().string();
}

// Whether two folder names, as written, name one folder ("parts" and "parts/").
bool samefolder(const std::string& a, const std::string& b) {
  auto norm = [](const std::string& n) {
    std::filesystem::path p = std::filesystem::path(n).lexically_normal();
    return p.has_filename() ? p : p.parent_path();
  };
  return norm(a) == norm(b);
}

}  // namespace

std::unique_ptr<ByteSink> RunWorld::createpart(const std::string& name) {
  std::unique_ptr<ByteSink> to;
  if (!dry_) {
    to = real_.createpart(name);
  } else {
    // What would keep a real run from making the file stops the check as it would stop it.
    // The folder of -o, which the real run would have made by now, holds nothing yet.
    bool inplanned = !planned_.empty() && samefolder(parentof(name), planned_) &&
                     real_.kind(planned_) == Kind::none;
    std::string why = inplanned ? "" : real_.whynot(name);
    if (!why.empty()) throw IoError{why};
  }
  // The file under the part's name, to compare the part with; one that cannot be read is
  // changed by the part.
  std::unique_ptr<ByteSource> old;
  try {
    old = real_.openpart(name);
  } catch (const IoError&) {
  }
  std::lock_guard<std::mutex> lock(m_);
  if (dry_) {
    long long& n = lines[name];
    n = 0;
    to = std::make_unique<CountingSink>(n);
  }
  return std::make_unique<ComparingSink>(std::move(to), same[name], std::move(old));
}

bool RunWorld::unchanged(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_);
  auto s = same.find(name);
  return s != same.end() && s->second;
}

void RunWorld::makefolder(const std::string& name) {
  if (!dry_) return real_.makefolder(name);
  // A dry run makes no folder: it meets what would keep the real run from making it, and
  // notes the folder as the one the part files would go into.
  std::string why = real_.whynotfolder(name);
  if (!why.empty()) throw IoError{why};
  planned_ = name;
}

void RunWorld::progress(const Progress& p, std::string_view line) {
  // Counted without a lock: a large score tells a multi-bar rest for every few bars.
  if (p.kind == Progress::restinserted && p.part >= 1 && p.part <= maxparts)
    rests[static_cast<size_t>(p.part)].fetch_add(1, std::memory_order_relaxed);
  if (!quiet_) real_.progress(p, line);
}

}  // namespace dovrel
