// Whether a new part file holds the bytes of the part file it would replace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

// Fills buf with n bytes unless the file ends first; the bytes read, or -1 on a failure.
ssize_t fill(int fd, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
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
  ::fcntl(old.fd, F_SETFL, ::fcntl(old.fd, F_GETFL) & ~O_NONBLOCK);
  constexpr size_t chunk = size_t{1} << 18;
  std::vector<char> x(chunk), y(chunk);
  for (;;) {
    ssize_t m = fill(old.fd, x.data(), chunk);
    ssize_t n = fill(now.fd, y.data(), chunk);
    if (m < 0 || n < 0 || m != n) return false;
    if (m == 0) return true;
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(m)) != 0) return false;
  }
}

}  // namespace dovrel
