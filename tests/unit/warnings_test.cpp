// Warnings about what the score language cannot refuse: each fires on a score with the
// mistake it names, and on no sound score (the examples, the end-to-end cases, and scores
// made by the benchmark's generator). A warning changes nothing else of the run; --strict
// makes the warnings an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dovrel/job.h"
#include "testing.h"

namespace fs = std::filesystem;

// The benchmark's score generator, built into this test under another name.
int scoregen_main(int argc, char** argv);

namespace dovrel {
namespace {

using testing::slurp;
using Lines = std::vector<std::string>;

struct Ran {
  int status;
  Lines out, err;
  std::map<std::string, std::string> parts;
};

Ran runscore(const std::string& score, std::vector<const char*> args = {"song"},
             Settings settings = {}) {
  MemoryWorld w;
  w.files["song.qsn"] = score;
  Ran r;
  r.status = runjob(w, static_cast<int>(args.size()), args.data(), settings);
  r.out = w.stdoutlines;
  r.err = w.stderrlines;
  for (const std::string& n : w.created) r.parts[n] = w.files[n];
  return r;
}

// The warning lines (the first of each warning) a run gave.
Lines warnings(const Lines& err) {
  Lines w;
  for (const std::string& l : err)
    if (l.find(": warning: ") != std::string::npos) w.push_back(l);
  return w;
}

const std::string duet =
    "2 2 4 4 0 6 0.0 0\n"
    "1 1 16 0.0\n"
    "Flute\n"
    "Oboe\n"
    "tb\n"
    "./\n";

TEST(Warnings, EachMistakeGivesItsWarning) {
  struct Case {
    const char* what;
    std::string score;
    std::string warning;  // the first warning line
    std::string note;     // a piece of the note after it
  } cases[] = {
      {"a missing \"/\": the score ends with staff 2 in progress",
       duet + "c4 d e f /\ng4 a b c /\nc4 d e f\ng4 a b c /\n",
       "song.qsn:9: warning: the score ends inside an input block: staff 2 of 2 is in progress; "
       "the block began at line 9",
       "a \"/\" may be missing"},
      {"a first voice left open at the end", duet + "c4 d e f /\ng4 a b c /\nc4 d e f //\n",
       "song.qsn:9: warning: the score ends inside an input block: the first voice of staff 1 "
       "is still open (a \"//\" with no \"/\" after it); the block began at line 9",
       "other instruments' bars"},
      {"an instrument count one too high: the letters taken as a name, the closing line as "
       "the letters",
       "3 3 4 4 0 6 0.0 0\n1 1 16 0.0\nFlute\nOboe\ntb\n./\nc4 d e f /\ng4 a b c /\n",
       "song.qsn:6: warning: the staff-letter line has 2 letters for 3 staves", "instrument count"},
      {"a staff-letter line of 6 letters for 5 staves",
       "5 5 4 4 0 6 0.0 0\n1 1 16 0.0\nA\nB\nC\nD\nE\nttttbt\n./\nc /\nd /\ne /\nf /\ng /\n",
       "song.qsn:8: warning: the staff-letter line has 6 letters for 5 staves",
       "one letter per staff"},
      {"staff counts that add up to fewer staves",
       "3 -2\n1\n1\n4 4 0 6 0.0 0\n1 1 16 0.0\nFlute\nPiano\nttb\n./\nc /\nd /\ne /\n",
       "song.qsn:3: warning: the staff counts add up to 2 staves, but number 1 says 3",
       "staff counts after number 2"},
      {"a long line whose cut-off part holds the \"/\"",
       duet + "c4 d e f" + std::string(125, ' ') + "/\ng4 a b c /\n",
       "song.qsn:7: warning: the line is longer than 128 columns; dovrel reads its first 128",
       "holds a \"/\" that dovrel does not see"},
      {"a byte-order mark", "\xEF\xBB\xBF" + duet + "c4 d e f /\ng4 a b c /\n",
       "song.qsn:1: warning: the score begins with a UTF-8 byte-order mark (bytes EF BB BF); "
       "dovrel skips it",
       "save the score without the mark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ran r = runscore(c.score);
    ASSERT_FALSE(warnings(r.err).empty()) << ::testing::PrintToString(r.err);
    EXPECT_EQ(warnings(r.err)[0], c.warning);
    bool noted = false;
    for (const std::string& l : r.err)
      if (l.find(": note: ") != std::string::npos && l.find(c.note) != std::string::npos)
        noted = true;
    EXPECT_TRUE(noted) << ::testing::PrintToString(r.err);
    // A warning changes no console line, part file or status: the run is as it would be
    // with the warning's lines taken out of standard error.
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.parts.empty());
    for (const std::string& l : r.out) EXPECT_EQ(l.find("warning"), std::string::npos) << l;

    // --strict: the same warnings, then an error stop; no part file is written.
    Ran s = runscore(c.score, {"--strict", "song"});
    EXPECT_EQ(s.status, 1);
    EXPECT_TRUE(s.parts.empty());
    EXPECT_EQ(warnings(s.err), warnings(r.err));
    ASSERT_GE(s.err.size(), 2u);
    EXPECT_EQ(s.err.back(), "1");
    EXPECT_NE(s.err[s.err.size() - 2].find("song.qsn: error: "), std::string::npos);
    // And a check says the same.
    Ran n = runscore(c.score, {"-n", "--strict", "song"});
    EXPECT_EQ(n.status, 1);
    EXPECT_EQ(n.err, s.err);
  }
}

TEST(Warnings, TheByteOrderMarkIsAllThatChanges) {
  const std::string body = "c4 d e f /\ng4 a b c /\n";
  Ran plain = runscore(duet + body);
  Ran marked = runscore("\xEF\xBB\xBF" + duet + body);
  EXPECT_EQ(marked.status, 0);
  EXPECT_EQ(marked.out, plain.out);
  EXPECT_EQ(marked.parts, plain.parts);
  // A mark elsewhere is text like any other, and a score too short to hold one is read.
  EXPECT_TRUE(warnings(runscore(duet + "%\xEF\xBB\xBF\n" + body).err).empty());
  EXPECT_EQ(runscore("\xEF\xBB").status, 1);
}

// A sound score gives no warning.
void nowarning(const std::string& what, const std::string& score) {
  Settings oneafteranother;  // the parts of many small scores: no threads to start
  oneafteranother.sidebyside = false;
  Ran r = runscore(score, {"-n", "song"}, oneafteranother);
  EXPECT_TRUE(warnings(r.err).empty()) << what << ": " << ::testing::PrintToString(r.err);
}

TEST(Warnings, NoneOnTheExamplesAndTheCases) {
  for (const auto& e : fs::directory_iterator(fs::path(DOVREL_CASES) / ".." / ".." / "examples"))
    if (e.path().extension() == ".qsn") nowarning(e.path().string(), slurp(e.path()));
  int n = 0;
  for (const auto& e : fs::directory_iterator(DOVREL_CASES)) {
    fs::path score = e.path() / "song.qsn";
    if (!fs::exists(score)) continue;
    // The case of a long line is one of a warning by design.
    if (e.path().filename() == "long-line") continue;
    nowarning(e.path().filename().string(), slurp(score));
    ++n;
  }
  EXPECT_GT(n, 40);
}

TEST(Warnings, NoneOnGeneratedScores) {
  fs::path dir = fs::temp_directory_path() / ("dovrel-warnings-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string out = (dir / "gen.qsn").string();
  auto gen = [&](std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("scoregen")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(out.data());
    EXPECT_EQ(scoregen_main(static_cast<int>(argv.size()), argv.data()), 0);
    return slurp(out);
  };
  int scores = 0;
  for (int seed = 1; seed <= 2000; ++seed) {
    std::string lines = std::to_string(20 + seed % 200);
    nowarning("seed " + std::to_string(seed),
              gen({"--seed", std::to_string(seed), "--lines", lines}));
    ++scores;
  }
  for (int n : {1, 2, 5, 40}) {
    nowarning("restrun", gen({"--seed", std::to_string(n), "--restrun", std::to_string(n)}));
    nowarning("slashrun", gen({"--slashrun", std::to_string(n)}));
    nowarning("commentblock", gen({"--commentblock", std::to_string(n)}));
    nowarning("commentbody", gen({"--commentbody", std::to_string(n)}));
    scores += 4;
  }
  EXPECT_EQ(scores, 2016);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dovrel
