// A world in memory, for tests and the fuzzer.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "dovrel/io.h"

namespace dovrel {

namespace {

// Works on a view of the caller's string, so the entry in files must stay in place and unchanged
// while the source is in use. A failing source shows its error in read(); whole() only answers
// false.
class StringSource : public ByteSource {
 public:
  StringSource(std::string_view data, bool fails) : data_(data), fails_(fails) {}
  size_t read(char* buf, size_t n) override {
    if (fails_) throw IoError{"Input/output error"};
    // At the end the difference is 0, so read() returns 0: ten bytes read four at a time give 4,
    // 4, 2, then 0.
    size_t c = std::min(n, data_.size() - at_);
    std::memcpy(buf, data_.data() + at_, c);
    at_ += c;
    return c;
  }
  size_t size() const override { return data_.size(); }
  bool whole(std::string_view& all) override {
    if (fails_) return false;
    all = data_;
    return true;
  }

 private:
  std::string_view data_;
  size_t at_ = 0;
  bool fails_;
};

class StringSink : public ByteSink {
 public:
  StringSink(std::string& into, bool full) : into_(into), full_(full) {}
  void write(const char* data, size_t n) override {
    if (full_) throw IoError{"No space left on device"};
    into_.append(data, n);
  }
  // A full file fails here too, so that a part to which nothing was written still reports the
  // error.
  void close() override {
    if (full_) throw IoError{"No space left on device"};
  }

 private:
  std::string& into_;
  bool full_;
};

}  // namespace

bool MemoryWorld::exists(const std::string& name) {
  return files.count(name) > 0 || folders.count(name) > 0;
}

std::unique_ptr<ByteSource> MemoryWorld::openscore(const std::string& name) {
  if (folders.count(name)) throw IoError{"Is a directory"};
  auto it = files.find(name);
  if (it == files.end()) throw IoError{"No such file or directory"};
  return std::make_unique<StringSource>(it->second, unreadable.count(name) > 0);
}

// The refusals come before files[name], which would otherwise add an entry for a name that cannot
// be made. Old text is cleared at once, and the sink writes straight into the entry, which must
// outlive it.
std::unique_ptr<ByteSink> MemoryWorld::createpart(const std::string& name) {
  if (folders.count(name)) throw IoError{"Is a directory"};
  if (uncreatable.count(name)) throw IoError{"Permission denied"};
  std::string& f = files[name];
  f.clear();
  created.push_back(name);
  return std::make_unique<StringSink>(f, fullfiles.count(name) > 0);
}

// Compares spelling alone: "a/../x.qsn" and "x.qsn" are the same file, but a relative and an
// absolute name never are.
bool MemoryWorld::samefile(const std::string& a, const std::string& b) {
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// One answer serves one prompt: the next call returns false and leaves a as it was.
bool MemoryWorld::prompt(std::string& a) {
  if (!answer) return false;
  a = *answer;
  answer.reset();
  return true;
}

}  // namespace dovrel
