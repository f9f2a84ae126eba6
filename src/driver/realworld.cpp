// The real world: files on the disk, the process's standard streams.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "dovrel/io.h"

namespace dovrel {

namespace {

// Takes the text from errno, so it has to run before any other call that could change errno,
// close() included.
IoError syserror() { return IoError{std::strerror(errno)}; }

// Owns the descriptor and the mapping. Both go in the destructor, so a view handed out by whole()
// is valid only while the source lives.
class FdSource : public ByteSource {
 public:
  FdSource(int fd, size_t size) : fd_(fd), size_(size) {}
  ~FdSource() override {
    if (map_ != nullptr) ::munmap(map_, size_);
    ::close(fd_);
  }
  bool whole(std::string_view& all) override {
    if (size_ == 0) return false;
    // Mapped and its pages filled at once: the score is read in one piece and never copied.
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
    // A failed mapping is no error: map_ stays null, so nothing is unmapped later, and the file
    // offset has not moved, so read() still starts at the first byte.
    if (p == MAP_FAILED) return false;
    map_ = p;
    all = std::string_view(static_cast<const char*>(p), size_);
    return true;
  }
  size_t read(char* buf, size_t n) override {
    for (;;) {
      ssize_t r = ::read(fd_, buf, n);
      if (r >= 0) return static_cast<size_t>(r);
      if (errno != EINTR) throw syserror();
    }
  }
  size_t size() const override { return size_; }

 private:
  int fd_;
  size_t size_;
  void* map_ = nullptr;
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  ~FdSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void write(const char* data, size_t n) override {
    // A write may take fewer bytes than asked: if 4 of 10 are taken, data moves on by 4 and the
    // other 6 are tried next.
    while (n > 0) {
      ssize_t w = ::write(fd_, data, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        throw syserror();
      }
      data += w;
      n -= static_cast<size_t>(w);
    }
  }
  void close() override {
    int fd = fd_;
    // Cleared before the result is checked, so that the destructor cannot close the same number
    // again after a throw.
    fd_ = -1;
    if (::close(fd) != 0) throw syserror();
  }

 private:
  int fd_;
};

}  // namespace

RealWorld::RealWorld() = default;
RealWorld::~RealWorld() { flush(); }

bool RealWorld::exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

std::unique_ptr<ByteSource> RealWorld::openscore(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw syserror();
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw IoError{std::strerror(EISDIR)};
  }
  // Only a regular file's st_size is its length. Anything else, such as a pipe, gets 0, which
  // makes whole() return false and leaves read().
  size_t size = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  return std::make_unique<FdSource>(fd, size);
}

std::unique_ptr<ByteSink> RealWorld::createpart(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw syserror();
  return std::make_unique<FdSink>(fd);
}

bool RealWorld::samefile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Where either name cannot be looked up, as for a file not yet made, the paths are compared
  // instead: "./a" and "a" come out equal.
  std::error_code ea, eb;
  auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  if (ea || eb) return a == b;
  return pa == pb;
}

void RealWorld::out(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void RealWorld::err(std::string_view line) {
  // Lines already buffered for stdout go first, which keeps the order where both streams share a
  // terminal.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

bool RealWorld::prompt(std::string& answer) {
  std::fflush(stdout);
  answer.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') return true;
    answer += static_cast<char>(c);
  }
  // A last line without a newline still counts as an answer; false means the input ended before
  // any character.
  return any;
}

void RealWorld::flush() { std::fflush(stdout); }

}  // namespace dovrel
