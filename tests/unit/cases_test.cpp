// End-to-end cases: each folder under tests/cases holds a score (and any other input files),
// the arguments, and under expected/ the part files, console lines and exit status the job
// must give, compared byte for byte. The job runs in memory.
//
// A case folder:
//   args            the command-line arguments, one per line (none: the prompt is used)
//   stdin           the answer at the prompt (absent: the end of the input)
//   *               every other file is an input file of the run, under its own name
//   expected/status the exit status
//   expected/stdout the standard output, expected/stderr the standard error (absent: empty)
//   expected/files/ every file the run writes, and no other
// Each case runs with the short way for plain lines and without it, and with the parts
// finished side by side and one after the other: the output is the same every way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "dovrel/job.h"
#include "testing.h"

namespace fs = std::filesystem;

namespace dovrel {
namespace {

using testing::slurp;

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

std::vector<std::string> casenames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(DOVREL_CASES))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Case : public ::testing::TestWithParam<std::string> {};

// Runs the case of folder dir with the given settings and compares what it gives.
void runcase(const fs::path& dir, Settings settings, bool bless) {
  MemoryWorld w;
  std::vector<std::string> args;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (e.is_directory()) continue;
    if (name == "args") {
      std::istringstream in(slurp(e.path()));
      for (std::string a; std::getline(in, a);) args.push_back(a);
    } else if (name == "stdin") {
      std::string a = slurp(e.path());
      if (!a.empty() && a.back() == '\n') a.pop_back();
      w.answer = a;
    } else if (name != "README") {
      w.files[name] = slurp(e.path());
    }
  }
  std::map<std::string, std::string> inputs = w.files;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  int status = runjob(w, static_cast<int>(argv.size()), argv.data(), settings);

  fs::path exp = dir / "expected";
  // DOVREL_BLESS=1 writes expected/ for a new case that has none yet, to be checked by hand
  // against what the score must give before it is committed.
  if (bless && std::getenv("DOVREL_BLESS") && !fs::exists(exp)) {
    fs::create_directories(exp / "files");
    std::ofstream(exp / "status") << status << "\n";
    if (!w.stdoutlines.empty())
      std::ofstream(exp / "stdout", std::ios::binary) << joined(w.stdoutlines);
    if (!w.stderrlines.empty())
      std::ofstream(exp / "stderr", std::ios::binary) << joined(w.stderrlines);
    for (const std::string& n : w.created)
      std::ofstream(exp / "files" / n, std::ios::binary) << w.files[n];
  }
  EXPECT_EQ(std::to_string(status) + "\n", slurp(exp / "status"));
  EXPECT_EQ(joined(w.stdoutlines), fs::exists(exp / "stdout") ? slurp(exp / "stdout") : "");
  EXPECT_EQ(joined(w.stderrlines), fs::exists(exp / "stderr") ? slurp(exp / "stderr") : "");

  std::map<std::string, std::string> written;
  for (const std::string& n : w.created) written[n] = w.files[n];
  std::map<std::string, std::string> expected;
  if (fs::exists(exp / "files"))
    for (const auto& e : fs::directory_iterator(exp / "files"))
      expected[e.path().filename().string()] = slurp(e.path());
  for (const auto& [name, text] : expected) {
    ASSERT_TRUE(written.count(name)) << "not written: " << name;
    EXPECT_EQ(written[name], text) << "in " << name;
  }
  for (const auto& [name, text] : written)
    EXPECT_TRUE(expected.count(name)) << "written but not expected: " << name;
  for (const auto& [name, text] : inputs)
    if (!written.count(name)) {
      EXPECT_EQ(w.files[name], text) << "input changed: " << name;
    }
}

TEST_P(Case, GivesItsPartsAndConsole) {
  fs::path dir = fs::path(DOVREL_CASES) / GetParam();
  struct Way {
    const char* what;
    bool fastlines, sidebyside;
  } ways[] = {{"as the program runs", true, false},
              {"without the short way for plain lines", false, false},
              {"the parts finished in parallel", true, true}};
  bool first = true;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    Settings settings;
    settings.fastlines = way.fastlines;
    settings.sidebyside = way.sidebyside;
    if (way.sidebyside) settings.threads = 3;
    runcase(dir, settings, first);
    first = false;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Case, ::testing::ValuesIn(casenames()), [](const auto& info) {
  std::string n = info.param;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
}  // namespace dovrel
