// The real program against the faults of the platform's file layer: each run takes place in a
// fresh temporary folder and must end with exit status 1, a message naming the file and the
// reason, and nothing else in the folder changed. One successful run shows the real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string banner = " This is dovrel for QSN 2.511, 12 August 06";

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

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Result {
  int status = -1;
  std::string out, err;
};

class Platform : public ::testing::Test {
 protected:
  fs::path dir, logs;
  std::string stdoutto;  // where the standard output goes, when not to a log
  int threads = 0;       // when set, the run's user may have at most this many threads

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
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(101);
      int fi = ::open(in, O_RDONLY);
      int fo = ::open(stdoutto.empty() ? out.c_str() : stdoutto.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fi < 0 || fo < 0 || fe < 0) ::_exit(102);
      ::dup2(fi, 0);
      ::dup2(fo, 1);
      ::dup2(fe, 2);
      // Root is not bound by the limit on threads: the run then runs as nobody.
      if ((nobody || threads > 0) && ::geteuid() == 0 &&
          (::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(104);
      rlimit lim{static_cast<rlim_t>(threads), static_cast<rlim_t>(threads)};
      if (threads > 0 && ::setrlimit(RLIMIT_NPROC, &lim) != 0) ::_exit(105);
      // The leak check of a sanitised build needs a thread of its own at the end.
      if (threads > 0) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string opts = asan != nullptr && *asan != 0 ? std::string(asan) + ":" : "";
        ::setenv("ASAN_OPTIONS", (opts + "detect_leaks=0").c_str(), 1);
      }
      std::vector<char*> argv{const_cast<char*>(DOVREL_BINARY)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(DOVREL_BINARY, argv.data());
      ::_exit(nobody || threads > 0 ? 104 : 103);  // nobody may not reach the program's folder
    }
    int ws = 0;
    ::waitpid(pid, &ws, 0);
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
  EXPECT_EQ(r.out, banner + "\n Cannot read file song.qsn: Is a directory\n");
  EXPECT_EQ(r.err, "");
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
  EXPECT_EQ(r.out, banner + "\n Cannot read file song.qsn: Input/output error\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listing(), before);
}

TEST_F(Platform, PartFileNameThatIsAFolder) {
  write("song.qsn", score);
  fs::create_directory(dir / "song1.qsn");
  auto before = listing();
  Result r = run({"song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "\n Cannot create part file song1.qsn: Is a directory\n");
  EXPECT_EQ(r.err, "");
  // Part 2 is not written after part 1 failed.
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
  EXPECT_EQ(r.out, banner + "\n Cannot create part file song1.qsn: Permission denied\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listing(), before);
}

TEST_F(Platform, PartFileWhoseWritingFails) {
  write("song.qsn", score);
  fs::create_symlink("/dev/full", dir / "song1.qsn");
  auto before = listing();
  Result r = run({"song"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "\n Cannot write part file song1.qsn: No space left on device\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listing(), before);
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
  EXPECT_EQ(r.out, banner +
                       "\n You could have entered a jobname on the command line,"
                       "\n       but you may enter one now:"
                       "\n No was jobname entered. Restart and try again.\n");
  EXPECT_EQ(r.err, "");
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
  EXPECT_EQ(r.out, banner + "\n");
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
  EXPECT_EQ(r.out, banner + "\n \n User-defined part file name must be in quotes\n");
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
  for (std::vector<std::string> args : {std::vector<std::string>{"--frob", "song"},
                                        std::vector<std::string>{"song", "-o"},
                                        std::vector<std::string>{"-p", "1-", "song"}}) {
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
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--check", "song"}, std::vector<std::string>{"-n", "-o", "parts", "song"},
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
  EXPECT_EQ(r.out, banner + "\n Cannot create part file song1.qsn: Permission denied\n");
}

TEST_F(Platform, OutputDirIsMadeAndHoldsTheParts) {
  write("song.qsn", score);
  Result r = run({"-q", "-o", "parts/first", "song"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(dir / "parts" / "first" / "song1.qsn"), part("Flute", "c4 d e f /"));
  EXPECT_EQ(slurp(dir / "parts" / "first" / "song2.qsn"), part("Oboe", "g4 a b c /"));
  EXPECT_FALSE(fs::exists(dir / "song1.qsn"));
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
