// iofloor: the reading and writing a run of dovrel cannot do without, and nothing else.
//
//   iofloor SCORE PART...
//
// Maps the score, as dovrel does, and touches each of its pages; then replaces each PART by a
// new file of as many bytes of the score as it holds, the files side by side, each on a thread
// of its own, written in blocks of 1 MB. The benchmark times it beside dovrel, on files of the
// part files' sizes, to show how much of dovrel's time no work on its lines could save. The
// old file is removed and a new one written, as dovrel's part files are new files: a file
// truncated and written again in place takes the file system several times longer to remove.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

// Replaces the part file `name` by `size` bytes taken from the score, from `at` on and round.
void part(const char* name, size_t size, const char* score, size_t scoresize, size_t at) {
  constexpr size_t block = size_t{1} << 20;
  if (::unlink(name) != 0 && errno != ENOENT) fail("cannot remove", name);
  int out = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) fail("cannot create", name);
  while (size > 0) {
    if (at == scoresize) at = 0;
    size_t n = std::min({size, block, scoresize - at});
    writeall(out, score + at, n, name);
    at += n;
    size -= n;
  }
  if (::close(out) != 0) fail("cannot close", name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: iofloor SCORE PART...\n");
    return 2;
  }
  int in = ::open(argv[1], O_RDONLY);
  if (in < 0) fail("cannot open", argv[1]);
  struct stat st;
  if (::fstat(in, &st) != 0 || st.st_size == 0) fail("cannot map", argv[1]);
  size_t size = static_cast<size_t>(st.st_size);
  void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
  if (m == MAP_FAILED) fail("cannot map", argv[1]);
  const char* score = static_cast<const char*>(m);
  // Every byte looked at once, as dovrel's reading looks at each.
  size_t lines = 0;
  for (const char* p = score, *e = score + size;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)))); ++p)
    ++lines;

  std::vector<std::thread> threads;
  size_t at = 0;
  for (int k = 2; k < argc; ++k) {
    if (::stat(argv[k], &st) != 0) fail("cannot find", argv[k]);
    size_t n = static_cast<size_t>(st.st_size);
    threads.emplace_back(part, argv[k], n, score, size, at % size);
    at += n;
  }
  for (std::thread& t : threads) t.join();
  ::munmap(m, size);
  ::close(in);
  return lines == static_cast<size_t>(-1) ? 1 : 0;
}
