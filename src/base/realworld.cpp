// The real world: files on the disk, the process's standard streams. A part file is written
// into a new file of the run's own beside it and renamed over its name only when every part
// of the run is complete, so that a run that stops (or is killed) leaves the part files as
// they were.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "dovrel/forkjoin.h"
#include "dovrel/holdsignals.h"
#include "dovrel/io.h"

namespace dovrel {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler reads the notes of new files");

int TempNotes::add(const std::string& name) {
  if (name.size() >= longest) return -1;
  std::lock_guard<std::mutex> lock(m_);
  for (int i = 0; i < slots; ++i) {
    if (used_[i].load()) continue;
    std::memcpy(names_[i], name.c_str(), name.size() + 1);
    used_[i].store(true);  // the name is whole before a handler can see the slot in use
    return i;
  }
  return -1;
}

void TempNotes::drop(int slot) {
  if (slot >= 0) used_[slot].store(false);
}

bool TempNotes::addfolder(const std::string& name) {
  if (name.size() >= longest) return false;
  std::lock_guard<std::mutex> lock(m_);
  int n = nfolders_.load();
  size_t from = n == 0 ? 0 : static_cast<size_t>(ends_[n - 1]);
  if (n > 0 && (name.size() <= from || name.compare(0, from, folder_, from) != 0 ||
                name[from] != '/'))
    return false;
  std::memcpy(folder_ + from, name.c_str() + from, name.size() - from + 1);
  ends_[n] = static_cast<int>(name.size());
  nfolders_.store(n + 1);  // the name is whole before a handler can see it
  return true;
}

void TempNotes::droplastfolder() {
  std::lock_guard<std::mutex> lock(m_);
  if (int n = nfolders_.load(); n > 0) nfolders_.store(n - 1);
}

void TempNotes::dropfolders() { nfolders_.store(0); }

bool TempNotes::removeall(int sig, bool fault) {
  int idle = 0;
  if (!state_.compare_exchange_strong(idle, 1) && idle == 2) {
    deferred_.store(sig);
    return false;
  }
  // A file being made on another thread is noted, or removed by its maker, before long.
  while (!fault && making_.load() != 0) {
  }
  // Only unlink() here: it is safe in a signal handler.
  for (int i = 0; i < slots; ++i)
    if (used_[i].load()) ::unlink(names_[i]);
  // Only rmdir() here too: it takes away a folder only while it is empty. The names are cut
  // short in place, the deepest folder first: the process ends after this.
  for (int i = nfolders_.load() - 1; i >= 0; --i) {
    folder_[ends_[i]] = '\0';
    ::rmdir(folder_);
  }
  return true;
}

bool TempNotes::begin() {
  int idle = 0;
  return state_.compare_exchange_strong(idle, 2);
}

void TempNotes::end() {
  state_.store(0);
  int sig = deferred_.exchange(0);
  if (sig != 0) ::raise(sig);
}

namespace {

IoError syserror() { return IoError{std::strerror(errno)}; }

// Around making a new file or folder and noting it for a signal (see TempNotes).
struct Making {
  TempNotes* n;
  explicit Making(TempNotes* notes) : n(notes) {
    if (n) n->startmaking();
  }
  ~Making() {
    if (n) n->donemaking();
  }
};

bool hasnul(const std::string& name) { return name.find('\0') != std::string::npos; }

// Why a name is no score to read.
std::string notplain(mode_t m) {
  if (S_ISDIR(m)) return std::strerror(EISDIR);
  if (S_ISFIFO(m)) return "Is a FIFO, not a plain file";
  if (S_ISSOCK(m)) return "Is a socket, not a plain file";
  return "Is a device, not a plain file";
}

// Whether two looks at the score show the same file, unchanged: the same file (device and
// inode), of the same size, neither written (modification time) nor changed in any other way
// (change time) in between.
bool samescore(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The score, read whole into memory of its own when it is opened, so that the run makes its
// parts from one version of it whatever another program does to the file meanwhile. The open
// file holds an exclusive lock on the score, which the world holds on (see locks_) until the
// run's part files are in place: a second run of the same score waits until the first is
// done.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ~FdSource() override { ::close(fd_); }
  // Takes the lock and reads the file. Throws IoError (changed, when the file was not the
  // same from the start of the reading to its end).
  void load() {
    // The lock waits for another run of the score; a file system that cannot lock lets the
    // run go on without it.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat before, after;
    if (::fstat(fd_, &before) != 0) throw syserror();
    size_t size = static_cast<size_t>(before.st_size);
    if (size >= sidebyside) {
      readsidebyside(size);
    } else {
      // A file that says it is empty may still have bytes to read (a file of the system's).
      size_t cap = size == 0 ? size_t{1} << 16 : size + 1;
      buf_ = std::make_unique_for_overwrite<char[]>(cap);
      for (;;) {
        if (len_ == cap) {
          auto more = std::make_unique_for_overwrite<char[]>(cap * 2);
          std::memcpy(more.get(), buf_.get(), len_);
          buf_ = std::move(more);
          cap *= 2;
        }
        ssize_t r = ::read(fd_, buf_.get() + len_, cap - len_);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw syserror();
        if (r == 0) break;
        len_ += static_cast<size_t>(r);
      }
    }
    if (::fstat(fd_, &after) != 0) throw syserror();
    bool cutshort = before.st_size > 0 && len_ != static_cast<size_t>(before.st_size);
    if (cutshort || !samescore(before, after)) {
      IoError e{"the file changed while it was read"};
      e.changed = true;
      throw e;
    }
  }
  bool whole(std::string_view& all) override {
    if (len_ == 0) return false;
    all = std::string_view(buf_.get(), len_);
    return true;
  }
  size_t read(char* into, size_t n) override {
    n = std::min(n, len_ - at_);
    std::memcpy(into, buf_.get() + at_, n);
    at_ += n;
    return n;
  }
  size_t size() const override { return len_; }
  int fd() const { return fd_; }

 private:
  // A large score is read in pieces in parallel, forked and joined, where the run may use
  // more than one processor: the memory that receives it is filled page by page, which one
  // thread alone does at a fraction of the speed at which the system can hand over the bytes.
  static constexpr size_t sidebyside = size_t{4} << 20;
  static constexpr size_t mostpieces = 8;

  // Reads the piece [from, to) of the file into its place; 0 or errno. A piece cut short (the
  // file ended before it) leaves its length short.
  int readpiece(size_t from, size_t to, size_t& got) {
    got = 0;
    while (from + got < to) {
      ssize_t r = ::pread(fd_, buf_.get() + from + got, to - from - got,
                          static_cast<off_t>(from + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return errno;
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    return 0;
  }

  void readsidebyside(size_t size) {
    buf_ = std::make_unique_for_overwrite<char[]>(size + 1);
    size_t n = std::min(static_cast<size_t>(runthreads(0)), mostpieces);
    size_t piece = (size + n - 1) / n;
    std::vector<int> why(n, 0);
    std::vector<size_t> got(n, 0);
    forkjoin(n, [&](size_t i) {
      why[i] = readpiece(std::min(size, i * piece), std::min(size, (i + 1) * piece), got[i]);
    });
    for (size_t i = 0; i < n; ++i) {
      if (why[i] != 0) {
        errno = why[i];
        throw syserror();
      }
      size_t want = i * piece >= size ? 0 : std::min(size, (i + 1) * piece) - i * piece;
      if (got[i] != want) return;  // cut short: len_ stays short of the size
    }
    len_ = size;
    // Bytes beyond the size: the file grew while it was read.
    char more;
    ssize_t r;
    while ((r = ::pread(fd_, &more, 1, static_cast<off_t>(size))) < 0 && errno == EINTR) {
    }
    if (r > 0) len_ = size + 1;
  }

  int fd_;
  std::unique_ptr<char[]> buf_;
  size_t len_ = 0;  // the bytes read
  size_t at_ = 0;   // the bytes read() gave
};

// A part file that stands at a part's name, read from its start, a piece at a time.
class PartSource : public ByteSource {
 public:
  explicit PartSource(int fd) : fd_(fd) {}
  ~PartSource() override { ::close(fd_); }
  size_t read(char* buf, size_t n) override {
    for (;;) {
      ssize_t r = ::read(fd_, buf, n);
      if (r >= 0) return static_cast<size_t>(r);
      if (errno != EINTR) throw syserror();
    }
  }

 private:
  int fd_;
};

// Removes these files, each with its size as far as it is known. Every name goes at once, so
// that a run killed meanwhile leaves none of them. Dropping the pages of a file that the system
// still holds in memory takes time in proportion to them (a replaced part file of many
// megabytes takes milliseconds): a large file is held open while its name goes, and let go of
// after, in parallel; every file is gone when this returns.
void removefiles(const std::vector<std::pair<const char*, off_t>>& files,
                 std::vector<int>& held) {
  constexpr off_t large = 1 << 20;
  held.clear();
  for (const auto& [path, size] : files) {
    int fd = size >= large && held.size() < held.capacity()
                 ? ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                 : -1;
    ::unlink(path);
    if (fd >= 0) held.push_back(fd);
  }
  // The large files are let go of in parallel, forked and joined.
  size_t n = std::min(held.size(), static_cast<size_t>(runthreads(0)));
  forkjoin(n, [&held, n](size_t first) {
    for (size_t k = first; k < held.size(); k += n) ::close(held[k]);
  });
}

}  // namespace

struct RealWorld::Temp {
  std::string name;  // the part file's name
  // A name for the new file beside the part file: the file itself while it is a named one,
  // or, for an unnamed one, the name it takes while it changes places with the file at the
  // part's name.
  std::string path;
  int fd = -1;           // an unnamed new file stays open until it is put in place
  bool unnamed = false;  // made without a name (O_TMPFILE)
  bool named = false;    // path names a file of the run's: the new file, or the one it replaced
  int slot = -1;         // the note of a named new file for a signal
  std::atomic<bool> closed{false};
  dev_t dev = 0;  // the new file, to know it again under the part's name
  ino_t ino = 0;
  off_t replaced = 0;  // the size of the plain file it changed places with
  ~Temp() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

class FdSink : public ByteSink {
 public:
  FdSink(std::shared_ptr<RealWorld::Temp> t, bool pause) : temp_(std::move(t)), pause_(pause) {}
  void write(const char* data, size_t n) override {
    while (n > 0) {
      ssize_t w = ::write(temp_->fd, data, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        throw syserror();
      }
      data += w;
      n -= static_cast<size_t>(w);
    }
    if (pause_) {
      pause_ = false;
      ::raise(SIGSTOP);
    }
  }
  void close() override {
    // An unnamed file stays open: it gets its name from the open file when it is put in place.
    if (!temp_->unnamed) {
      int fd = temp_->fd;
      temp_->fd = -1;
      if (::close(fd) != 0) throw syserror();
    }
    temp_->closed.store(true);
  }

 private:
  std::shared_ptr<RealWorld::Temp> temp_;
  bool pause_;
};

// Gives an unnamed new file the name `to` (in its folder); false with errno when it cannot.
bool linkunnamed(int fd, const char* to) {
  if (::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
  // Without the privilege of linking an open file by itself: through its name in /proc.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0;
}

// Gives an unnamed new file a name of the run's own beside its part file: path, its last six
// characters made up until the name is free.
bool linkaside(int fd, std::string& path) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 2654435761u ^
                            reinterpret_cast<std::uintptr_t>(&path) ^
                            static_cast<unsigned long long>(std::time(nullptr));
  for (int tries = 0; tries < 100; ++tries) {
    for (size_t i = path.size() - 6; i < path.size(); ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      path[i] = letters[(seed >> 33) % (sizeof letters - 1)];
    }
    if (linkunnamed(fd, path.c_str())) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

RealWorld::RealWorld(TempNotes* notes)
    : notes_(notes), outbuf_(std::make_unique_for_overwrite<char[]>(outsize)) {
  // The umask can only be read by setting it: read once, before any thread of the run.
  mode_t u = ::umask(022);
  ::umask(u);
  mode_ = 0666 & ~static_cast<unsigned>(u);
  // On a terminal each console line shows as soon as it is said.
  bylines_ = ::isatty(1) == 1;
}

RealWorld::~RealWorld() {
  discard();
  flush();
}

bool RealWorld::exists(const std::string& name) {
  struct stat st;
  return !hasnul(name) && ::stat(name.c_str(), &st) == 0;
}

std::unique_ptr<ByteSource> RealWorld::openscore(const std::string& name) {
  if (hasnul(name)) throw IoError{std::strerror(ENOENT)};
  // A folder, FIFO, device or socket is refused before it is opened: opening a FIFO waits
  // for a writer, and a device may never end.
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) throw syserror();
  if (!S_ISREG(st.st_mode)) throw IoError{notplain(st.st_mode)};
  // Should the name have changed meanwhile, opening does not wait, and what was opened is
  // looked at again.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw syserror();
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::string why = notplain(st.st_mode);
    ::close(fd);
    throw IoError{why};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::unique_ptr<FdSource> src;
  try {
    src = std::make_unique<FdSource>(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // A lock held for an earlier job of the process is over: its job has ended.
  unlock();
  src->load();
  // The lock is held by a second open file of the score until the part files are in place
  // or thrown away, whenever the job lets go of the score itself.
  {
    std::lock_guard<std::mutex> lock(m_);
    locks_.reserve(locks_.size() + 1);
    int held = ::fcntl(src->fd(), F_DUPFD_CLOEXEC, 3);
    if (held >= 0) locks_.push_back(held);
  }
  return src;
}

std::unique_ptr<ByteSink> RealWorld::createpart(const std::string& name) {
  if (hasnul(name)) throw IoError{std::strerror(EINVAL)};
  // The new file lies in the part file's folder, so that it replaces the part file at once
  // when it is put in place. It is made without a name where the file system can, so that
  // nothing of it is left should the run be killed; else under a name of its own: "." and the
  // part file's name (cut short, should it be long), then six random characters. Made
  // exclusively, it is the run's own.
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string last = name.substr(folder.size(), 200);
  auto t = std::make_shared<Temp>();
  t->name = name;
  t->path = folder + "." + last + ".XXXXXX";
  const std::string where = folder.empty() ? "." : folder;
  // The part keeps the mode of the plain file it replaces.
  struct stat st;
  unsigned mode =
      ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 0777 : mode_;
  {
    // Room for the record of the file before it is made: once made, it is always recorded.
    std::lock_guard<std::mutex> lock(m_);
    temps_.reserve(temps_.size() + 1);
  }
  {
    HoldSignals hold;
    // A signal handled on another thread waits while the file is made and noted; one that
    // came before this file was noted has removed the others, and this file goes too.
    Making making(notes_);
    const IoError stopped{"the run is being stopped by a signal"};
    if (notes_ && notes_->stopping()) throw stopped;
    t->fd = ::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (t->fd >= 0) {
      t->unnamed = true;
    } else if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL) {
      // A file system (or a system) without unnamed files.
      t->fd = ::mkostemp(t->path.data(), O_CLOEXEC);
      if (t->fd < 0) throw syserror();
      t->named = true;
      if (notes_) {
        t->slot = notes_->add(t->path);
        if (notes_->stopping()) {
          ::unlink(t->path.c_str());
          notes_->drop(t->slot);
          throw stopped;
        }
      }
    } else {
      throw syserror();
    }
  }
  auto forget = [&] {
    if (t->named) ::unlink(t->path.c_str());
    if (notes_) notes_->drop(t->slot);
  };
  if (::fchmod(t->fd, static_cast<mode_t>(mode)) != 0 || ::fstat(t->fd, &st) != 0) {
    IoError e = syserror();
    forget();
    throw e;
  }
  t->dev = st.st_dev;
  t->ino = st.st_ino;
  bool pausehere;
  {
    std::lock_guard<std::mutex> lock(m_);
    temps_.push_back(t);
    pausehere = pause == Pause::writing && temps_.size() == 2;
  }
  return std::make_unique<FdSink>(std::move(t), pausehere);
}

namespace {

// Whether the name leads (links not followed) to the file of the run's new part.
bool holds(const char* name, const RealWorld::Temp& t) {
  struct stat st;
  return ::lstat(name, &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino;
}

enum How { exchanged, added, replaced };

// Puts one new part file in place under its name, whatever comes to that name or goes from it
// meanwhile (a run of another score that writes a part of the same name): a name found taken
// is exchanged, a name found free is taken only while it is free. 0, or why it could not
// (errno).
int putinplace(RealWorld::Temp& t, How& how) {
  const char* to = t.name.c_str();
  for (int tries = 0; tries < 1000; ++tries) {
    struct stat st {};
    if (::lstat(to, &st) != 0) {
      if (errno != ENOENT) return errno;
      // Nothing stands under the name: it is taken, unless something came there meanwhile.
      if (t.unnamed && !t.named) {
        if (linkunnamed(t.fd, to)) {
          how = added;
          return 0;
        }
      } else if (::renameat2(AT_FDCWD, t.path.c_str(), AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        how = added;
        t.named = false;
        return 0;
      } else if (errno == EINVAL || errno == ENOSYS) {
        // A system that cannot refuse to replace: the name is simply taken.
        if (::rename(t.path.c_str(), to) != 0) return errno;
        how = replaced;
        t.named = false;
        return 0;
      }
      if (errno == EEXIST) continue;
      return errno;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;  // a folder came there since the names were checked
    // A file stands under the name: the new file, under a name of its own, changes places
    // with it, and the file replaced waits under that name until every part is in place.
    if (t.unnamed && !t.named) {
      if (!linkaside(t.fd, t.path)) return errno;
      t.named = true;
    }
    if (::renameat2(AT_FDCWD, t.path.c_str(), AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
      how = exchanged;
      t.replaced = S_ISREG(st.st_mode) ? st.st_size : 0;
      return 0;
    }
    if (errno == ENOENT) continue;  // the file went meanwhile
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // Where the system cannot exchange two names, the part file simply replaces the old one,
    // which then cannot be brought back.
    if (::rename(t.path.c_str(), to) != 0) return errno;
    how = replaced;
    t.named = false;
    return 0;
  }
  return EEXIST;
}

}  // namespace

void RealWorld::commit(const std::vector<std::string>& names) {
  if (pause == Pause::renaming) ::raise(SIGSTOP);
  std::lock_guard<std::mutex> lock(m_);
  // Each name's part file: the one created last under that name.
  std::vector<Temp*> order;
  for (const std::string& n : names) {
    Temp* found = nullptr;
    for (auto& t : temps_)
      if (t->name == n) found = t.get();
    if (found == nullptr || !found->closed.load())
      throw IoError{"the part file was not written completely", n};
    order.push_back(found);
  }
  // Everything the placing needs is at hand before it begins, so that it cannot run out of
  // memory half way.
  std::vector<How> how(order.size());
  std::vector<std::pair<const char*, off_t>> left;
  left.reserve(temps_.size());
  std::vector<int> held;
  held.reserve(temps_.size());
  // A signal that comes now waits until every part file is in place.
  if (notes_ && !notes_->begin())
    throw IoError{"the run is being stopped", names.empty() ? std::string() : names.front()};
  if (pause == Pause::placing) ::raise(SIGSTOP);
  // Each part file changes places with the file it replaces, which waits under the new file's
  // name until every part is in place: should one part fail, those before it change back and
  // every part file is as it was. A run takes back only what it put in place itself: a name
  // that holds another's file by then is left as it is.
  size_t placed = 0;
  int failed = 0;
  for (; placed < order.size(); ++placed)
    if ((failed = putinplace(*order[placed], how[placed])) != 0) break;
  if (failed != 0) {
    for (size_t j = placed; j-- > 0;) {
      Temp* t = order[j];
      const char* to = t->name.c_str();
      if (!holds(to, *t)) continue;
      if (how[j] == exchanged) {
        ::renameat2(AT_FDCWD, t->path.c_str(), AT_FDCWD, to, RENAME_EXCHANGE);
      } else if (how[j] == added) {
        ::unlink(to);
      }
    }
  }
  // What is left under the new files' names goes: the files replaced, or, when a part failed,
  // the new part files; and the part files created under other names.
  for (auto& t : temps_)
    if (t->named) left.push_back({t->path.c_str(), failed == 0 ? t->replaced : 0});
  removefiles(left, held);
  for (auto& t : temps_)
    if (notes_) notes_->drop(t->slot);
  // The folders made for the part files hold them now: they are the run's no longer.
  if (failed == 0) {
    folders_.clear();
    if (notes_) notes_->dropfolders();
  }
  if (notes_) notes_->end();
  std::string name = failed == 0 ? std::string() : order[placed]->name;
  temps_.clear();
  for (int fd : locks_) ::close(fd);
  locks_.clear();
  if (failed != 0) throw IoError{std::strerror(failed), name};
}

void RealWorld::discard() {
  std::lock_guard<std::mutex> lock(m_);
  for (auto& t : temps_) {
    if (t->named) ::unlink(t->path.c_str());
    if (notes_) notes_->drop(t->slot);
  }
  temps_.clear();
  // The folders the run made go too, the deepest first, where they are still empty.
  for (auto f = folders_.rbegin(); f != folders_.rend(); ++f) ::rmdir(f->c_str());
  folders_.clear();
  if (notes_) notes_->dropfolders();
  for (int fd : locks_) ::close(fd);
  locks_.clear();
}

void RealWorld::unlock() {
  std::lock_guard<std::mutex> lock(m_);
  for (int fd : locks_) ::close(fd);
  locks_.clear();
}

Kind RealWorld::kind(const std::string& name) {
  struct stat st;
  if (hasnul(name) || ::lstat(name.c_str(), &st) != 0) return Kind::none;
  if (S_ISLNK(st.st_mode)) return Kind::link;
  if (S_ISREG(st.st_mode)) return Kind::file;
  if (S_ISDIR(st.st_mode)) return Kind::folder;
  if (S_ISFIFO(st.st_mode)) return Kind::fifo;
  if (S_ISSOCK(st.st_mode)) return Kind::socket;
  return Kind::device;
}

std::string RealWorld::placeof(const std::string& name, bool follow) {
  namespace fs = std::filesystem;
  auto resolved = [](const std::string& n, std::string& into) {
    char buf[PATH_MAX];
    if (::realpath(n.c_str(), buf) == nullptr) return false;
    into = buf;
    return true;
  };
  std::string r;
  if (follow && !hasnul(name) && resolved(name, r)) return r;
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "." : name.substr(0, slash == 0 ? 1 : slash);
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (!hasnul(folder) && resolved(folder, r)) return r == "/" ? "/" + last : r + "/" + last;
  std::error_code e;
  fs::path p = fs::absolute(name, e);
  return e ? name : p.lexically_normal().string();
}

int RealWorld::newfolder(const std::string& path) {
  // As with a new file: a signal handled on another thread waits while the folder is made and
  // noted; one that came before it was noted has removed the others, and this one goes too.
  HoldSignals hold;
  Making making(notes_);
  const IoError stopped{"the run is being stopped by a signal"};
  if (notes_ && notes_->stopping()) throw stopped;
  std::string made = path;
  {
    // Room for the note first: once the folder is made, noting it cannot fail.
    std::lock_guard<std::mutex> lock(m_);
    folders_.reserve(folders_.size() + 1);
  }
  if (::mkdir(path.c_str(), 0777) != 0) return errno;
  bool noted = notes_ && notes_->addfolder(path);
  if (notes_ && notes_->stopping()) {
    ::rmdir(path.c_str());
    if (noted) notes_->droplastfolder();
    throw stopped;
  }
  std::lock_guard<std::mutex> lock(m_);
  folders_.push_back(std::move(made));
  return 0;
}

void RealWorld::makefolder(const std::string& name) {
  // Each missing folder of the path is made in turn, and noted: a run that does not put its
  // part files in place takes away those it made (see discard).
  std::filesystem::path at;
  for (const auto& part : std::filesystem::path(name)) {
    at /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    int e = newfolder(at.string());
    if (e != 0 && e != EEXIST) throw IoError{std::strerror(e)};
  }
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) throw IoError{std::strerror(errno)};
  if (!S_ISDIR(st.st_mode)) throw IoError{std::strerror(ENOTDIR)};
}

std::string RealWorld::whynot(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  // The part's folder must be there and let a file be made in it.
  std::string at = std::filesystem::path(name).parent_path().string();
  if (at.empty()) at = ".";
  if (::stat(at.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (::access(at.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
}

std::string RealWorld::whykept(const std::string& name) {
  // A link at the name is replaced as a link, never written through: only a file counts.
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0) return "";
  return errno == EACCES || errno == EROFS ? std::strerror(errno) : "";
}

std::string RealWorld::whynotfolder(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : std::strerror(ENOTDIR);
  // The nearest folder above that exists must let the folders missing below it be made.
  std::filesystem::path p = std::filesystem::path(name).parent_path();
  for (;;) {
    std::string at = p.empty() ? "." : p.string();
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
      if (::access(at.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
      return "";
    }
    if (errno != ENOENT) return std::strerror(errno);
    if (p.empty() || p == p.root_path()) return std::strerror(ENOENT);
    p = p.parent_path();
  }
}

void RealWorld::out(std::string_view line) {
  if (outlen_ + line.size() + 1 > outsize) {
    flush();
    if (line.size() + 1 > outsize) {
      writeout(line.data(), line.size());
      writeout("\n", 1);
      return;
    }
  }
  std::memcpy(outbuf_.get() + outlen_, line.data(), line.size());
  outlen_ += line.size();
  outbuf_[outlen_++] = '\n';
  if (bylines_) flush();
}

void RealWorld::writeout(const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(1, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      lost_ = true;  // what is left of these bytes is lost; later lines are tried again
      return;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

void RealWorld::err(std::string_view line) {
  flush();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

bool RealWorld::prompt(std::string& answer) {
  flush();
  answer.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') return true;
    answer += static_cast<char>(c);
    // A longer answer is refused: nothing more of it is read.
    if (answer.size() > longestanswer) return true;
  }
  return any;
}

void RealWorld::flush() {
  size_t n = outlen_;
  outlen_ = 0;
  writeout(outbuf_.get(), n);
}

}  // namespace dovrel

namespace dovrel {

std::unique_ptr<ByteSource> RealWorld::openpart(const std::string& name) {
  if (hasnul(name)) return nullptr;
  // Not through a link, and without waiting on a FIFO that may stand there; no lock, and
  // nothing read ahead: the file is read as the part is compared with it.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ELOOP) return nullptr;
    throw syserror();
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PartSource>(fd);
}

}  // namespace dovrel
