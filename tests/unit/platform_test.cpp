// The real program against the faults of the platform and of the process: each run takes place
// in a fresh temporary folder; a run that fails must end with exit status 1 (or the status of
// the signal that ended it), a message naming the file and the reason, and every file of the
// folder as it was, with no file of the run's own left behind. Successful runs show the real
// files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell.h"
#include "testing.h"

namespace fs = std::filesystem;

namespace {

using dovrel::testing::bannerline;
using dovrel::testing::slurp;

// Two instruments of one staff each, one bar.
const std::string score =
    "2 2\n"
    "4 4 0 6 0.0 0\n"
    "1 4 16 0.0\n"
    "Flute\n"
    "Oboe\n"
    "tt\n"
    "./\n"
    "c4 d e f /\n"
    "g4 a b c /\n";

std::string part(const std::string& name, const std::string& bar) {
  return "    1\n    1\n    4\n    4\n    0\n    6\n 0.00\n    0\n    1\n    4\n   20\n 0.05\n"
         " \nt\n./\nTi\n" +
         name + "\n" + bar + "\n";
}

struct Result {
  int status = -1;
  std::string out, err;
};

class Platform : public ::testing::Test {
  // Public: the rows of a table set the folder up through the fixture.
 public:
  fs::path dir, logs;
  std::string stdoutto;     // where the standard output goes, when not to a log
  int threads = 0;          // when set, the run's user may have at most this many threads
  long fsize = -1;          // when set, the largest file the run may write, in bytes
  long memory = -1;         // when set, the most memory the run may take, in bytes
  bool closedout = false;   // the run starts with its standard output closed
  bool brokenpipe = false;  // its standard output is a pipe that nobody reads
  long stack = -1;          // when set, the largest stack the run may have, in bytes
  std::string pause;        // the point where the run stops itself (DOVREL_TEST_PAUSE)
  // When set, the program runs under this command (strace and its arguments).
  std::vector<std::string> wrapper;
  // Called with the process when it has stopped itself at the pause.
  std::function<void(pid_t)> whenstopped;
  // Called with the process (the wrapper's, when there is one) as soon as it is started.
  std::function<void(pid_t)> whenstarted;

  void SetUp() override {
    dir = fresh();
    logs = fresh();
  }
  void TearDown() override {
    ::chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
    fs::remove_all(logs);
  }

