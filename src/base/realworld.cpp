// The real world: files on the disk, the process's standard streams. A part file is written
// into a new file of the run's own beside it and renamed over its name only when every part
// of the run is complete, so that a run that stops (or is killed) leaves the part files as
// they were.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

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
  if (n == folderslots) return false;
  std::memcpy(folders_[n], name.c_str(), name.size() + 1);
  nfolders_.store(n + 1);  // the name is whole before a handler can see it
  return true;
}

void TempNotes::droplastfolder() {
  std::lock_guard<std::mutex> lock(m_);
  if (int n = nfolders_.load(); n > 0) nfolders_.store(n - 1);
}

void TempNotes::dropfolders() { nfolders_.store(0); }

bool TempNotes::removeall(int sig) {
  int idle = 0;
  if (!state_.compare_exchange_strong(idle, 1) && idle == 2) {
    deferred_.store(sig);
    return false;
  }
  // A file being made on another thread is noted, or removed by its maker, before long.
  while (making_.load() != 0) {
  }
  // Only unlink() here: it is safe in a signal handler.
  for (int i = 0; i < slots; ++i)
    if (used_[i].load()) ::unlink(names_[i]);
  // Only rmdir() here too: it takes away a folder only while it is empty.
  for (int i = nfolders_.load() - 1; i >= 0; --i) ::rmdir(folders_[i]);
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

class FdSource : public ByteSource {
 public:
  FdSource(int fd, size_t size) : fd_(fd), size_(size) {}
  ~FdSource() override {
    if (map_ != nullptr) ::munmap(map_, size_);
    ::close(fd_);
  }
  bool whole(std::string_view& all) override {
    if (size_ == 0) return false;
    // Mapped, so that the score is read in one piece and never copied. A small score has its
    // pages filled at once. A large one's are filled as its lines are found, by the threads
    // that find them: filling them all at once would hold the memory map meanwhile, and the
    // run's threads wait for it to start (and the run for them).
    constexpr size_t large = size_t{4} << 20;
    int flags = size_ >= large ? MAP_PRIVATE : MAP_PRIVATE | MAP_POPULATE;
    void* p = ::mmap(nullptr, size_, PROT_READ, flags, fd_, 0);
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

// Removes these files, each with its size as far as it is known. Removing a file whose pages
// the system still holds in memory takes time in proportion to them (a replaced part file of
// many megabytes takes milliseconds), so that the large ones are removed side by side, each on
// a thread of its own; every file is gone when this returns.
void removefiles(const std::vector<std::pair<const char*, off_t>>& files) {
  constexpr off_t large = 1 << 20;
  size_t many = 0;
  for (const auto& f : files) many += f.second >= large;
  std::vector<std::jthread> threads;
  if (many > 1) {
    HoldSignals hold;  // the threads start with the run's signals held back
    for (const auto& [path, size] : files) {
      if (size < large) continue;
      try {
        threads.emplace_back([p = path] { ::unlink(p); });
      } catch (const std::system_error&) {
        ::unlink(path);  // no thread to spare: the file is removed here
      }
    }
  }
  for (const auto& [path, size] : files)
    if (many <= 1 || size < large) ::unlink(path);
}

}  // namespace

struct RealWorld::Temp {
  std::string name;  // the part file's name
  std::string path;  // the new file's name, beside it
  int slot = -1;     // its note for a signal
  std::atomic<bool> closed{false};
  bool gone = false;   // the new file's name no longer names a file: it was renamed
  off_t replaced = 0;  // the size of the plain file it changed places with
};

namespace {

class FdSink : public ByteSink {
 public:
  FdSink(int fd, std::shared_ptr<RealWorld::Temp> t, bool pause)
      : fd_(fd), temp_(std::move(t)), pause_(pause) {}
  ~FdSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void write(const char* data, size_t n) override {
    while (n > 0) {
      ssize_t w = ::write(fd_, data, n);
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
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw syserror();
    temp_->closed.store(true);
  }

 private:
  int fd_;
  std::shared_ptr<RealWorld::Temp> temp_;
  bool pause_;
};

}  // namespace

RealWorld::RealWorld(TempNotes* notes) : notes_(notes) {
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
  return std::make_unique<FdSource>(fd, static_cast<size_t>(st.st_size));
}

std::unique_ptr<ByteSink> RealWorld::createpart(const std::string& name) {
  if (hasnul(name)) throw IoError{std::strerror(EINVAL)};
  // The new file lies in the part file's folder, so that renaming it replaces the part file
  // at once: "." and the part file's name (cut short, should it be long), then six random
  // characters. Made exclusively, it is the run's own.
  size_t slash = name.rfind('/');
  std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string last = name.substr(folder.size(), 200);
  auto t = std::make_shared<Temp>();
  t->name = name;
  t->path = folder + "." + last + ".XXXXXX";
  int fd;
  {
    HoldSignals hold;
    // A signal handled on another thread waits while the file is made and noted; one that
    // came before this file was noted has removed the others, and this file goes too.
    Making making(notes_);
    const IoError stopped{"the run is being stopped by a signal"};
    if (notes_ && notes_->stopping()) throw stopped;
    fd = ::mkostemp(t->path.data(), O_CLOEXEC);
    if (fd < 0) throw syserror();
    if (notes_) {
      t->slot = notes_->add(t->path);
      if (notes_->stopping()) {
        ::close(fd);
        ::unlink(t->path.c_str());
        notes_->drop(t->slot);
        throw stopped;
      }
    }
  }
  // The part keeps the mode of the plain file it replaces.
  struct stat st;
  unsigned mode =
      ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 0777 : mode_;
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    IoError e = syserror();
    ::close(fd);
    ::unlink(t->path.c_str());
    if (notes_) notes_->drop(t->slot);
    throw e;
  }
  bool pausehere;
  {
    std::lock_guard<std::mutex> lock(m_);
    temps_.push_back(t);
    pausehere = pause == Pause::writing && temps_.size() == 2;
  }
  return std::make_unique<FdSink>(fd, std::move(t), pausehere);
}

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
  // A signal that comes now waits until every part file is in place.
  if (notes_ && !notes_->begin())
    throw IoError{"the run is being stopped", names.empty() ? std::string() : names.front()};
  if (pause == Pause::placing) ::raise(SIGSTOP);
  // Each part file changes places with the file it replaces, which waits under the new file's
  // name until every part is in place: should one part fail, those before it change back and
  // every part file is as it was. (Where the system cannot exchange two names, a part file
  // simply replaces the old one, which then cannot be brought back.)
  enum How { exchanged, added, replaced };
  std::vector<How> how;
  IoError failed;
  for (Temp* t : order) {
    const char* from = t->path.c_str();
    const char* to = t->name.c_str();
    struct stat st {};
    int e = 0;
    if (::lstat(to, &st) == 0 && S_ISDIR(st.st_mode)) {
      e = EISDIR;  // a folder came there since the names were checked
    } else if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
      how.push_back(exchanged);
      t->replaced = S_ISREG(st.st_mode) ? st.st_size : 0;
      continue;
    } else if ((e = errno) == ENOENT &&
               ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
      how.push_back(added);  // nothing stood under the name
      t->gone = true;
      continue;
    } else if (e == ENOENT) {
      e = errno;
    }
    if (e == EINVAL || e == ENOSYS) {
      if (::rename(from, to) == 0) {
        how.push_back(replaced);
        t->gone = true;
        continue;
      }
      e = errno;
    }
    failed = IoError{std::strerror(e), t->name};
    break;
  }
  if (!failed.name.empty()) {
    for (size_t j = how.size(); j-- > 0;) {
      Temp* t = order[j];
      if (how[j] == exchanged)
        ::renameat2(AT_FDCWD, t->path.c_str(), AT_FDCWD, t->name.c_str(), RENAME_EXCHANGE);
      else if (how[j] == added && ::rename(t->name.c_str(), t->path.c_str()) == 0)
        t->gone = false;
    }
  }
  // What is left under the new files' names goes: the files replaced, or, when a part failed,
  // the new part files; and the part files created under other names.
  std::vector<std::pair<const char*, off_t>> left;
  for (auto& t : temps_)
    if (!t->gone) left.push_back({t->path.c_str(), failed.name.empty() ? t->replaced : 0});
  removefiles(left);
  for (auto& t : temps_)
    if (notes_) notes_->drop(t->slot);
  temps_.clear();
  // The folders made for the part files hold them now: they are the run's no longer.
  if (failed.name.empty()) {
    folders_.clear();
    if (notes_) notes_->dropfolders();
  }
  if (notes_) notes_->end();
  if (!failed.name.empty()) throw failed;
}

void RealWorld::discard() {
  std::lock_guard<std::mutex> lock(m_);
  for (auto& t : temps_) {
    ::unlink(t->path.c_str());
    if (notes_) notes_->drop(t->slot);
  }
  temps_.clear();
  // The folders the run made go too, the deepest first, where they are still empty.
  for (auto f = folders_.rbegin(); f != folders_.rend(); ++f) ::rmdir(f->c_str());
  folders_.clear();
  if (notes_) notes_->dropfolders();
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
  if (outlen_ + line.size() + 1 > sizeof outbuf_) {
    flush();
    if (line.size() + 1 > sizeof outbuf_) {
      writeout(line.data(), line.size());
      writeout("\n", 1);
      return;
    }
  }
  std::memcpy(outbuf_ + outlen_, line.data(), line.size());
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
  writeout(outbuf_, n);
}

}  // namespace dovrel

namespace dovrel {

bool RealWorld::unchanged(const std::string& name) {
  std::shared_ptr<Temp> found;
  {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& t : temps_)
      if (t->name == name) found = t;  // the one created last under the name
  }
  return found != nullptr && found->closed.load() && samebytes(found->path, found->name);
}

}  // namespace dovrel
