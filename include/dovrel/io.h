// The outside world of one run: the score file, the part files and the console. A real
// implementation works on the disk and the process's streams; an in-memory one, which serves
// the tests and the fuzzer, is part of the test support (tests/support/memoryworld.h), not of
// the program. The scratch stores are in memory in both (see scratch.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrel {

// A failure of the platform's file layer, with the system's reason ("Is a directory"), and
// the part file it concerns when a whole set of part files was being put in place.
struct IoError {
  IoError() = default;
  explicit IoError(std::string why, std::string file = {})
      : reason(std::move(why)), name(std::move(file)) {}
  std::string reason;
  std::string name;
  // The score changed (or was cut short) while it was read: the run has no one version of it.
  bool changed = false;
};

// Bytes of the score file, read from its start.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to n bytes; 0 at the end of the file. Throws IoError.
  virtual size_t read(char* buf, size_t n) = 0;
  // The size of the file when it was opened, as far as it is known (0 when it is not).
  virtual size_t size() const { return 0; }
  // The whole file at once, where the source holds it so (read into memory it owns when it
  // was opened): its bytes stay as long as the source. False when it cannot, and read() gives
  // the bytes.
  virtual bool whole(std::string_view&) { return false; }
};

// A part file being written.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Throws IoError.
  virtual void write(const char* data, size_t n) = 0;
  // Throws IoError; a failed write that only shows when the file is closed shows here.
  virtual void close() = 0;
};

// What stands at a name: nothing, a plain file, a link (not followed), a folder, or one of
// the things that are no files to write a part into.
enum class Kind { none, file, link, folder, fifo, device, socket };

// A console line that tells how the run goes, which a quiet run leaves out: the banner, a
// multi-bar rest inserted in a part (of so many bars), a part whose music ended inside a run
// of rests.
struct Progress {
  enum Kind { banner, restinserted, endedinrest } kind;
  int part = 0;        // restinserted: the part
  long long bars = 0;  // and the bars the rest stands for
};

// A run writes every part completely or changes nothing: createpart gives a sink into a new
// file of the run's own, and only commit() puts the finished part files in place under their
// names. Until then every part file stays as it was; discard() (or a run that ends without
// commit) throws the run's new files away. createpart and the sinks may be used from several
// threads at once, each sink by one thread. The defaults of commit, discard, kind and placeof
// suit a world that keeps no part file for good (one that only records or counts).
class World {
 public:
  virtual ~World() = default;
  virtual bool exists(const std::string& name) = 0;
  // Throws IoError when the file cannot be opened for reading, or is no plain file.
  virtual std::unique_ptr<ByteSource> openscore(const std::string& name) = 0;
  // Starts the part file of that name; nothing is seen under the name before commit().
  // Throws IoError.
  virtual std::unique_ptr<ByteSink> createpart(const std::string& name) = 0;
  // Puts the part files of these names, each written and closed, in place, in this order:
  // each replaces what stood under its name (a link there is replaced, not written through).
  // Part files created under other names are thrown away. Throws IoError naming the part
  // file that could not be put in place.
  virtual void commit(const std::vector<std::string>& names) { (void)names; }
  // Throws away every part file created and not put in place.
  virtual void discard() {}
  // Whether the part file of this name, written and closed, holds the very bytes of the plain
  // file that stands under its name now, so that putting it in place would change nothing;
  // false when nothing, or no plain file (a link, say), stands there, or it cannot be read.
  // (The run's world compares each part with that file as the part is written.)
  virtual bool unchanged(const std::string& name) {
    (void)name;
    return false;
  }
  // The plain file that stands at a part file's name now, to be read for that comparison:
  // nullptr when there is none (nothing, a link, a folder, ...). Throws IoError when it
  // cannot be opened.
  virtual std::unique_ptr<ByteSource> openpart(const std::string& name) {
    (void)name;
    return nullptr;
  }
  // What stands at a name now, links not followed.
  virtual Kind kind(const std::string& name) { return exists(name) ? Kind::file : Kind::none; }
  // Where a file of that name is put: its folder resolved (links followed), its last name as
  // written. With follow, where the name leads: a link at the name followed too.
  virtual std::string placeof(const std::string& name, bool follow) {
    (void)follow;
    return name;
  }
  // Makes a folder, and the folders above it, unless it exists. Throws IoError. (A world
  // that holds no folders has none to make.) The folders a run made and that are still empty
  // go again with discard().
  virtual void makefolder(const std::string&) { throw IoError{"Operation not supported"}; }
  // Why a part file of this name could not be created in its folder as the folder stands;
  // empty when nothing stands in its way, as far as can be told without making it.
  virtual std::string whynot(const std::string&) { return ""; }
  // Why makefolder could not make this folder (and the folders missing above it); empty when
  // nothing stands in its way, as far as can be told without making it.
  virtual std::string whynotfolder(const std::string&) { return ""; }
  // Why the user running dovrel may not write the file that stands at this part file name
  // (a read-only file: "Permission denied"); empty when none stands there, or it may.
  // Replacing a file by a new one needs no leave to write it, so this asks for that leave.
  virtual std::string whykept(const std::string&) { return ""; }
  // One line on the standard output, one on the standard error stream.
  virtual void out(std::string_view line) = 0;
  virtual void err(std::string_view line) = 0;
  // A progress line on the standard output: what it tells, and the line itself.
  virtual void progress(const Progress& p, std::string_view line) {
    (void)p;
    out(line);
  }
  // One line from the console; false at the end of the input. An answer longer than
  // `longestanswer` may be cut after its first longestanswer + 1 bytes.
  virtual bool prompt(std::string& answer) = 0;
};

