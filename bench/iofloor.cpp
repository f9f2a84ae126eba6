// iofloor: the reading and writing a run of dovrel cannot do without, and nothing else.
//
//   iofloor SCORE PART...
//
// Reads the score in blocks of 1 MB, as dovrel does, and holds it in memory; then replaces each
// part file (which a run of dovrel has just written) by as many bytes of the score as it holds:
// each is opened with truncation, written in blocks of 1 MB and closed, one after the other.
// The benchmark times it beside `cat SCORE > COPY`, which copies inside the kernel, to show how
// much of dovrel's time no work on its lines could save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const char* what, const char* name) {
  std::fprintf(stderr, "iofloor: %s %s: %s\n", what, name, std::strerror(errno));
  std::exit(1);
}

void writeall(int fd, const char* data, size_t n, const char* name) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", name);
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: iofloor SCORE PART...\n");
    return 2;
  }
  // The score read in blocks and held in memory: no part file may be written before the
  // whole score has been read, so its lines have to be kept until then.
  constexpr size_t block = size_t{1} << 20;
  int in = ::open(argv[1], O_RDONLY);
  if (in < 0) fail("cannot open", argv[1]);
  struct stat st;
  if (::fstat(in, &st) != 0) fail("cannot open", argv[1]);
  std::string held;
  held.reserve(static_cast<size_t>(st.st_size));
  std::string buf(block, '\0');
  for (;;) {
    ssize_t n = ::read(in, buf.data(), block);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read", argv[1]);
    }
    if (n == 0) break;
    held.append(buf.data(), static_cast<size_t>(n));
  }
  ::close(in);
  if (held.empty()) held.push_back('\n');

  // Each part file replaced by as many bytes as it holds, taken from the score in turn.
  size_t at = 0;
  for (int k = 2; k < argc; ++k) {
    if (::stat(argv[k], &st) != 0) fail("cannot find", argv[k]);
    size_t left = static_cast<size_t>(st.st_size);
    int out = ::open(argv[k], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) fail("cannot create", argv[k]);
    while (left > 0) {
      if (at == held.size()) at = 0;
      size_t n = std::min({left, block, held.size() - at});
      writeall(out, held.data() + at, n, argv[k]);
      at += n;
      left -= n;
    }
    if (::close(out) != 0) fail("cannot close", argv[k]);
  }
  return 0;
}
