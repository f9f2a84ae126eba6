// The command line's options in whole runs in memory: usage errors, several job names, the
// folder of the part files, the part selection, the check, the list and the quiet run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "dovrel/finish.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Lines;

using testing::bannerline;

// Three one-staff instruments; the horn rests for three bars, the oboe's part ends resting.
const std::string trio =
    "3 3\n"
    "4 4 0 6 0.0 0\n"
    "1 4 16 0.0\n"
    "Flute\n"
    "Oboe\n"
    "Horn\n"
    "ttt\n"
    "./\n"
    "c4 d e f /\nr0 /\nr0 /\n"
    "g4 a b c /\nr0 /\nr0 /\n"
    "c4 e g c /\nr0 /\nr0 /\n"
    "f4 e d c /\nr0 /\nc1 /\n";

// What a run left in its world.
struct Outcome {
  int status = -1;
  Lines out, err, created;
  std::map<std::string, std::string> files, before;
  std::set<std::string> folders;
};

// A run with these arguments in a world holding the given files.
Outcome run(const Lines& args, const std::map<std::string, std::string>& files = {
                                   {"song.qsn", trio}}) {
  MemoryWorld w;
  w.files = files;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Outcome o;
  o.status = runjob(w, static_cast<int>(argv.size()), argv.data());
  o.out = w.stdoutlines;
  o.err = w.stderrlines;
  o.created = w.created;
  o.files = w.files;
  o.before = files;
  o.folders = w.folders;
  return o;
}

// A wrong command line: one line on the standard error stream naming the fault and pointing at
// the help, status 2, and nothing read (no bannerline) or written.
TEST(UsageErrors, OneLineStatusTwoNothingDone) {
  struct Row {
    Lines args;
    std::string named;  // what the line names
  } rows[] = {
      {{"-x"}, "unknown option -x"},
      {{"song", "--frob"}, "unknown option --frob"},
      {{"--helps"}, "unknown option --helps"},
      {{"--VERSION"}, "unknown option --VERSION"},
      {{"-qx", "song"}, "unknown option -x"},
      {{"-o"}, "option --output-dir needs an argument"},
      {{"-o", "", "song"}, "option --output-dir needs the name of a folder"},
      {{"--output-dir=", "-q", "song"}, "option --output-dir needs the name of a folder"},
      {{"--output-dir=", "song"}, "option --output-dir needs the name of a folder"},
      {{"--parts=", "song"}, "option --parts needs a part list, such as 2 or 1,3-4"},
      {{"song", "--parts"}, "option --parts needs an argument"},
      {{"-p", "0", "song"}, "bad part list '0'"},
      {{"-p", "13", "song"}, "bad part list '13'"},
      {{"-p", "3-1", "song"}, "bad part list '3-1'"},
      {{"-p", "2,", "song"}, "bad part list '2,'"},
      {{"-p", "", "song"}, "bad part list ''"},
      {{"-p", "horn,,2", "song"}, "bad part list 'horn,,2'"},
      {{"-p", " ", "song"}, "bad part list ' '"},
      {{"-p", "1--2", "song"}, "bad part list '1--2'"},
      {{"--json", "song"}, "option --json goes with --list"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    Outcome o = run(r.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, Lines{});
    ASSERT_EQ(o.err.size(), 1u);
    const std::string& l = o.err[0];
    EXPECT_EQ(l.rfind("dovrel: " + r.named, 0), 0u) << l;
    EXPECT_NE(l.find("dovrel --help"), std::string::npos) << l;
    EXPECT_EQ(o.created, Lines{});
    EXPECT_EQ(o.files, o.before);
  }
}

TEST(JobNames, EachIsAJobOfItsOwnAndTheStatusIsTheHighest) {
  const std::string solo = "1 1 4 4 0 6 0 0 1 2 16 0\nFlute\nx\n./\nc4 /\n";
  Outcome o = run({"a", "missing", "b.qsn"}, {{"a.qsn", solo}, {"b.qsn", solo}});
  EXPECT_EQ(o.status, 1);
  // Each job greets; the missing score stops its own job only.
  EXPECT_EQ(o.out,
            (Lines{bannerline, bannerline,
                   " Cannot find file missing.qsn" + std::string(27 - 11, ' '), bannerline}));
  EXPECT_EQ(o.created, (Lines{"a1.qsn", "b1.qsn"}));

  // Two good jobs: status 0; the prompt is not used.
  o = run({"a", "b"}, {{"a.qsn", solo}, {"b.qsn", solo}});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, (Lines{bannerline, bannerline}));

  // Options apply to every job, wherever they stand; "--" ends them.
  o = run({"a", "-q", "--", "-b"}, {{"a.qsn", solo}, {"-b.qsn", solo}});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, Lines{});
  EXPECT_EQ(o.created, (Lines{"a1.qsn", "-b1.qsn"}));
}