  static fs::path fresh() {
    std::string t = (fs::temp_directory_path() / "dovrel-platform-XXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    return t;
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }

  // Runs the program in the folder with the given arguments and standard input; with
  // `nobody`, a run by root runs as the user nobody, whom permissions bind.
  Result run(std::vector<std::string> args, const char* in = "/dev/null", bool nobody = false) {
    fs::path out = logs / "stdout", err = logs / "stderr";
    int pipefd[2] = {-1, -1};
    if (brokenpipe && ::pipe(pipefd) != 0) ADD_FAILURE() << "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
      // A run that hangs ends here, and fails its test, rather than hanging the tests.
      ::alarm(60);
      ::umask(022);
      // The run gets the signals as a program started from a terminal does, even when the
      // tests run in the background (where SIGINT is ignored).
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
      if (::chdir(dir.c_str()) != 0) ::_exit(101);
      int fi = ::open(in, O_RDONLY);
      int fo = ::open(stdoutto.empty() ? out.c_str() : stdoutto.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fi < 0 || fo < 0 || fe < 0) ::_exit(102);
      ::dup2(fi, 0);
      ::dup2(fo, 1);
      ::dup2(fe, 2);
      if (brokenpipe) {
        ::dup2(pipefd[1], 1);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
      }
      if (closedout) ::close(1);
      rlimit fl{static_cast<rlim_t>(fsize), static_cast<rlim_t>(fsize)};
      if (fsize >= 0 && ::setrlimit(RLIMIT_FSIZE, &fl) != 0) ::_exit(106);
      rlimit ml{static_cast<rlim_t>(memory), static_cast<rlim_t>(memory)};
      if (memory >= 0 && ::setrlimit(RLIMIT_AS, &ml) != 0) ::_exit(107);
      rlimit sl{static_cast<rlim_t>(stack), static_cast<rlim_t>(stack)};
      if (stack >= 0 && ::setrlimit(RLIMIT_STACK, &sl) != 0) ::_exit(108);
      if (!pause.empty()) ::setenv("DOVREL_TEST_PAUSE", pause.c_str(), 1);
      // Root is not bound by the limit on threads: the run then runs as nobody.
      if ((nobody || threads > 0) && ::geteuid() == 0 &&
          (::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(104);
      rlimit lim{static_cast<rlim_t>(threads), static_cast<rlim_t>(threads)};
      if (threads > 0 && ::setrlimit(RLIMIT_NPROC, &lim) != 0) ::_exit(105);
      // The leak check of a sanitised build needs a thread of its own at the end, and cannot
      // run under a tracer.
      if (threads > 0 || !wrapper.empty()) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string opts = asan != nullptr && *asan != 0 ? std::string(asan) + ":" : "";
        ::setenv("ASAN_OPTIONS", (opts + "detect_leaks=0").c_str(), 1);
      }
      std::vector<char*> argv;
      for (std::string& w : wrapper) argv.push_back(w.data());
      argv.push_back(const_cast<char*>(DOVREL_BINARY));
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(nobody || threads > 0 ? 104 : 103);  // nobody may not reach the program's folder
    }
    // Nobody reads the pipe: the run's writes to it fail.
    if (brokenpipe) {
      ::close(pipefd[0]);
      ::close(pipefd[1]);
    }
    if (whenstarted) whenstarted(pid);
    int ws = 0;
    for (;;) {
      ::waitpid(pid, &ws, WUNTRACED);
      if (!WIFSTOPPED(ws)) break;
      if (whenstopped) whenstopped(pid);
      ::kill(pid, SIGCONT);
    }
    Result r;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // What the folder holds: each name with its kind, and each plain file's contents.
  std::map<std::string, std::string> listing() {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (e.is_symlink())
        m[name] = "link to " + fs::read_symlink(e.path()).string();
      else if (e.is_directory())
        m[name] = "folder";
      else if (e.is_fifo())
        m[name] = "FIFO";
      else
        m[name] = "file: " + slurp(e.path());
    }
    return m;
  }
};

TEST_F(Platform, ScoreThatIsAFolder) {
  fs::create_directory(dir / "song.qsn");
  auto before = listing();
  Result r = run({"song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bannerline + "\n Cannot read file song.qsn: Is a directory\n");
  EXPECT_EQ(r.err, "song.qsn: error: Cannot read file song.qsn: Is a directory\n");
  EXPECT_EQ(listing(), before);
}

TEST_F(Platform, ScoreWhoseReadingFails) {
  // Reading /proc/self/mem at its start fails (nothing is mapped at address 0), even for root.
  int fd = ::open("/proc/self/mem", O_RDONLY);
  char c;
  bool fails = fd >= 0 && ::read(fd, &c, 1) < 0;
  if (fd >= 0) ::close(fd);
  if (!fails) GTEST_SKIP() << "no file here whose reading fails";
  fs::create_symlink("/proc/self/mem", dir / "song.qsn");
  auto before = listing();
  Result r = run({"song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bannerline + "\n Cannot read file song.qsn: Input/output error\n");
  EXPECT_EQ(r.err, "song.qsn: error: Cannot read file song.qsn: Input/output error\n");
  EXPECT_EQ(listing(), before);
}

TEST_F(Platform, PartFileNameThatIsAFolder) {
  write("song.qsn", score);
  fs::create_directory(dir / "song1.qsn");
  auto before = listing();
  Result r = run({"song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bannerline +
                       "\n Part 1 would be written to song1.qsn, which is a folder; no part file "
                       "is written.\n");
  EXPECT_EQ(r.err,
            "song.qsn: error: Part 1 would be written to song1.qsn, which is a folder; no part "
            "file is written.\n");
  EXPECT_EQ(listing(), before);
}

TEST_F(Platform, PartFileInAReadOnlyFolder) {
  write("song.qsn", score);
  ::chmod((dir / "song.qsn").c_str(), 0644);
  ::chmod(dir.c_str(), 0555);
  auto before = listing();
  Result r = run({"song"}, "/dev/null", true);
  if (r.status == 104) GTEST_SKIP() << "cannot run as a user that permissions bind";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bannerline + "\n Cannot create part file song1.qsn: Permission denied\n");
  EXPECT_EQ(r.err, "song.qsn: error: Cannot create part file song1.qsn: Permission denied\n");
  EXPECT_EQ(listing(), before);
}

// A part file the user may not write is kept: the run refuses before any part is written,
// unless --force replaces it. (Run as a user that permissions bind: root may write any file.)
TEST_F(Platform, ReadOnlyPartFileIsKept) {
  write("song.qsn", score);
  write("song1.qsn", "the flute's part, kept\n");
  ::chmod((dir / "song.qsn").c_str(), 0644);
  ::chmod((dir / "song1.qsn").c_str(), 0444);
  ::chmod(dir.c_str(), 0777);
  auto before = listing();
  Result r = run({"song"}, "/dev/null", true);
  if (r.status == 104) GTEST_SKIP() << "cannot run as a user that permissions bind";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bannerline + "\n Cannot create part file song1.qsn: Permission denied\n");
  EXPECT_EQ(r.err, "song.qsn: error: Cannot create part file song1.qsn: Permission denied\n");
  EXPECT_EQ(listing(), before);
  // A check says the same.
  Result c = run({"-n", "song"}, "/dev/null", true);
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, r.out);
  EXPECT_EQ(listing(), before);
  // --force replaces it, as rm -f would.
  Result f = run({"-q", "--force", "song"}, "/dev/null", true);
  EXPECT_EQ(f.status, 0) << f.out << f.err;
  EXPECT_EQ(slurp(dir / "song1.qsn"), part("Flute", "c4 d e f /"));
}

// A link at a part file's name is replaced by the part, never written through.
TEST_F(Platform, PartFileThatIsALinkToAFullDevice) {
  write("song.qsn", score);
  fs::create_symlink("/dev/full", dir / "song1.qsn");
  Result r = run({"song"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, bannerline + "\n");
  EXPECT_EQ(listing()["song1.qsn"], "file: " + part("Flute", "c4 d e f /"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(Platform, ConsoleThatCannotBeWritten) {
  write("song.qsn", score);
  stdoutto = "/dev/full";
  Result r = run({"song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "dovrel: the console output could not be written\n");
  EXPECT_EQ(slurp(dir / "song1.qsn"), part("Flute", "c4 d e f /"));
}

TEST_F(Platform, PromptAtTheEndOfTheInput) {
  auto before = listing();
  Result r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bannerline +
                       "\n You could have entered a jobname on the command line,"
                       "\n       but you may enter one now:"
                       "\n No was jobname entered. Restart and try again.\n");
  EXPECT_EQ(r.err, "dovrel: error: No was jobname entered. Restart and try again.\n");
  EXPECT_EQ(listing(), before);
}

// A large score's parts are finished on threads of their own; when the system gives none, or
// fewer than there are parts, the run is the same as with them all.
TEST_F(Platform, LargeScoreWithTooFewThreads) {
  std::string big = score;
  while (big.size() < (size_t{1} << 20) + 1000) big += "c4 d e f /\ng4 a b c /\n";
  write("song.qsn", big);
  ::chmod((dir / "song.qsn").c_str(), 0644);
  ::chmod(dir.c_str(), 0777);
  Result full = run({"song"});
  ASSERT_EQ(full.status, 0) << full.out << full.err;
  auto expected = listing();
  for (int limit : {1, 2}) {
    fs::remove(dir / "song1.qsn");
    fs::remove(dir / "song2.qsn");
    threads = limit;
    Result r = run({"song"});
    if (r.status == 104) GTEST_SKIP() << "cannot run as a user whom the thread limit binds";
    EXPECT_EQ(r.status, 0) << "at most " << limit << " threads: " << r.err;
    EXPECT_EQ(r.out, full.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(), expected) << "at most " << limit << " threads";
  }
}

TEST_F(Platform, WritesThePartFiles) {
  write("song.qsn", score);
  Result r = run({"song.qsn"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, bannerline + "\n");
  EXPECT_EQ(r.err, "");
  std::map<std::string, std::string> expected{
      {"song.qsn", "file: " + score},
      {"song1.qsn", "file: " + part("Flute", "c4 d e f /")},
      {"song2.qsn", "file: " + part("Oboe", "g4 a b c /")},
  };
  EXPECT_EQ(listing(), expected);
}

// The program as an editor runs it: the console lines on the standard output as they always
// were, the location of a stop (and a warning) on the standard error stream in the form
// FILE:LINE: KIND: TEXT, the line itself after it, and the stop code last.
TEST_F(Platform, DiagnosticsOnStandardError) {
  write("song.qsn", score + "% a long comment" + std::string(200, ' ') + "x\nAN1\"flute\nc4 /\n");
  auto before = listing();
  Result r = run({"song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bannerline + "\n \n User-defined part file name must be in quotes\n");
  EXPECT_EQ(r.err,
            "song.qsn:10: warning: the line is longer than 128 columns; dovrel reads its first "
            "128\n"
            "   10 | % a long comment\n"
            "song.qsn:11: error: User-defined part file name must be in quotes\n"
            "   11 | AN1\"flute\n"
            "1\n");
  EXPECT_EQ(listing(), before);
}

// A wrong command line reads and writes nothing, and says so in one line.
TEST_F(Platform, UsageErrorTouchesNothing) {
  write("song.qsn", score);
  auto before = listing();
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--frob", "song"}, std::vector<std::string>{"song", "-o"},
        std::vector<std::string>{"-p", "1-", "song"},
        std::vector<std::string>{"--output-dir=", "-q", "song"},
        std::vector<std::string>{"--output-dir=", "song"}, std::vector<std::string>{"--parts=", "song"}}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("dovrel --help"), std::string::npos) << r.err;
    EXPECT_EQ(listing(), before);
  }
}

// A check and a list leave the folder exactly as it was: no part file, no temporary, no
// folder for -o.
TEST_F(Platform, CheckAndListWriteNothing) {
  write("song.qsn", score);
  write("song2.qsn", "an older part");
  auto before = listing();
  for (std::vector<std::string> args : {std::vector<std::string>{"--check", "song"},
                                        std::vector<std::string>{"-n", "-o", "parts", "song"},
                                        std::vector<std::string>{"--list", "song"}}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << args[0] << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(), before) << args[0];
  }
  // The check finds what a real run would meet.
  ::chmod((dir / "song.qsn").c_str(), 0644);
  ::chmod(dir.c_str(), 0555);
  Result r = run({"-n", "song"}, "/dev/null", true);
  ::chmod(dir.c_str(), 0755);
  if (r.status == 104) GTEST_SKIP() << "cannot run as a user that permissions bind";
  EXPECT_EQ(r.status, 1);
  // The older part 2, root's own, is one that user may not write: it is kept, and that is
  // found before any part file is made.
  EXPECT_EQ(r.out, bannerline + "\n Cannot create part file song2.qsn: Permission denied\n");
}

// A check says what a real run in the same folder would say, and makes nothing: the folder of
// -o it would make, a folder an AN name needs that is not there, a folder of -o that is a file.
TEST_F(Platform, CheckMeetsWhatTheRealRunMeets) {
  write("song.qsn", score);
  std::string named = score;
  named.replace(named.find("c4 d e f /"), 10, "AN1\"sub/flute\" c4 d e f /");
  write("named.qsn", named);
  write("taken", "a file");
  struct Row {
    std::vector<std::string> args;
    int status;
  } rows[] = {
      {{"-o", "new/parts", "song"}, 0},
      {{"named"}, 1},
      {{"-o", "new", "named"}, 1},
      {{"-o", "taken", "song"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    auto before = listing();
    std::vector<std::string> check{"-n"};
    check.insert(check.end(), row.args.begin(), row.args.end());
    Result c = run(check);
    EXPECT_EQ(listing(), before);
    Result r = run(row.args);
    EXPECT_EQ(c.status, row.status) << c.out << c.err;
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
    fs::remove_all(dir / "new");
  }
}

TEST_F(Platform, OutputDirIsMadeAndHoldsTheParts) {
  write("song.qsn", score);
  Result r = run({"-q", "-o", "parts/first", "song"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(dir / "parts" / "first" / "song1.qsn"), part("Flute", "c4 d e f /"));
  EXPECT_EQ(slurp(dir / "parts" / "first" / "song2.qsn"), part("Oboe", "g4 a b c /"));
  EXPECT_FALSE(fs::exists(dir / "song1.qsn"));
  // A run that stops takes away the folders it made for its parts.
  write("bad.qsn", score + "%1Tt\n");
  auto clean = listing();
  r = run({"-o", "new/parts", "bad"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(listing(), clean);
  // A folder of that name that is a file: refused, nothing written.
  write("taken", "a file");
  auto before = listing();
  r = run({"-o", "taken", "song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" Cannot create the folder taken for the part files: "), std::string::npos)
      << r.out;
  EXPECT_EQ(listing(), before);
}

}  // namespace

namespace {

// The part files that a folder holds before a run: a run that fails leaves them so.
const std::string yesterday1 = "the flute's part of yesterday\n";
const std::string yesterday2 = "the oboe's part of yesterday\n";

// Whether the folder's file system makes files without a name: the run's new part files are
// then seen nowhere until they are put in place.
bool unnamedfiles(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The names of a listing that a run made for itself (its new part files begin with a dot).
std::vector<std::string> ownfiles(const std::map<std::string, std::string>& l) {
  std::vector<std::string> v;
  for (const auto& [name, what] : l)
    if (name[0] == '.') v.push_back(name);
  return v;
}

// The score with an AN line naming part 1's file.
std::string anscore(const std::string& name) {
  std::string s = score;
  s.insert(s.find("c4"), "AN1\"" + name + "\"\n");
  return s;
}

// Each row is one fault that the run refuses: it ends with status 1 and its message, and
// leaves every file, in the folder and anywhere else, as it was.
struct Refusal {
  const char* fault;
  std::function<void(Platform&, const fs::path& dir, const fs::path& outside)> setup;
  std::vector<std::string> args;
  const char* in;
  std::string out;       // after the bannerline; {outside} and {up} stand for the names of the test
  std::string err = {};  // the standard error stream, the same way
};

// The location of a stop at line n of song.qsn, as the standard error stream shows it: the
// message's first line, then the score line.
std::string at(int n, const std::string& what, const std::string& text) {
  std::string num = std::to_string(n);
  return "song.qsn:" + num + ": error: " + what + "\n" + std::string(5 - num.size(), ' ') + num +
         " | " + text + "\n";
}

void replace(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
}

}  // namespace

class Refusals : public Platform, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, LeaveEveryFileAsItWas) {
  const Refusal& c = GetParam();
  fs::path outside = fresh();
  write("song1.qsn", yesterday1);
  write("song2.qsn", yesterday2);
  c.setup(*this, dir, outside);
  auto before = listing();
  Result r = run(c.args, c.in);
  std::string out = c.out;
  replace(out, "{outside}", outside.string());
  replace(out, "{up}", dir.filename().string() + "-up");
  EXPECT_EQ(r.status, 1) << c.fault;
  // A refusal with no score line to point at says its message's first line on standard
  // error all the same.
  std::string err = c.err;
  if (err.empty()) {
    std::string first = out.substr(0, out.find('\n'));
    err = "song.qsn: error: " + first.substr(first.find_first_not_of(' ')) + "\n";
  }
  replace(err, "{outside}", outside.string());
  replace(err, "{up}", dir.filename().string() + "-up");
  EXPECT_EQ(r.out, bannerline + "\n" + out) << c.fault;
  EXPECT_EQ(r.err, err) << c.fault;
  EXPECT_EQ(listing(), before) << c.fault;
  EXPECT_TRUE(fs::is_empty(outside)) << c.fault;
  EXPECT_FALSE(fs::exists(dir.parent_path() / (dir.filename().string() + "-up.qsn"))) << c.fault;
  fs::remove_all(outside);
}

const std::string three =
    "3 3\n4 4 0 6 0.0 0\n1 4 16 0.0\nFlute\nOboe\nHorn\nttt\n./\n"
    "c4 d e f /\ng4 a b c /\nc4 d e f /\n%3m35\nc4 d e f /\ng4 a b c /\nc4 d e f /\n";

const std::string within = "; a part file is written in the score's folder or a folder below it.";

INSTANTIATE_TEST_SUITE_P(
    Platform, Refusals,
    ::testing::Values(
        Refusal{"a folder at part 2's name",
                [](Platform& p, const fs::path& d, const fs::path&) {
                  p.write("song.qsn", score);
                  fs::remove(d / "song2.qsn");
                  fs::create_directory(d / "song2.qsn");
                },
                {"song"},
                "/dev/null",
                " Part 2 would be written to song2.qsn, which is a folder; no part file is "
                "written.\n"},
        Refusal{"a FIFO at part 2's name",
                [](Platform& p, const fs::path& d, const fs::path&) {
                  p.write("song.qsn", score);
                  fs::remove(d / "song2.qsn");
                  ::mkfifo((d / "song2.qsn").c_str(), 0644);
                },
                {"song"},
                "/dev/null",
                " Part 2 would be written to song2.qsn, which is a FIFO; no part file is "
                "written.\n"},
        Refusal{"a score that is a FIFO",
                [](Platform&, const fs::path& d, const fs::path&) {
                  ::mkfifo((d / "song.qsn").c_str(), 0644);
                },
                {"song"},
                "/dev/null",
                " Cannot read file song.qsn: Is a FIFO, not a plain file\n"},
        Refusal{"a score that is a link to /dev/zero",
                [](Platform&, const fs::path& d, const fs::path&) {
                  fs::create_symlink("/dev/zero", d / "song.qsn");
                },
                {"song"},
                "/dev/null",
                " Cannot read file song.qsn: Is a device, not a plain file\n"},
        Refusal{
            "an absolute AN name",
            [](Platform& p, const fs::path&, const fs::path& o) {
              p.write("song.qsn", anscore((o / "x").string()));
            },
            {"song"},
            "/dev/null",
            " The part file name \"{outside}/x\" of an AN line begins with \"/\"" + within + "\n",
            at(8, "The part file name \"{outside}/x\" of an AN line begins with \"/\"" + within,
               "AN1\"{outside}/x\"")},
        Refusal{"an AN name with \"..\"",
                [](Platform& p, const fs::path& d, const fs::path&) {
                  p.write("song.qsn", anscore("../" + d.filename().string() + "-up"));
                },
                {"song"},
                "/dev/null",
                " The part file name \"../{up}\" of an AN line climbs out of a folder with "
                "\"..\"" +
                    within + "\n",
                at(8,
                   "The part file name \"../{up}\" of an AN line climbs out of a folder with "
                   "\"..\"" +
                       within,
                   "AN1\"../{up}\"")},
        Refusal{"an AN name with a NUL",
                [](Platform& p, const fs::path&, const fs::path&) {
                  p.write("song.qsn", anscore(std::string("song2\0x", 7)));
                },
                {"song"},
                "/dev/null",
                " The part file name of an AN line holds a control character (code 0 at "
                "character 6); a part file name is printable text.\n",
                at(8,
                   "The part file name of an AN line holds a control character (code 0 at "
                   "character 6); a part file name is printable text.",
                   "AN1\"song2" + std::string(1, '\0') + "x\"")},
        Refusal{"an AN name with an ESC",
                [](Platform& p, const fs::path&, const fs::path&) {
                  p.write("song.qsn", anscore("a\x1b[2Jb"));
                },
                {"song"},
                "/dev/null",
                " The part file name of an AN line holds a control character (code 27 at "
                "character 2); a part file name is printable text.\n",
                at(8,
                   "The part file name of an AN line holds a control character (code 27 at "
                   "character 2); a part file name is printable text.",
                   "AN1\"a\x1b[2Jb\"")},
        // The clash check compares where the files are put: the score counts as the file its
        // name leads to, and a part's folder is resolved.
        Refusal{"an AN name that is where the score's link leads",
                [](Platform& p, const fs::path& d, const fs::path&) {
                  p.write("real.qsn", anscore("real"));
                  fs::create_symlink("real.qsn", d / "song.qsn");
                },
                {"song"},
                "/dev/null",
                " Part 1 (named on line 8) would be written to real.qsn, which is the score file "
                "song.qsn; no part file is written.\n",
                at(8,
                   "Part 1 (named on line 8) would be written to real.qsn, which is the score "
                   "file song.qsn; no part file is written.",
                   "AN1\"real\"")},
        Refusal{"an AN name whose folder is a link to the score's",
                [](Platform& p, const fs::path& d, const fs::path&) {
                  p.write("song.qsn", anscore("here/song"));
                  fs::create_directory_symlink(".", d / "here");
                },
                {"song"},
                "/dev/null",
                " Part 1 (named on line 8) would be written to here/song.qsn, which is the score "
                "file song.qsn; no part file is written.\n",
                at(8,
                   "Part 1 (named on line 8) would be written to here/song.qsn, which is the "
                   "score file song.qsn; no part file is written.",
                   "AN1\"here/song\"")},
        Refusal{"an AN name whose folder is a link out of the score's folder",
                [](Platform& p, const fs::path& d, const fs::path& outside) {
                  p.write("song.qsn", anscore("sub/x"));
                  fs::create_directory_symlink(outside, d / "sub");
                },
                {"song"},
                "/dev/null",
                " Part 1 (named on line 8) would be written to sub/x.qsn, whose folder sub leads "
                "to {outside}, outside the score's folder; a part file is written in the "
                "score's folder or a folder below it.\n",
                at(8,
                   "Part 1 (named on line 8) would be written to sub/x.qsn, whose folder sub "
                   "leads to {outside}, outside the score's folder; a part file is written in "
                   "the score's folder or a folder below it.",
                   "AN1\"sub/x\"")},
        Refusal{"an AN name whose folder is a relative link out of the score's folder",
                [](Platform& p, const fs::path& d, const fs::path& outside) {
                  p.write("song.qsn", anscore("rel/x"));
                  fs::create_directory_symlink(fs::relative(outside, d), d / "rel");
                },
                {"song"},
                "/dev/null",
                " Part 1 (named on line 8) would be written to rel/x.qsn, whose folder rel "
                "leads to {outside}, outside the score's folder; a part file is written in the "
                "score's folder or a folder below it.\n",
                at(8,
                   "Part 1 (named on line 8) would be written to rel/x.qsn, whose folder rel "
                   "leads to {outside}, outside the score's folder; a part file is written in "
                   "the score's folder or a folder below it.",
                   "AN1\"rel/x\"")},
        Refusal{"an AN name whose folder in the folder of -o is a link out of it",
                [](Platform& p, const fs::path& d, const fs::path& outside) {
                  p.write("song.qsn", anscore("sub/x"));
                  fs::create_directory(d / "parts");
                  fs::create_directory_symlink(outside, d / "parts" / "sub");
                },
                {"-o", "parts", "song"},
                "/dev/null",
                " Part 1 (named on line 8) would be written to parts/sub/x.qsn, whose folder "
                "parts/sub leads to {outside}, outside the folder parts; a part file is written "
                "in the folder of -o or a folder below it.\n",
                at(8,
                   "Part 1 (named on line 8) would be written to parts/sub/x.qsn, whose folder "
                   "parts/sub leads to {outside}, outside the folder parts; a part file is "
                   "written in the folder of -o or a folder below it.",
                   "AN1\"sub/x\"")},
        Refusal{"an AN name whose folder does not exist",
                [](Platform& p, const fs::path&, const fs::path&) {
                  p.write("song.qsn", anscore("nosuch/x"));
                },
                {"song"},
                "/dev/null",
                " Part 1 (named on line 8) would be written to nosuch/x.qsn, whose folder nosuch "
                "does not exist; no part file is written.\n",
                at(8,
                   "Part 1 (named on line 8) would be written to nosuch/x.qsn, whose folder "
                   "nosuch does not exist; no part file is written.",
                   "AN1\"nosuch/x\"")},
        Refusal{"an AN name whose folder is a file",
                [](Platform& p, const fs::path&, const fs::path&) {
                  p.write("song.qsn", anscore("notes/x"));
                  p.write("notes", "a file");
                },
                {"song"},
                "/dev/null",
                " Part 1 (named on line 8) would be written to notes/x.qsn, whose folder notes "
                "is no folder; no part file is written.\n",
                at(8,
                   "Part 1 (named on line 8) would be written to notes/x.qsn, whose folder "
                   "notes is no folder; no part file is written.",
                   "AN1\"notes/x\"")},
        Refusal{"a file size limit",
                [](Platform& p, const fs::path&, const fs::path&) {
                  // The parts grow beyond the limit, the console lines stay within it.
                  std::string longer = score;
                  for (int bar = 0; bar < 40; ++bar) longer += "c4 d e f /\ng4 a b c /\n";
                  p.write("song.qsn", longer);
                  p.fsize = 400;
                },
                {"song"},
                "/dev/null",
                " Cannot write part file song1.qsn: File too large\n"},
        Refusal{"a stop while part 3 is finished",
                [](Platform& p, const fs::path&, const fs::path&) { p.write("song.qsn", three); },
                {"song"},
                "/dev/null",
                " You entered an invalid note-length value.\n",
                at(12, "You entered an invalid note-length value. (writing song3.qsn)", "m35")},
        Refusal{"the prompt fed from /dev/zero",
                [](Platform& p, const fs::path&, const fs::path&) { p.write("song.qsn", score); },
                {},
                "/dev/zero",
                " You could have entered a jobname on the command line,\n"
                "       but you may enter one now:\n"
                " The job name typed is longer than 4096 bytes; dovrel reads no further.\n",
                "dovrel: error: The job name typed is longer than 4096 bytes; dovrel reads no "
                "further.\n"}),
    [](const auto& info) { return std::to_string(info.index); });

// Killed while the parts are written, the run leaves every part file as it was (or, when it
// got through, as the run made it) and removes its new files; a signal that comes as the part
// files are being put in place waits until they all are. The run stops itself where the test
// asks, and is signalled there: nothing depends on timing.
TEST_F(Platform, KilledWhileThePartsAreWritten) {
  struct Row {
    const char* point;
    int sig;  // 0: the run goes on
    bool through;
    // A score long enough for its parts to be finished side by side, and large part files
    // to replace (removed side by side).
    bool large = false;
  } rows[] = {
      {"writing", SIGTERM, false},       {"writing", SIGINT, false},
      {"writing", SIGHUP, false},        {"renaming", SIGTERM, false},
      {"renaming", SIGINT, false},       {"renaming", 0, true},
      {"placing", SIGTERM, true},        {"placing", SIGINT, true},
      {"writing", SIGTERM, false, true}, {"renaming", 0, true, true},
      {"placing", SIGTERM, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.point) + " signal " + std::to_string(row.sig) +
                 (row.large ? " large" : ""));
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    std::string song = score, flute = "c4 d e f /", oboe = "g4 a b c /";
    for (int bar = 0; row.large && bar < 8000; ++bar) {
      song += "c4 d e f /\ng4 a b c /\n";
      flute += "\nc4 d e f /";
      oboe += "\ng4 a b c /";
    }
    write("song.qsn", song);
    std::string many(row.large ? 3 << 20 : 0, 'x');
    const std::string old1 = yesterday1 + many, old2 = yesterday2 + many;
    write("song1.qsn", old1);
    write("song2.qsn", old2);
    auto before = listing();
    pause = row.point;
    bool stopped = false;
    whenstopped = [&](pid_t pid) {
      stopped = true;
      // At the pause, the part files are as they were, the new ones beside them (unseen,
      // where the file system makes files without a name).
      auto now = listing();
      EXPECT_TRUE(now["song1.qsn"] == "file: " + old1);
      EXPECT_TRUE(now["song2.qsn"] == "file: " + old2);
      EXPECT_EQ(ownfiles(now).size(), unnamedfiles(dir) ? 0u : 2u);
      if (row.sig != 0) ::kill(pid, row.sig);
    };
    Result r = run({"song"});
    EXPECT_TRUE(stopped);
    if (row.through) {
      EXPECT_EQ(r.status, row.sig == 0 ? 0 : 128 + row.sig);
      EXPECT_TRUE(listing()["song1.qsn"] == "file: " + part("Flute", flute));
      EXPECT_TRUE(listing()["song2.qsn"] == "file: " + part("Oboe", oboe));
      EXPECT_EQ(listing().size(), 3u);
    } else {
      EXPECT_EQ(r.status, 128 + row.sig);
      EXPECT_TRUE(listing() == before);
    }
  }
}

// Killed while the parts are written into folders it made for them (-o), the run takes those
// folders away too, the deepest first; a folder that was there before stays, and so does one
// that holds a file of somebody else's.
TEST_F(Platform, KilledWhileThePartsAreWrittenIntoFoldersItMade) {
  struct Row {
    const char* outdir;
    const char* before;  // a folder there before the run, or nullptr
    int sig;
  } rows[] = {
      {"parts", nullptr, SIGTERM},
      {"new/deeper/parts", nullptr, SIGINT},
      {"old/new/parts", "old", SIGHUP},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.outdir);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    write("song.qsn", score);
    if (row.before) fs::create_directories(dir / row.before);
    auto before = listing();
    pause = "writing";
    bool stopped = false;
    whenstopped = [&](pid_t pid) {
      stopped = true;
      EXPECT_TRUE(fs::is_directory(dir / row.outdir));
      ::kill(pid, row.sig);
    };
    Result r = run({"-o", row.outdir, "song"});
    EXPECT_TRUE(stopped);
    EXPECT_EQ(r.status, 128 + row.sig);
    EXPECT_EQ(listing(), before);
    if (row.before) {
      EXPECT_TRUE(fs::is_empty(dir / row.before));
    }
  }
  // A file put into a folder the run made, by somebody else while the run went on: the folder
  // stays with it.
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  write("song.qsn", score);
  whenstopped = [&](pid_t pid) {
    std::ofstream(dir / "parts" / "theirs.txt") << "kept";
    ::kill(pid, SIGTERM);
  };
  Result r = run({"-o", "parts", "song"});
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(slurp(dir / "parts" / "theirs.txt"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "parts"), fs::directory_iterator()), 1);
}

// A signal at any moment of a run whose parts are finished side by side, after the body or
// beside it, leaves no new file behind: every part file is the complete one of a run that got
// through, or none. The moments are random; what is checked holds at every one of them.
TEST_F(Platform, SignalledAtAnyMomentLeavesNoNewFile) {
  // A score of a few pages, and one long enough for its parts to be finished beside the body.
  struct Row {
    int bars, runs;
    useconds_t within;  // the signal comes within this many microseconds
  } rows[] = {{3000, 300, 4000}, {20000, 60, 40000}};
  std::srand(20261222);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.bars) + " bars");
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    std::string six = "6 6\n4 4 0 6 0.0 0\n1 4 16 0.0\nA\nB\nC\nD\nE\nF\ntttttt\n./\n";
    for (int bar = 0; bar < row.bars; ++bar)
      for (int staff = 0; staff < 6; ++staff) six += "c4 d e f /\n";
    write("six.qsn", six);
    Result whole = run({"-q", "six"});
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    const auto complete = listing();
    ASSERT_EQ(complete.size(), 7u);
    for (int i = 0; i < row.runs; ++i) {
      if (i % 2 == 0)
        for (int p = 1; p <= 6; ++p) fs::remove(dir / ("six" + std::to_string(p) + ".qsn"));
      pid_t pid = ::fork();
      if (pid == 0) {
        ::alarm(60);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
        int null = ::open("/dev/null", O_RDWR);
        if (::chdir(dir.c_str()) != 0 || null < 0) ::_exit(101);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(DOVREL_BINARY, DOVREL_BINARY, "-q", "six", static_cast<char*>(nullptr));
        ::_exit(103);
      }
      ::usleep(static_cast<useconds_t>(std::rand()) % row.within);
      ::kill(pid, i % 3 == 0 ? SIGINT : SIGTERM);
      int st = 0;
      ::waitpid(pid, &st, 0);
      auto now = listing();
      ASSERT_EQ(ownfiles(now).size(), 0u) << "run " << i;
      for (const auto& [name, what] : now) EXPECT_EQ(what, complete.at(name)) << name;
    }
  }
}

// SIGKILL cannot be caught: the part files stay as they were, and the run's new files, which
// have no name until they are put in place, go with the process (where the file system makes
// files without a name; else they are left behind, their names beginning with a dot).
TEST_F(Platform, KilledOutright) {
  write("song.qsn", score);
  write("song1.qsn", yesterday1);
  write("song2.qsn", yesterday2);
  pause = "writing";
  whenstopped = [](pid_t pid) { ::kill(pid, SIGKILL); };
  Result r = run({"song"});
  EXPECT_EQ(r.status, 128 + SIGKILL);
  auto now = listing();
  EXPECT_EQ(now["song1.qsn"], "file: " + yesterday1);
  EXPECT_EQ(now["song2.qsn"], "file: " + yesterday2);
  EXPECT_EQ(ownfiles(now).size(), unnamedfiles(dir) ? 0u : 2u);
}

// The score is read into the run's own memory when it is opened: cut short under the run by
// another program while the parts are written, it changes nothing of them.
TEST_F(Platform, ScoreCutShortWhileThePartsAreWritten) {
  // Parts of a few megabytes each, so that each reaches its first write long before its end.
  std::string big = score.substr(0, score.find("c4 d e f /"));
  for (int i = 0; i < 150000; ++i) big += "c4 d e f g a b c d e f /\ng4 a b c d e f g a b c /\n";
  write("song.qsn", big);
  Result whole = run({"-q", "-o", "whole", "song"});
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  write("song1.qsn", yesterday1);
  write("song2.qsn", yesterday2);
  pause = "writing";
  whenstopped = [&](pid_t) { fs::resize_file(dir / "song.qsn", 0); };
  Result r = run({"song"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(slurp(dir / "song1.qsn") == slurp(dir / "whole" / "song1.qsn"));
  EXPECT_TRUE(slurp(dir / "song2.qsn") == slurp(dir / "whole" / "song2.qsn"));
  EXPECT_EQ(ownfiles(listing()).size(), 0u);
}

// Links at part file names are replaced by the parts; what they lead to stays as it was.
TEST_F(Platform, LinksAtPartFileNames) {
  fs::path outside = fresh();
  struct Row {
    const char* what;
    fs::path target;  // of the link at song1.qsn
  } rows[] = {
      {"a link to a file elsewhere", outside / "kept.qsn"},
      {"a dangling link to the other part's name", "song2.qsn"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    std::ofstream(outside / "kept.qsn") << "kept\n";
    write("song.qsn", score);
    fs::create_symlink(row.target, dir / "song1.qsn");
    Result r = run({"song"});
    EXPECT_EQ(r.status, 0) << r.out;
    std::map<std::string, std::string> expected{
        {"song.qsn", "file: " + score},
        {"song1.qsn", "file: " + part("Flute", "c4 d e f /")},
        {"song2.qsn", "file: " + part("Oboe", "g4 a b c /")},
    };
    EXPECT_EQ(listing(), expected);
    EXPECT_EQ(slurp(outside / "kept.qsn"), "kept\n");
  }
  fs::remove_all(outside);
}

// The standard streams as the run finds them: the parts are written and put in place whatever
// becomes of the console lines; console lines that cannot be written make the status 1.
TEST_F(Platform, StandardOutputClosedOrUnread) {
  struct Row {
    const char* what;
    bool closed, unread;
    int status;
    std::string err;
  } rows[] = {
      {"closed", true, false, 0, ""},
      {"a pipe that nobody reads", false, true, 1,
       "dovrel: the console output could not be written\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    write("song.qsn", score);
    write("song1.qsn", yesterday1);
    closedout = row.closed;
    brokenpipe = row.unread;
    Result r = run({"song"});
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err);
    std::map<std::string, std::string> expected{
        {"song.qsn", "file: " + score},
        {"song1.qsn", "file: " + part("Flute", "c4 d e f /")},
        {"song2.qsn", "file: " + part("Oboe", "g4 a b c /")},
    };
    EXPECT_EQ(listing(), expected);
  }
}

// A part file that replaces a file keeps its mode; a new one gets 0666 less the umask (022
// in these runs).
TEST_F(Platform, ModeOfAReplacedPartKept) {
  write("song.qsn", score);
  write("song1.qsn", yesterday1);
  ::chmod((dir / "song1.qsn").c_str(), 0604);
  Result r = run({"song"});
  ASSERT_EQ(r.status, 0) << r.out;
  struct stat s1, s2;
  ASSERT_EQ(::stat((dir / "song1.qsn").c_str(), &s1), 0);
  ASSERT_EQ(::stat((dir / "song2.qsn").c_str(), &s2), 0);
  EXPECT_EQ(s1.st_mode & 07777, 0604u);
  EXPECT_EQ(s2.st_mode & 07777, 0644u);
  EXPECT_EQ(slurp(dir / "song1.qsn"), part("Flute", "c4 d e f /"));
}

// A part file whose new bytes are those it holds is left as it was: its inode and its time
// (set long past, so that any rewrite shows). A change to one instrument's bars replaces that
// part alone; a run that stops leaves every file as it was; -l tells which would change.
TEST_F(Platform, UnchangedPartFilesLeftAlone) {
  struct Seen {
    ino_t ino;
    long long sec;
    bool operator==(const Seen&) const = default;
  };
  auto seen = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
    return Seen{st.st_ino, static_cast<long long>(st.st_mtim.tv_sec)};
  };
  auto age = [&] {
    for (const char* name : {"song1.qsn", "song2.qsn"}) {
      struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), past, 0), 0);
    }
  };
  auto changes = [&] {
    Result r = run({"-l", "song"});
    EXPECT_EQ(r.status, 0) << r.out;
    std::string col;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) col += line.substr(line.rfind(' ') + 1) + " ";
    return col;
  };
  write("song.qsn", score);
  EXPECT_EQ(changes(), "new new ");
  ASSERT_EQ(run({"song"}).status, 0);
  age();
  Seen one = seen("song1.qsn"), two = seen("song2.qsn");
  auto before = listing();
  EXPECT_EQ(changes(), "same same ");

  Result r = run({"song"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(seen("song1.qsn"), one);
  EXPECT_EQ(seen("song2.qsn"), two);
  EXPECT_EQ(listing(), before);  // and no new file of the run left behind

  // The oboe's bar changed, and then a stop at the score's end as well.
  std::string changed = score;
  changed.replace(changed.find("g4 a b c"), 8, "g4 a b d");
  write("song.qsn", changed + "c4 P\"x y\"z /\n");
  before = listing();
  EXPECT_EQ(run({"song"}).status, 1);
  EXPECT_EQ(seen("song1.qsn"), one);
  EXPECT_EQ(seen("song2.qsn"), two);
  EXPECT_EQ(listing(), before);

  write("song.qsn", changed);
  EXPECT_EQ(changes(), "same changed ");
  r = run({"song"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(seen("song1.qsn"), one);
  EXPECT_NE(seen("song2.qsn"), two);
  std::map<std::string, std::string> expected{
      {"song.qsn", "file: " + changed},
      {"song1.qsn", "file: " + part("Flute", "c4 d e f /")},
      {"song2.qsn", "file: " + part("Oboe", "g4 a b d /")},
  };
  EXPECT_EQ(listing(), expected);
}

// A score larger than the memory the run may take: the run ends with a message, every part
// file as it was.
TEST_F(Platform, OutOfMemory) {
#ifdef DOVREL_SANITIZED
  GTEST_SKIP() << "a sanitised program cannot run under a memory limit";
#endif
  std::string big = score;
  big.reserve(33u << 20);
  while (big.size() < (32u << 20)) big += "c4 d e f /\ng4 a b c /\n";
  write("song.qsn", big);
  write("song1.qsn", yesterday1);
  auto before = listing();
  memory = 32l << 20;
  Result r = run({"song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bannerline + "\n dovrel ran out of memory; no part file is changed.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(listing() == before);  // not printed: the score is large
}

// A part file that cannot be put in place when the others already are (in a shared folder,
// where a file of another user may not be replaced): the parts put in place change back, so
// that every part file is as it was.
TEST_F(Platform, PartFileThatCannotBePutInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs files of two users";
  write("song.qsn", score);
  write("song1.qsn", yesterday1);
  write("song2.qsn", yesterday2);
  ::chmod((dir / "song.qsn").c_str(), 0644);
  // Part 1's file is the run's user's own, part 2's belongs to root.
  if (::chown((dir / "song1.qsn").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "chown failed";
  // Part 2's file may be written by anyone (it is not kept), but not replaced in a folder
  // with the sticky bit.
  ::chmod((dir / "song2.qsn").c_str(), 0666);
  ::chmod(dir.c_str(), 01777);
  auto before = listing();
  Result r = run({"song"}, "/dev/null", true);
  if (r.status == 104) GTEST_SKIP() << "cannot run as a user that permissions bind";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            bannerline + "\n Cannot put part file song2.qsn in place: Operation not permitted\n");
  EXPECT_EQ(listing(), before);
}

namespace {

// The strace program, where it can trace here (empty when it cannot).
std::string strace() {
  const char* path = "/usr/bin/strace";
  if (::access(path, X_OK) != 0) return "";
  if (dovrel::testing::sh(std::string(path) + " -o /dev/null true >/dev/null 2>&1") != 0) return "";
  return path;
}

// The first child of a process, once it has one (0 when none comes within seconds).
pid_t childof(pid_t pid) {
  for (int i = 0; i < 5000; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                     "/children");
    pid_t c = 0;
    if (in >> c) return c;
    ::usleep(1000);
  }
  return 0;
}

// Waits until a child of the process has read from its open file of that name (the offset of
// the file is past its start); false when none does within seconds.
bool childhasread(pid_t parent, const fs::path& file) {
  for (int i = 0; i < 5000; ++i) {
    std::ifstream kids("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                       "/children");
    for (pid_t pid; kids >> pid;) {
      std::string proc = "/proc/" + std::to_string(pid);
      std::error_code e;
      for (const auto& fd : fs::directory_iterator(proc + "/fd", e)) {
        if (fs::read_symlink(fd.path(), e) != file) continue;
        std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
        std::string key;
        long long pos = 0;
        if (info >> key >> pos && pos > 0) return true;
      }
    }
    ::usleep(1000);
  }
  return false;
}

// Starts the program in the folder with these arguments, its console on /dev/null.
pid_t startquiet(const fs::path& dir, std::vector<std::string> args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    int null = ::open("/dev/null", O_RDWR);
    if (::chdir(dir.c_str()) != 0 || null < 0) ::_exit(101);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(DOVREL_BINARY)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(DOVREL_BINARY, argv.data());
    ::_exit(103);
  }
  return pid;
}

// The exit status of a process started so, or 128 + the signal that ended it.
int waitstatus(pid_t pid) {
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// The score of the tests below, long enough to be read in more than one step.
std::string longscore(int bars) {
  std::string s = score;
  for (int bar = 0; bar < bars; ++bar) s += "c4 d e f /\ng4 a b c /\n";
  return s;
}

}  // namespace

// A score changed by another program while the run reads it: the run stops with its message
// and changes nothing. strace holds the run back just after its first read of the score, so
// that the change comes while the score is being read.
TEST_F(Platform, ScoreChangedWhileRead) {
  std::string tracer = strace();
  if (tracer.empty()) GTEST_SKIP() << "no strace that can trace here";
  struct Row {
    const char* change;
    std::function<void(const fs::path&)> make;
  } rows[] = {
      {"a line added", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "c4 d e f /\n"; }},
      {"cut to half", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
      {"cut to nothing", [](const fs::path& f) { fs::resize_file(f, 0); }},
      {"overwritten in place, as long as before",
       [](const fs::path& f) {
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         io.seekp(static_cast<std::streamoff>(fs::file_size(f) / 2));
         io << "g4";
       }},
  };
  // A score of a few pages is read in one piece; a large one in pieces side by side, one of
  // which is held back before it is read (the change comes a moment after the run starts).
  for (bool large : {false, true})
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.change) + (large ? ", large" : ""));
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    write("song.qsn", longscore(large ? 200000 : 2000));
    write("song1.qsn", yesterday1);
    const fs::path song = dir / "song.qsn";
    if (large) {
      wrapper = {tracer, "-f", "-o", "/dev/null", "-P", song.string(), "-e", "trace=pread64",
                 "-e", "inject=pread64:delay_enter=1500000:when=1"};
    } else {
      wrapper = {tracer, "-o", "/dev/null", "-P", song.string(), "-e", "trace=read",
                 "-e", "inject=read:delay_exit=1000000:when=1"};
    }
    bool changed = false;
    whenstarted = [&](pid_t pid) {
      if (large) {
        if (childof(pid) == 0) return;
        ::usleep(400000);
      } else if (!childhasread(pid, song)) {
        return;
      }
      row.make(song);
      changed = true;
    };
    std::map<std::string, std::string> before;
    Result r = run({"song"});
    ASSERT_TRUE(changed) << "the run was not seen reading the score" << r.out << r.err;
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, bannerline +
                         "\n song.qsn changed while dovrel read it; no part file is changed; run "
                         "dovrel again\n");
    EXPECT_EQ(r.err,
              "song.qsn: error: song.qsn changed while dovrel read it; no part file is changed; "
              "run dovrel again\n");
    auto now = listing();
    EXPECT_EQ(now.size(), 2u);
    EXPECT_TRUE(now["song1.qsn"] == "file: " + yesterday1);  // not printed: a part is large
  }
}

// Two runs of one score at once: the second waits for the first (which holds the score's
// lock from before it reads it until its parts are in place), and both write every part
// whole. The first stops itself where the test asks, while the second is started.
TEST_F(Platform, TwoRunsOfOneScoreAtOnce) {
  for (const char* point : {"writing", "renaming"}) {
    SCOPED_TRACE(point);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    write("song.qsn", score);
    pause = point;
    int second = -1;
    bool waited = false;
    pid_t other = 0;
    whenstopped = [&](pid_t) {
      other = startquiet(dir, {"-q", "song"});
      ::usleep(300000);
      int ws = 0;
      waited = ::waitpid(other, &ws, WNOHANG) == 0;  // still waiting for the lock
    };
    Result r = run({"-q", "song"});
    if (other != 0) second = waitstatus(other);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(waited);
    std::map<std::string, std::string> expected{
        {"song.qsn", "file: " + score},
        {"song1.qsn", "file: " + part("Flute", "c4 d e f /")},
        {"song2.qsn", "file: " + part("Oboe", "g4 a b c /")},
    };
    EXPECT_EQ(listing(), expected);
  }
}

// Many runs of one score at once, where no part file exists before: every run gets through
// and the parts are whole.
TEST_F(Platform, ManyRunsOfOneScoreAtOnce) {
  write("song.qsn", longscore(3000));
  Result whole = run({"-q", "-o", "whole", "song"});
  ASSERT_EQ(whole.status, 0);
  for (int round = 0; round < 10; ++round) {
    fs::remove(dir / "song1.qsn");
    fs::remove(dir / "song2.qsn");
    std::vector<pid_t> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(startquiet(dir, {"-q", "song"}));
    for (pid_t p : runs) EXPECT_EQ(waitstatus(p), 0) << "round " << round;
    EXPECT_TRUE(slurp(dir / "song1.qsn") == slurp(dir / "whole" / "song1.qsn"));
    EXPECT_TRUE(slurp(dir / "song2.qsn") == slurp(dir / "whole" / "song2.qsn"));
    EXPECT_EQ(ownfiles(listing()).size(), 0u);
  }
}

// A part file name that another program takes, or frees, after the run has checked the names
// and before it puts its parts in place (a run of another score writing parts of the same
// names): the part is put in place all the same, by exchange where the name is taken. A folder
// that comes there cannot be replaced: the parts put in place before it are taken back.
TEST_F(Platform, PartFileNamesThatComeOrGoMeanwhile) {
  struct Row {
    const char* what;
    bool before;  // song1.qsn and song2.qsn stand there before the run
    std::function<void(const fs::path&)> meanwhile;
    int status;
  } rows[] = {
      {"both names taken meanwhile", false,
       [](const fs::path& d) {
         std::ofstream(d / "song1.qsn") << "theirs\n";
         std::ofstream(d / "song2.qsn") << "theirs\n";
       },
       0},
      {"both names freed meanwhile", true,
       [](const fs::path& d) {
         fs::remove(d / "song1.qsn");
         fs::remove(d / "song2.qsn");
       },
       0},
      {"one taken, one freed", true,
       [](const fs::path& d) {
         fs::remove(d / "song1.qsn");
         std::ofstream(d / "song2.qsn") << "theirs\n";
       },
       0},
      {"a folder at part 2's name meanwhile", false,
       [](const fs::path& d) { fs::create_directory(d / "song2.qsn"); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    write("song.qsn", score);
    if (row.before) {
      write("song1.qsn", yesterday1);
      write("song2.qsn", yesterday2);
    }
    pause = "renaming";
    std::map<std::string, std::string> atpause;
    whenstopped = [&](pid_t) {
      row.meanwhile(dir);
      atpause = listing();
    };
    Result r = run({"-q", "song"});
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    if (row.status == 0) {
      std::map<std::string, std::string> expected{
          {"song.qsn", "file: " + score},
          {"song1.qsn", "file: " + part("Flute", "c4 d e f /")},
          {"song2.qsn", "file: " + part("Oboe", "g4 a b c /")},
      };
      EXPECT_EQ(listing(), expected);
    } else {
      EXPECT_EQ(r.out, " Cannot put part file song2.qsn in place: Is a directory\n");
      EXPECT_EQ(listing(), atpause);
    }
  }
}

// Every signal whose default action ends the process, and the faults, end a run that writes
// its parts into folders it made for them (-o) with the signal's own status, and leave the
// folder as it was: the run's new files and the folders it made are gone.
TEST_F(Platform, EverySignalThatEndsTheRunCleansUp) {
  std::vector<int> sigs{SIGHUP,  SIGINT,    SIGQUIT,  SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                        SIGFPE,  SIGUSR1,   SIGSEGV,  SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                        SIGXCPU, SIGVTALRM, SIGPROF,  SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN,
                        SIGRTMAX};
  for (int sig : sigs) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    write("song.qsn", score);
    write("song1.qsn", yesterday1);
    auto before = listing();
    pause = "writing";
    whenstopped = [&](pid_t pid) { ::kill(pid, sig); };
    Result r = run({"-o", "new/deeper", "song"});
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(listing(), before);
    // And without -o: the part files as they were, no new file beside them.
    r = run({"song"});
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(listing(), before);
  }
}

// A signal takes away every folder the run made for -o, however deep.
TEST_F(Platform, SignalTakesAwayDeepFoldersOfOutputDir) {
  for (int depth : {1, 16, 17, 40}) {
    SCOPED_TRACE(std::to_string(depth) + " folders");
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    write("song.qsn", score);
    std::string out = "d";
    for (int i = 1; i < depth; ++i) out += "/d";
    auto before = listing();
    pause = "writing";
    whenstopped = [&](pid_t pid) {
      EXPECT_TRUE(fs::is_directory(dir / out));
      ::kill(pid, SIGTERM);
    };
    Result r = run({"-o", out, "song"});
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(listing(), before);
  }
}

// Timed SIGKILLs across a large run: whenever it is killed, every part file is the old one or
// the complete new one, and nothing of the run's own is left (where the file system makes
// files without a name).
TEST_F(Platform, KilledOutrightAtAnyMomentLeavesNothing) {
  if (!unnamedfiles(dir)) GTEST_SKIP() << "the file system makes no files without a name";
  std::string six = "6 6\n4 4 0 6 0.0 0\n1 4 16 0.0\nA\nB\nC\nD\nE\nF\ntttttt\n./\n";
  for (int bar = 0; bar < 40000; ++bar)
    for (int staff = 0; staff < 6; ++staff) six += "c4 d e f /\n";
  write("six.qsn", six);
  pid_t first = startquiet(dir, {"-q", "six"});
  ASSERT_EQ(waitstatus(first), 0);
  const auto complete = listing();
  std::srand(20270104);
  for (int i = 0; i < 30; ++i) {
    if (i % 2 == 0)
      for (int p = 1; p <= 6; ++p) fs::remove(dir / ("six" + std::to_string(p) + ".qsn"));
    pid_t pid = startquiet(dir, {"-q", "six"});
    ::usleep(static_cast<useconds_t>(std::rand()) % 60000);
    ::kill(pid, SIGKILL);
    waitstatus(pid);
    auto now = listing();
    ASSERT_EQ(ownfiles(now).size(), 0u) << "run " << i;
    for (const auto& [name, what] : now) EXPECT_TRUE(what == complete.at(name)) << name;
  }
}

// Runs that run out of memory at every moment of a large run leave no new file: every part
// file is the old one or the complete new one.
TEST_F(Platform, OutOfMemoryAtAnyMomentLeavesNothing) {
#ifdef DOVREL_SANITIZED
  GTEST_SKIP() << "a sanitised program cannot run under a memory limit";
#endif
  write("song.qsn", longscore(200000));
  Result whole = run({"-q", "-o", "whole", "song"});
  ASSERT_EQ(whole.status, 0);
  const std::string p1 = slurp(dir / "whole" / "song1.qsn");
  write("song1.qsn", yesterday1);
  for (long mb = 24; mb <= 120; mb += 4) {
    memory = mb << 20;
    Result r = run({"-q", "song"});
    memory = -1;
    SCOPED_TRACE(std::to_string(mb) + " MB");
    auto now = listing();
    EXPECT_EQ(ownfiles(now).size(), 0u);
    std::string got = slurp(dir / "song1.qsn");
    EXPECT_TRUE(got == yesterday1 || got == p1);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    if (r.status == 0) write("song1.qsn", yesterday1);
  }
}

// The run fits in a small stack (64 KB, where the system's own small tools run): a score of a
// few pages, and one whose parts are finished side by side on threads.
TEST_F(Platform, RunsInASmallStack) {
#ifdef DOVREL_SANITIZED
  GTEST_SKIP() << "a sanitised program needs a larger stack";
#endif
  for (int bars : {400, 60000}) {
    SCOPED_TRACE(std::to_string(bars) + " bars");
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    write("song.qsn", longscore(bars));
    stack = -1;
    Result whole = run({"-q", "-o", "whole", "song"});
    ASSERT_EQ(whole.status, 0);
    stack = 64 * 1024;
    Result r = run({"song"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, bannerline + "\n");
    EXPECT_TRUE(slurp(dir / "song1.qsn") == slurp(dir / "whole" / "song1.qsn"));
    EXPECT_TRUE(slurp(dir / "song2.qsn") == slurp(dir / "whole" / "song2.qsn"));
  }
}

// An AN name whose folder is a link within the run's folder is taken where the link leads.
TEST_F(Platform, AnNameThroughALinkWithinTheFolder) {
  fs::create_directories(dir / "real" / "inner");
  fs::create_directory_symlink("real/inner", dir / "sub");
  write("song.qsn", anscore("sub/flute"));
  Result r = run({"-q", "song"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(slurp(dir / "real" / "inner" / "flute.qsn"), part("Flute", "c4 d e f /"));
}
