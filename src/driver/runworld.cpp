// The world of one job as the command line's options make it.
#include <string>

#include "dovrel/driver.h"

namespace dovrel {

namespace {

// A part file of a dry run: its lines are counted, nothing is kept.
class CountingSink : public ByteSink {
 public:
  explicit CountingSink(long long& lines) : lines_(lines) {}
  void write(const char* data, size_t n) override {
    for (size_t i = 0; i < n; ++i)
      if (data[i] == '\n') ++lines_;
  }
  void close() override {}

 private:
  long long& lines_;
};

}  // namespace

std::unique_ptr<ByteSink> RunWorld::createpart(const std::string& name) {
  if (!dry_) return real_.createpart(name);
  // What would keep a real run from making the file stops the check as it would stop it.
  std::string why = real_.whynot(name);
  if (!why.empty()) throw IoError{why};
  std::lock_guard<std::mutex> lock(m_);
  long long& n = lines[name];
  n = 0;
  return std::make_unique<CountingSink>(n);
}

void RunWorld::makefolder(const std::string& name) {
  if (!dry_) real_.makefolder(name);
}

void RunWorld::progress(const Progress& p, std::string_view line) {
  if (p.kind == Progress::restinserted && p.part >= 1 && p.part <= maxparts) {
    std::lock_guard<std::mutex> lock(m_);
    ++rests[static_cast<size_t>(p.part)];
  }
  if (!quiet_) real_.progress(p, line);
}

}  // namespace dovrel
