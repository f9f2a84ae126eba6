// The world of one job as the command line's options make it.
#include <cstring>
#include <filesystem>
#include <string>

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
  if (!dry_) return real_.createpart(name);
  // What would keep a real run from making the file stops the check as it would stop it. The
  // folder of -o, which the real run would have made by now, holds nothing yet.
  bool inplanned = !planned_.empty() && samefolder(parentof(name), planned_) &&
                   real_.kind(planned_) == Kind::none;
  std::string why = inplanned ? "" : real_.whynot(name);
  if (!why.empty()) throw IoError{why};
  std::lock_guard<std::mutex> lock(m_);
  long long& n = lines[name];
  n = 0;
  return std::make_unique<CountingSink>(n);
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