inline constexpr size_t longestanswer = 4096;

// The run's new files and folders, as the process keeps them for a signal: a signal that
// ends the run removes them (removeall, which does only what a signal handler may do). A set
// of part files being put in place is not broken off by a signal: the signal waits until they
// all are (see commit in RealWorld).
class TempNotes {
 public:
  static constexpr int slots = 64;
  static constexpr size_t longest = 4096;  // bytes of a name, its NUL included
  // Notes a file's name; -1 when there is no room (the file is then not removed by a signal).
  int add(const std::string& name);
  void drop(int slot);
  // Notes a folder the run made, after those it made before: a folder inside the one noted
  // last, at any depth (the folders of -o, made one inside the other); false when it is not
  // (or its name is too long), and the folder is then left by a signal.
  bool addfolder(const std::string& name);
  // The folder noted last is gone, or every folder noted is the run's no longer.
  void droplastfolder();
  void dropfolders();
  // For a signal handler: removes every file noted, then every folder noted that is empty,
  // the one noted last first; false when a set of part files is being put in place, in which
  // case the signal is kept for end() to raise again. A fault (fault true) waits for nothing:
  // the thread it stopped may be the one making a file.
  bool removeall(int sig, bool fault = false);
  // Around making and noting a new file: a signal waits until no file is half made (made and
  // not yet noted), and a file made once a signal is removing the files is the maker's to
  // remove (stopping() tells).
  void startmaking() { making_.fetch_add(1); }
  void donemaking() { making_.fetch_sub(1); }
  bool stopping() const { return state_.load() == 1; }
  // Around putting part files in place.
  bool begin();
  void end();

 private:
  std::mutex m_;
  std::atomic<bool> used_[slots] = {};
  char names_[slots][longest] = {};
  // The folders noted: the first nfolders_ of the names that end at ends_ within folder_,
  // each one inside the one before.
  std::atomic<int> nfolders_{0};
  char folder_[longest] = {};
  int ends_[longest] = {};
  // 0: nothing under way; 1: a signal is removing the files; 2: part files are being put in
  // place.
  std::atomic<int> state_{0};
  std::atomic<int> deferred_{0};
  std::atomic<int> making_{0};  // files being made and noted just now
};

// The process's own world: files on the disk, standard streams.
class RealWorld : public World {
 public:
  // notes, when given, learns of every new file as long as it is the run's own.
  explicit RealWorld(TempNotes* notes = nullptr);
  ~RealWorld() override;
  bool exists(const std::string& name) override;
  std::unique_ptr<ByteSource> openscore(const std::string& name) override;
  std::unique_ptr<ByteSink> createpart(const std::string& name) override;
  void commit(const std::vector<std::string>& names) override;
  void discard() override;
  std::unique_ptr<ByteSource> openpart(const std::string& name) override;
  Kind kind(const std::string& name) override;
  std::string placeof(const std::string& name, bool follow) override;
  void makefolder(const std::string& name) override;
  std::string whynot(const std::string& name) override;
  std::string whynotfolder(const std::string& name) override;
  std::string whykept(const std::string& name) override;
  void out(std::string_view line) override;
  void err(std::string_view line) override;
  bool prompt(std::string& answer) override;
  // Writes out the console lines said so far.
  void flush();
  // Whether console lines could not be written (a closed pipe, a full disk).
  bool consolelost() const { return lost_; }

  // A pause that only a test asks for: the process stops itself (SIGSTOP) at a known point,
  // so that a test can signal it there. writing: once the second part file created has
  // received its first bytes (in parallel, the first need not be complete); renaming: just before
  // the part files are put in place; placing: as they are being put in place, signals held back.
  enum class Pause { none, writing, renaming, placing };
  Pause pause = Pause::none;

  struct Temp;  // one new part file

 private:
  TempNotes* notes_;
  unsigned mode_;  // 0666 less the umask: the mode of a part file that replaces no file
  std::mutex m_;
  std::vector<std::shared_ptr<Temp>> temps_;  // in the order created
  std::vector<std::string> folders_;          // the folders made, in the order made
  // The locks on the scores of the run (a second open file of each): held until its part
  // files are in place, or thrown away, even when the job gives its score back first.
  std::vector<int> locks_;
  void unlock();
  // Makes one folder and notes it, or gives why it could not (errno).
  int newfolder(const std::string& path);
  // The standard output's lines not yet written: a run says many (a line for every multi-bar
  // rest), which go out in large writes, or one by one on a terminal.
  void writeout(const char* data, size_t n);
  static constexpr size_t outsize = 1 << 16;
  std::unique_ptr<char[]> outbuf_;  // not on the stack: a run must fit in a small one
  size_t outlen_ = 0;
  bool bylines_ = false;
  bool lost_ = false;
};

}  // namespace dovrel
