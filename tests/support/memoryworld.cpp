// A world in memory, for the tests and the fuzz targets.
#include "memoryworld.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace dovrel {

namespace {

// Holds only a view of the score's bytes, so the entry in files must outlive the source and stay
// unchanged while it is read.
class StringSource : public ByteSource {
 public:
  StringSource(std::string_view data, bool fails) : data_(data), fails_(fails) {}
  size_t read(char* buf, size_t n) override {
    if (fails_) throw IoError{"Input/output error"};
    // Capped at what is left: ten bytes read four at a time give 4, 4, 2 and then 0, which marks
    // the end.
    size_t c = std::min(n, data_.size() - at_);
    std::memcpy(buf, data_.data() + at_, c);
    at_ += c;
    return c;
  }
  size_t size() const override { return data_.size(); }
  bool whole(std::string_view& all) override {
    // No exception here; the failure itself is raised by read().
    if (fails_) return false;
    all = data_;
    return true;
  }

 private:
  std::string_view data_;
  size_t at_ = 0;
  bool fails_;
};

// Shares its Temp with the world's list, so the bytes written stay there after the sink is gone.
class StringSink : public ByteSink {
 public:
  StringSink(std::shared_ptr<MemoryWorld::Temp> into, bool full)
      : into_(std::move(into)), full_(full) {}
  void write(const char* data, size_t n) override {
    if (full_) throw IoError{"No space left on device"};
    into_->bytes.append(data, n);
  }
  void close() override {
    // Throwing before closed is set makes commit() refuse this part.
    if (full_) throw IoError{"No space left on device"};
    into_->closed = true;
  }

 private:
  std::shared_ptr<MemoryWorld::Temp> into_;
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
  // An unreadable name still opens; its fault shows at the first read.
  return std::make_unique<StringSource>(it->second, unreadable.count(name) > 0);
}

std::unique_ptr<ByteSink> MemoryWorld::createpart(const std::string& name) {
  if (folders.count(name)) throw IoError{"Is a directory"};
  if (uncreatable.count(name)) throw IoError{"Permission denied"};
  auto t = std::make_shared<Temp>();
  t->name = name;
  {
    std::lock_guard<std::mutex> lock(m_);
    temps.push_back(t);
  }
  return std::make_unique<StringSink>(t, fullfiles.count(name) > 0);
}

void MemoryWorld::commit(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(m_);
  // All names are looked up before the first file is moved, so a missing or unclosed part throws
  // with files and temps untouched.
  std::vector<Temp*> order;
  for (const std::string& n : names) {
    Temp* found = nullptr;
    // The search runs on to the end, so the part created last under a name wins.
    for (auto& t : temps)
      if (t->name == n) found = t.get();
    if (found == nullptr || !found->closed)
      throw IoError{"the part file was not written completely", n};
    order.push_back(found);
  }
  for (Temp* t : order) {
    files[t->name] = std::move(t->bytes);
    created.push_back(t->name);
  }
  temps.clear();
}

void MemoryWorld::discard() {
  std::lock_guard<std::mutex> lock(m_);
  temps.clear();
  // The folders made go, where no file is in them.
  for (const std::string& f : madefolders) {
    // Names below f sort together from "f/" on, so the first one found there decides: for folder
    // "a", "a.x" sorts before "a/" and is passed over, while "a/b" keeps the folder.
    auto inside = files.lower_bound(f + "/");
    if (inside == files.end() || inside->first.rfind(f + "/", 0) != 0) folders.erase(f);
  }
  madefolders.clear();
}

std::unique_ptr<ByteSource> MemoryWorld::openpart(const std::string& name) {
  // Gives null where openscore() would throw.
  if (folders.count(name) || !files.count(name)) return nullptr;
  return openscore(name);
}

Kind MemoryWorld::kind(const std::string& name) {
  if (folders.count(name)) return Kind::folder;
  return files.count(name) ? Kind::file : Kind::none;
}

// Works on the text alone: "a/./b/../c" becomes "a/c".
std::string MemoryWorld::placeof(const std::string& name, bool) {
  return std::filesystem::path(name).lexically_normal().string();
}

void MemoryWorld::makefolder(const std::string& name) {
  if (files.count(name)) throw IoError{"File exists"};
  // A folder already there is not recorded, so discard() leaves it.
  if (folders.insert(name).second) madefolders.push_back(name);
}

std::string MemoryWorld::whynot(const std::string& name) {
  if (folders.count(name)) return "Is a directory";
  if (uncreatable.count(name)) return "Permission denied";
  return "";
}

bool MemoryWorld::prompt(std::string& a) {
  if (!answer) return false;
  a = *answer;
  // Each answer serves one prompt; the next finds end of input unless a new one is set.
  answer.reset();
  return true;
}

}  // namespace dovrel
