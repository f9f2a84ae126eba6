// Whether a new part file holds the bytes of the part file it would replace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "dovrel/io.h"

namespace dovrel {

namespace {

// An open file, closed when it goes.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Reads n bytes into buf; false on a failure or when the file ends first.
bool fill(int fd, char* buf, size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

bool samebytes(const std::string& made, const std::string& existing) {
  if (made.find('\0') != std::string::npos || existing.find('\0') != std::string::npos)
    return false;
  // Not through a link, and without waiting on a FIFO that may stand there.
  Fd old(::open(existing.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (old.fd < 0) return false;
  Fd now(::open(made.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (now.fd < 0) return false;
  struct stat a, b;
  if (::fstat(old.fd, &a) != 0 || ::fstat(now.fd, &b) != 0) return false;
  if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) || a.st_size != b.st_size) return false;
  // The two files are read a piece at a time, both of the size fstat gave (a regular file
  // reads alike whether or not it was opened to wait for nothing).
  constexpr size_t chunk = size_t{1} << 16;
  size_t left = static_cast<size_t>(a.st_size);
  size_t piece = left < chunk ? left : chunk;
  auto buf = std::make_unique_for_overwrite<char[]>(2 * piece + 2);
  char* x = buf.get();
  char* y = x + piece + 1;
  while (left > 0) {
    size_t n = left < piece ? left : piece;
    if (!fill(old.fd, x, n) || !fill(now.fd, y, n) || std::memcmp(x, y, n) != 0) return false;
    left -= n;
  }
  // Neither file grew since fstat.
  char c;
  return ::read(old.fd, &c, 1) == 0 && ::read(now.fd, &c, 1) == 0;
}

}  // namespace dovrel