TEST(OutputDir, PartsGoIntoTheFolderUnderTheirNames) {
  const std::string an = "2 2 4 4 0 6 0 0 1 2 16 0\nFlute\nOboe\ntt\n./\nAN2\"oboe\"\nc4 /\nd4 /\n";
  struct Row {
    Lines args;
    std::map<std::string, std::string> files;
    Lines created;
  } rows[] = {
      {{"-o", "parts", "song"}, {{"song.qsn", trio}}, {"parts/song1.qsn", "parts/song2.qsn",
                                                       "parts/song3.qsn"}},
      {{"--output-dir=parts/", "song"}, {{"song.qsn", trio}}, {"parts/song1.qsn",
                                                               "parts/song2.qsn",
                                                               "parts/song3.qsn"}},
      // The job name's last component names the parts.
      {{"-o", "out", "scores/song"}, {{"scores/song.qsn", trio}}, {"out/song1.qsn",
                                                                   "out/song2.qsn",
                                                                   "out/song3.qsn"}},
      // Without the option, parts stay beside the score.
      {{"scores/song"}, {{"scores/song.qsn", trio}}, {"scores/song1.qsn", "scores/song2.qsn",
                                                      "scores/song3.qsn"}},
      // An AN name is taken inside the folder.
      {{"-o", "parts", "duo"}, {{"duo.qsn", an}}, {"parts/duo1.qsn", "parts/oboe.qsn"}},
      // Without the option, an AN name is taken beside the score, with the other parts.
      {{"scores/duo"}, {{"scores/duo.qsn", an}}, {"scores/duo1.qsn", "scores/oboe.qsn"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    Outcome o = run(r.args, r.files);
    EXPECT_EQ(o.status, 0) << ::testing::PrintToString(o.out);
    EXPECT_EQ(o.created, r.created);
  }
  Outcome o = run({"-o", "parts", "song"});
  EXPECT_EQ(o.folders.count("parts"), 1u);
  // A run that stops takes the folder it made away again.
  Outcome stopped = run({"-o", "parts", "song"}, {{"song.qsn", trio + "%1Tt\n"}});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.folders.count("parts"), 0u);
  Outcome plain = run({"song"});
  for (int p = 1; p <= 3; ++p) {
    std::string n = std::to_string(p);
    EXPECT_EQ(o.files["parts/song" + n + ".qsn"], plain.files["song" + n + ".qsn"]) << p;
  }
  // The clash check compares where the files really go: an AN name that lands on the score.
  o = run({"-o", "scores", "scores/duo"},
          {{"scores/duo.qsn", "1 1 4 4 0 6 0 0 1 2 16 0\nFlute\nx\n./\nAN1\"duo\"\nc4 /\n"}});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.created, Lines{});
  ASSERT_EQ(o.out.size(), 2u);
  EXPECT_NE(o.out[1].find("scores/duo.qsn, which is the score file"), std::string::npos)
      << o.out[1];
  // A folder that cannot be made: the run stops before any part file is written.
  o = run({"-o", "song.qsn", "song"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.created, Lines{});
  EXPECT_EQ(o.out.back(),
            " Cannot create the folder song.qsn for the part files: File exists");
}

TEST(Parts, OnlyTheChosenPartsAreWritten) {
  struct Row {
    std::string list;
    Lines created;
  } rows[] = {
      {"2", {"song2.qsn"}},
      {"3,1", {"song1.qsn", "song3.qsn"}},
      {"1-2", {"song1.qsn", "song2.qsn"}},
      {"2-3,2", {"song2.qsn", "song3.qsn"}},
  };
  Outcome all = run({"song"});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.list);
    std::map<std::string, std::string> files{{"song.qsn", trio}};
    for (int p = 1; p <= 3; ++p) files["song" + std::to_string(p) + ".qsn"] = "old";
    Outcome o = run({"-p", r.list, "song"}, files);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.created, r.created);
    for (int p = 1; p <= 3; ++p) {
      std::string n = "song" + std::to_string(p) + ".qsn";
      bool chosen = std::find(r.created.begin(), r.created.end(), n) != r.created.end();
      EXPECT_EQ(o.files[n], chosen ? all.files[n] : "old") << n;
    }
  }
  // The progress lines are those of the chosen parts alone: part 2 ends in a rest run.
  Outcome two = run({"-p", "3", "song"});
  EXPECT_EQ(two.out, (Lines{bannerline, " Inserting rm, iv,nmbr: 3 3"}));

  // A part the score does not have.
  Outcome o = run({"-p", "2,4", "song"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            (Lines{bannerline, " There is no part 4 to write: song.qsn has 3 instruments."}));
  EXPECT_EQ(o.created, Lines{});
}

