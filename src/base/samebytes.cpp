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

// An open file of our own, closed when it goes.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Reads n bytes at `at` into buf; false on a failure or when the file ends first.
bool fill(int fd, char* buf, size_t n, off_t at) {
  while (n > 0) {
    ssize_t r = ::pread(fd, buf, n, at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    at += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Whether two open plain files hold the same bytes: compared a piece at a time, both of the
// size fstat gives, and neither longer.
bool samefiles(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  constexpr size_t chunk = size_t{1} << 16;
  size_t size = static_cast<size_t>(sa.st_size);
  size_t piece = size < chunk ? size : chunk;
  auto buf = std::make_unique_for_overwrite<char[]>(2 * piece + 2);
  char* x = buf.get();
  char* y = x + piece + 1;
  for (size_t at = 0; at < size;) {
    size_t n = size - at < piece ? size - at : piece;
    off_t off = static_cast<off_t>(at);
    if (!fill(a, x, n, off) || !fill(b, y, n, off) || std::memcmp(x, y, n) != 0) return false;
    at += n;
  }
  char c;
  return ::pread(a, &c, 1, sa.st_size) == 0 && ::pread(b, &c, 1, sa.st_size) == 0;
}

}  // namespace

bool samebytes(int madefd, const std::string& made, const std::string& existing) {
  if (made.find('\0') != std::string::npos || existing.find('\0') != std::string::npos)
    return false;
  // Not through a link, and without waiting on a FIFO that may stand there.
  Fd old(::open(existing.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (old.fd < 0) return false;
  // The new file by its open file where it has one (one without a name), else by its name.
  if (madefd >= 0) return samefiles(old.fd, madefd);
  Fd now(::open(made.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  return now.fd >= 0 && samefiles(old.fd, now.fd);
}

}  // namespace dovrel
