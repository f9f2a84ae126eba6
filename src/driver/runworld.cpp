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

bool startswith(std::string_view s, std::string_view head) {
  return s.size() >= head.size() && s.substr(0, head.size()) == head;
}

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

void RunWorld::out(std::string_view line) {
  // Console lines begin with one blank.
  std::string_view text = line.substr(line.empty() ? 0 : 1);
  bool progress = text == banner || text == alldone;
  if (startswith(text, inserting)) {
    progress = true;
    // "Inserting rm, iv,nmbr: P N": a multi-bar rest of N bars in part P.
    int p = 0;
    for (char c : text.substr(inserting.size())) {
      if (c < '0' || c > '9') break;
      p = p * 10 + (c - '0');
    }
    std::lock_guard<std::mutex> lock(m_);
    if (p >= 1 && p <= maxparts) ++rests[static_cast<size_t>(p)];
  }
  if (quiet_ && progress) return;
  real_.out(line);
}

}  // namespace dovrel