// A stop in a part that is not chosen does not stop the run: the part is not finished.
TEST(Parts, APartNotChosenIsNotFinished) {
  // Part 2 of a part pass ends after a text command line: its lines end too early.
  const std::string score =
      "2 2 4 4 0 6 0 0 1 2 16 0\nFlute\nOboe\ntt\n./\nc4 /\nd4 /\n%2Tt\n";
  Outcome bad = run({"song"}, {{"song.qsn", score}});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.created, Lines{});
  Outcome o = run({"-p", "1", "song"}, {{"song.qsn", score}});
  EXPECT_EQ(o.status, 0) << ::testing::PrintToString(o.err);
  EXPECT_EQ(o.created, Lines{"song1.qsn"});
  // Part 1 as the score without part 2's line gives it.
  Outcome good = run({"song"}, {{"song.qsn", score.substr(0, score.size() - 5)}});
  EXPECT_EQ(o.files["song1.qsn"], good.files["song1.qsn"]);
}

// Chosen parts, finished in parallel, give what finishing them one after the other gives.
TEST(Parts, InParallelAsOneAfterTheOther) {
  std::map<std::string, std::string> seen[2];
  Lines out[2];
  for (int mode = 0; mode < 2; ++mode) {
    MemoryWorld w;
    w.files["song.qsn"] = trio;
    Config config;
    config.settings.sidebyside = mode == 1;
    config.settings.threads = 3;
    config.chosen.parts.fill(false);
    config.chosen.parts[1] = config.chosen.parts[3] = true;
    Job job(w, config);
    onejob(job, "song");
    EXPECT_EQ(w.created, (Lines{"song1.qsn", "song3.qsn"})) << mode;
    seen[mode] = w.files;
    out[mode] = w.stdoutlines;
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(out[0], out[1]);
}

TEST(Check, TheWholeRunButNoFile) {
  Outcome real = run({"song"});
  for (const char* opt : {"-n", "--check"}) {
    SCOPED_TRACE(opt);
    std::map<std::string, std::string> files{{"song.qsn", trio}, {"song2.qsn", "old"}};
    Outcome o = run({opt, "song"}, files);
    EXPECT_EQ(o.status, 0);
    // The console of a real run, and no file made or changed.
    EXPECT_EQ(o.out, real.out);
    EXPECT_EQ(o.created, Lines{});
    EXPECT_EQ(o.files, files);
  }
  // A score that stops the run stops the check the same way.
  const std::string bad = "1 1 4 4 0 6 0 0 1 2 16 0\nFlute\nx\n./\nAN1\"flute\nc4 /\n";
  Outcome stop = run({"song"}, {{"song.qsn", bad}});
  Outcome o = run({"-n", "song"}, {{"song.qsn", bad}});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, stop.out);
  EXPECT_EQ(o.err, stop.err);
  // A part file that could not be made fails the check as it would fail the run.
  MemoryWorld folder;
  folder.files["song.qsn"] = trio;
  folder.uncreatable.insert("song2.qsn");
  const char* argv[] = {"--check", "song"};
  EXPECT_EQ(runjob(folder, 2, argv), 1);
  EXPECT_EQ(folder.stdoutlines.back(), " Cannot create part file song2.qsn: Permission denied");
  EXPECT_EQ(folder.created, Lines{});
  // With -o, the folder is not made either.
  o = run({"-n", "-o", "parts", "song"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.folders.count("parts"), 0u);
}

TEST(List, ATableOfThePartsAndNoFile) {
  const std::string score =
      "4 -3 1 2 1\n4 4 0 6 0.0 0\n1 4 16 0.0\nFlute\nPiano\nHorn\ntbbt\n./\n"
      "AN3\"horn\"\n"
      "c4 /\nc4 /\ne4 /\nr0 /\n"
      "d4 /\nd4 /\nf4 /\nr0 /\n"
      "e4 /\ne4 /\ng4 /\nr0 /\n";
  Outcome o = run({"-l", "song"}, {{"song.qsn", score}});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.created, Lines{});
  EXPECT_EQ(o.err, Lines{});
  // The lines of each part are those a real run writes; part 3 merges one rest run.
  Outcome real = run({"song"}, {{"song.qsn", score}});
  auto lines = [&](const std::string& f) {
    return std::to_string(std::count(real.files[f].begin(), real.files[f].end(), '\n'));
  };
  EXPECT_EQ(o.out,
            (Lines{" Part  Instrument  Staves  Part file  Lines  Rests merged  Change",
                   "    1  Flute            1  song1.qsn     " + lines("song1.qsn") + "             0  new",
                   "    2  Piano            2  song2.qsn     " + lines("song2.qsn") + "             0  new",
                   "    3  Horn             1  horn.qsn      " + lines("horn.qsn") + "             1  new"}));
  // The selection and the folder show in the table.
  o = run({"--list", "-p", "3", "-o", "parts", "song"}, {{"song.qsn", score}});
  ASSERT_EQ(o.out.size(), 2u);
  EXPECT_EQ(o.out[1].find("    3  Horn"), 0u) << o.out[1];
  EXPECT_NE(o.out[1].find("parts/horn.qsn"), std::string::npos);
  // A run that stops prints its messages and no table.
  o = run({"-l", "song"}, {{"song.qsn", score + "%1Tt\n"}});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out.back().find(" Part "), std::string::npos);
}

// A large score's parts are finished side by side: the table counts them all the same.
TEST(List, ALargeScoreFinishedSideBySide) {
  std::string big = trio;
  while (big.size() < (size_t{1} << 20) + 1000)
    big += "c4 d e f /\nr0 /\nr0 /\ng4 a b c /\nr0 /\nr0 /\nf4 e d c /\nr0 /\nc1 /\n";
  Outcome real = run({"song"}, {{"song.qsn", big}});
  Outcome list = run({"-l", "song"}, {{"song.qsn", big}});
  ASSERT_EQ(real.status, 0);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(list.created, Lines{});
  ASSERT_EQ(list.out.size(), 4u);
  for (int p = 1; p <= 3; ++p) {
    std::string file = "song" + std::to_string(p) + ".qsn";
    const std::string& text = real.files[file];
    std::string inserted = " Inserting rm, iv,nmbr: " + std::to_string(p) + " ";
    long long rests = std::count_if(
        real.out.begin(), real.out.end(),
        [&](const std::string& l) { return l.rfind(inserted, 0) == 0; });
    std::string row = list.out[static_cast<size_t>(p)];
    std::istringstream cells(row);
    std::string num, name, staves, shown, lines, merged;
    cells >> num >> name >> staves >> shown >> lines >> merged;
    EXPECT_EQ(shown, file) << row;
    EXPECT_EQ(lines, std::to_string(std::count(text.begin(), text.end(), '\n'))) << row;
    EXPECT_EQ(merged, std::to_string(rests)) << row;
  }
}

TEST(Quiet, NoProgressLinesButMessagesAndWarningsStay) {
  Outcome loud = run({"song"});
  Outcome o = run({"-q", "song"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, Lines{});
  EXPECT_EQ(o.files, loud.files);
  ASSERT_FALSE(loud.out.empty());

  // A meter without a whole-bar rest, a long line and a stop: their lines stay.
  const std::string score = "1 1 5 4 0 6 0 0 1 2 16 0\nFlute\nx\n./\nc4 d e f g /" +
                            std::string(130, ' ') + "x\nr0 /\nr0 /\nm3x\n";
  Outcome stop = run({"song"}, {{"song.qsn", score}});
  o = run({"--quiet", "song"}, {{"song.qsn", score}});
  EXPECT_EQ(o.status, 1);
  Lines kept;
  for (const std::string& l : stop.out)
    if (l != bannerline) kept.push_back(l);
  EXPECT_EQ(o.out, kept);
  EXPECT_EQ(o.err, stop.err);
  ASSERT_GE(o.err.size(), 2u);
  EXPECT_NE(o.err[0].find("warning: the line is longer"), std::string::npos);
}

// Progress is told apart by the call that says it, not by its text: a quiet world leaves out
// every progress line and keeps every other line, however it reads; the multi-bar rests are
// counted by part, quiet or not.
TEST(Quiet, ProgressIsToldByItsCall) {
  for (bool quiet : {true, false}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    MemoryWorld w;
    RunWorld run(w, quiet, false);
    run.progress({Progress::banner}, bannerline);
    run.progress({Progress::restinserted, 2, 4}, " Inserting rm, iv,nmbr: 2 4");
    run.progress({Progress::restinserted, 2, 3}, " Inserting rm, iv,nmbr: 2 3");
    run.progress({Progress::endedinrest}, " All done!");
    run.out(" All done!");  // reads like progress, and is none
    run.out(bannerline);
    Lines progress{bannerline, " Inserting rm, iv,nmbr: 2 4", " Inserting rm, iv,nmbr: 2 3",
                   " All done!"};
    Lines others{" All done!", bannerline};
    Lines want = others;
    if (!quiet) want.insert(want.begin(), progress.begin(), progress.end());
    EXPECT_EQ(w.stdoutlines, want);
    EXPECT_EQ(run.rests[2], 2);
    EXPECT_EQ(run.rests[1], 0);
  }
}

}  // namespace
}  // namespace dovrel
