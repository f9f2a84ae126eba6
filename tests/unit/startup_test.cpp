// Start-up in whole runs: the bannerline, the job name from the command line or the prompt, the
// score file it names, the part files named after it, and the stops of start-up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dovrel/job.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Lines;

using testing::bannerline;
const Lines prompt = {" You could have entered a jobname on the command line,",
                      "       but you may enter one now:"};
// A score of one instrument and no body: the run writes one part file and no console line.
const std::string score = "1 1 4 4 0 6 0 0 1 2 16 0\nFlute\nx\n./\n";

// What a run left behind, copied out of its world so that tests can compare runs after the worlds
// are gone.
struct Outcome {
  int status;
  Lines out, err;
  std::vector<std::string> created;
};

// A run with these arguments (none: the prompt answers `answer`, or meets the end of the
// input) in a world holding these score files.
Outcome run(const std::vector<std::string>& args, std::optional<std::string> answer,
            const std::vector<std::string>& scores) {
  // Every score file gets the same text, so which file was opened shows in the names of the part
  // files and in the messages, not in what the parts hold.
  MemoryWorld w;
  for (const std::string& s : scores) w.files[s] = score;
  w.answer = answer;
  // The pointers borrow the strings of args, which outlive the call. No program name goes in
  // front: the first entry is already the first argument, and a run without arguments passes a
  // count of 0, which brings up the prompt.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  int status = runjob(w, static_cast<int>(argv.size()), argv.data());
  return {status, w.stdoutlines, w.stderrlines, w.created};
}

// The "Cannot find file" message shows the name in a field of at least 27 columns: "song.qsn" (8
// characters) gets 19 blanks after it, while a name of 27 or more comes back unchanged, not cut.
std::string pad27(std::string s) {
  if (s.size() < 27) s.resize(27, ' ');
  return s;
}

TEST(Startup, TheJobNameNamesTheScoreAndTheParts) {
  // With ".qsn" this makes 40 characters, well past the 27 columns of the message field, so a name
  // cut to that width would miss the file.
  const std::string longname = "abcdefghijklmnopqrstuvwxyz0123456789";  // 36 characters
  // The part is the job name with "1.qsn" added, and the job name is the argument less one final
  // .qsn or .QSN: "myjob.qsn.qsn" gives the job "myjob.qsn", the score "myjob.qsn.qsn" and the
  // part "myjob.qsn1.qsn". A mixed-case ".Qsn" is not taken off, so it shows up again in the
  // part's name even when the file "myjob.Qsn" itself is the score.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> answer;
    std::string scorefile;  // the only score file there is
    std::string part;       // the part file written
  } cases[] = {
      {"plain name", {"myjob"}, {}, "myjob.qsn", "myjob1.qsn"},
      {"with .qsn", {"myjob.qsn"}, {}, "myjob.qsn", "myjob1.qsn"},
      {"upper case, with .QSN", {"MYJOB.QSN"}, {}, "MYJOB.qsn", "MYJOB1.qsn"},
      {"mixed case extension stays", {"myjob.Qsn"}, {}, "myjob.Qsn.qsn", "myjob.Qsn1.qsn"},
      {".qsn in the middle stays", {"my.qsnjob"}, {}, "my.qsnjob.qsn", "my.qsnjob1.qsn"},
      {".QSN in the middle stays", {"my.QSN.job"}, {}, "my.QSN.job.qsn", "my.QSN.job1.qsn"},
      {"only the last extension goes", {"myjob.qsn.qsn"}, {}, "myjob.qsn.qsn", "myjob.qsn1.qsn"},
      {"trailing blanks are not part of the name", {"myjob.qsn   "}, {}, "myjob.qsn", "myjob1.qsn"},
      {"leading blanks are", {"  myjob"}, {}, "  myjob.qsn", "  myjob1.qsn"},
      {"inner blanks too", {"my job"}, {}, "my job.qsn", "my job1.qsn"},
      {"a long name is used whole", {longname + ".qsn"}, {}, longname + ".qsn", longname + "1.qsn"},
      {"a path", {"scores/myjob"}, {}, "scores/myjob.qsn", "scores/myjob1.qsn"},
      {"upper case file, when JOB.qsn is missing", {"MYJOB.QSN"}, {}, "MYJOB.QSN", "MYJOB1.qsn"},
      {"a mixed-case extension, when JOB.qsn is missing", {"myjob.Qsn"}, {}, "myjob.Qsn",
       "myjob.Qsn1.qsn"},
      {"no extension, when only JOB.QSN is there", {"MYJOB"}, {}, "MYJOB.QSN", "MYJOB1.qsn"},
      {"no extension at the prompt, only JOB.QSN there", {}, "song", "song.QSN", "song1.qsn"},
      {"no extension, a path, only JOB.QSN there", {"scores/song"}, {}, "scores/song.QSN",
       "scores/song1.qsn"},
      {"a job name beginning with a dash, after --", {"--", "-myjob"}, {}, "-myjob.qsn",
       "-myjob1.qsn"},
      {"only an extension", {".qsn"}, {}, ".qsn", "1.qsn"},
      {"a name ending in qsn without the point", {"jobqsn"}, {}, "jobqsn.qsn", "jobqsn1.qsn"},
      {"at the prompt", {}, "myjob", "myjob.qsn", "myjob1.qsn"},
      {"at the prompt, with .QSN", {}, "myjob.QSN", "myjob.qsn", "myjob1.qsn"},
      {"at the prompt, a CR at the end", {}, "myjob\r", "myjob.qsn", "myjob1.qsn"},
      {"at the prompt, .qsn and a CR", {}, "myjob.qsn\r", "myjob.qsn", "myjob1.qsn"},
      {"at the prompt, leading blanks kept", {}, "  myjob", "  myjob.qsn", "  myjob1.qsn"},
      {"at the prompt, a CR inside the name stays", {}, "my\rjob", "my\rjob.qsn", "my\rjob1.qsn"},
  };
  // The world holds a single score file, so status 0 shows that the search arrived at exactly that
  // name, whether at the first try or at a later one such as JOB.QSN.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = run(c.args, c.answer, {c.scorefile});
    EXPECT_EQ(o.status, 0) << ::testing::PrintToString(o.out);
    // The prompt's two lines are expected just when there are no arguments; a name given on the
    // command line must not bring them up.
    EXPECT_EQ(o.out,
              (c.args.empty() ? Lines{bannerline, prompt[0], prompt[1]} : Lines{bannerline}));
    EXPECT_EQ(o.err, Lines{});
    EXPECT_EQ(o.created, std::vector<std::string>{c.part});
  }
}

TEST(Startup, TheFullNameIsCheckedAndOpened) {
  // Files named after a name cut to 27 columns are not looked at.
  const std::string name24 = "abcdefghijklmnopqrstuvwx";
  // With ".qsn" the 24-letter name has 28 characters, and its first 27 end in ".qs"; the
  // 27-character name cut to 27 loses its whole extension. These cut names are the decoy files put
  // in the world below.
  const std::string name27 = "abcdefghijklmnopqrstuvwxyz0";
  Outcome o = run({name24}, {}, {name24 + ".qs"});
  EXPECT_EQ(o.status, 1);
  // No padding is expected here, since 28 characters already overfill the field of 27.
  EXPECT_EQ(o.out, (Lines{bannerline, " Cannot find file " + name24 + ".qsn"}));
  EXPECT_EQ(o.created, std::vector<std::string>{});

  o = run({name27}, {}, {name27});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, (Lines{bannerline, " Cannot find file " + name27 + ".qsn"}));

  // With the decoy and the full name both there, the run succeeds and names its part after the
  // whole job name.
  o = run({name27}, {}, {name27, name27 + ".qsn"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.created, std::vector<std::string>{name27 + "1.qsn"});
}

TEST(Startup, Stops) {
  const std::string nojob = " No was jobname entered. Restart and try again.";
  // Each row ends in status 1 with no part file made. The two longest rows mark the limit on a
  // typed name: 4096 bytes still lead to the search for the file, while 4097 are refused even
  // though a score of that name exists.
  struct Case {
    const char* what;
    // An empty or blank argument still counts as given: the run stops at once instead of
    // prompting.
    std::vector<std::string> args;
    // An empty string is an empty line typed at the prompt; no value is the end of the input. Both
    // end in the same message.
    std::optional<std::string> answer;
    std::vector<std::string> scores;
    // The whole standard output in order. The refusal must come last, because the loop takes the
    // expected standard error text from it.
    Lines out;
  } cases[] = {
      {"an empty argument", {""}, {}, {"song.qsn"}, {bannerline, nojob}},
      {"a blank argument", {"    "}, {}, {"song.qsn"}, {bannerline, nojob}},
      {"an empty answer", {}, "", {"song.qsn"}, {bannerline, prompt[0], prompt[1], nojob}},
      {"a blank answer", {}, "   ", {"song.qsn"}, {bannerline, prompt[0], prompt[1], nojob}},
      {"an answer of a CR", {}, "\r", {"song.qsn"}, {bannerline, prompt[0], prompt[1], nojob}},
      {"the end of the input at the prompt",
       {},
       std::nullopt,
       {"song.qsn"},
       {bannerline, prompt[0], prompt[1], nojob}},
      {"no score file", {"song"}, {}, {}, {bannerline, " Cannot find file " + pad27("song.qsn")}},
      {"no score file, name given with .qsn",
       {"song.qsn"},
       {},
       {},
       {bannerline, " Cannot find file " + pad27("song.qsn")}},
      {"the mixed-case extension is part of the name",
       {"song.Qsn"},
       {},
       {"song.qsn"},
       {bannerline, " Cannot find file " + pad27("song.Qsn.qsn")}},
      {"upper-case score file missing",
       {"song.QSN"},
       {},
       {},
       {bannerline, " Cannot find file " + pad27("song.qsn")}},
      {"a file of the name itself is read only when it ends in .qsn in some case",
       {"song"},
       {},
       {"song"},
       {bannerline, " Cannot find file " + pad27("song.qsn")}},
      {"leading blanks shown",
       {"  song"},
       {},
       {"song.qsn"},
       {bannerline, " Cannot find file " + pad27("  song.qsn")}},
      {"no score file, asked at the prompt",
       {},
       "song",
       {},
       {bannerline, prompt[0], prompt[1], " Cannot find file " + pad27("song.qsn")}},
      {"23 characters fill the field exactly",
       {"abcdefghijklmnopqrstuvw"},
       {},
       {},
       {bannerline, " Cannot find file abcdefghijklmnopqrstuvw.qsn"}},
      // A name typed at the prompt is refused beyond 4096 bytes.
      {"4096 bytes typed",
       {},
       std::string(4096, 'a'),
       {},
       {bannerline, prompt[0], prompt[1], " Cannot find file " + std::string(4096, 'a') + ".qsn"}},
      {"4097 bytes typed",
       {},
       std::string(4097, 'a'),
       {std::string(4097, 'a') + ".qsn"},
       {bannerline, prompt[0], prompt[1],
        " The job name typed is longer than 4096 bytes; dovrel reads no further."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = run(c.args, c.answer, c.scores);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.out);
    // The refusal on standard error too, naming the score once its name is known.
    std::string what = c.out.back().substr(1);
    // Drops the blanks that pad the name to 27 columns, since standard error carries the message
    // without them; the blank in front went with substr above.
    what.resize(static_cast<size_t>(trimlen(what, static_cast<int>(what.size()))));
    // Stops this test before err[0] is read if there is no line.
    ASSERT_EQ(o.err.size(), 1u);
    // One check serves all rows: the message follows either the program's name, or a score name
    // ending in .qsn.
    EXPECT_TRUE(o.err[0] == "dovrel: error: " + what ||
                o.err[0].ends_with(".qsn: error: " + what))
        << o.err[0];
    EXPECT_EQ(o.created, std::vector<std::string>{});
  }
}

TEST(Startup, AScoreFileThatCannotBeRead) {
  struct Case {
    const char* what;
    bool folder;
    // A piece of the message to look for; the rest of the wording is left open.
    std::string reason;
  } cases[] = {
      {"a folder", true, "Is a directory"},
      {"a read error", false, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryWorld w;
    if (c.folder) {
      w.folders.insert("song.qsn");
    } else {
      // The file exists and is found by name, but reading it fails, which sets this apart from a
      // missing file.
      w.files["song.qsn"] = score;
      w.unreadable.insert("song.qsn");
    }
    const char* argv[] = {"song"};
    EXPECT_EQ(runjob(w, 1, argv), 1);
    ASSERT_EQ(w.stdoutlines.size(), 2u) << ::testing::PrintToString(w.stdoutlines);
    EXPECT_EQ(w.stdoutlines[0], bannerline);
    EXPECT_NE(w.stdoutlines[1].find("song.qsn"), std::string::npos) << w.stdoutlines[1];
    EXPECT_NE(w.stdoutlines[1].find(c.reason), std::string::npos) << w.stdoutlines[1];
    // Standard error repeats the console message without its leading blank, after the score's name
    // and with no line number.
    EXPECT_EQ(w.stderrlines, Lines{"song.qsn: error: " + w.stdoutlines[1].substr(1)});
    EXPECT_EQ(w.created, std::vector<std::string>{});
  }
}

TEST(Startup, ALongScoreLineIsReportedOnce) {
  // The header reads its numbers' line twice (it steps back over it); the warning comes once.
  MemoryWorld w;
  // The numbers take 24 columns and 110 blanks follow, so the x stands in column 135. The first
  // 128 columns still hold the whole header line, and the run can go on to write its part.
  w.files["song.qsn"] = "1 1 4 4 0 6 0 0 1 2 16 0" + std::string(110, ' ') + "x\nFlute\nx\n./\n";
  const char* argv[] = {"song"};
  EXPECT_EQ(runjob(w, 1, argv), 0);
  EXPECT_EQ(w.stdoutlines, Lines{bannerline});
  // The line is quoted without the blanks that follow its numbers. Comparing the whole stream is
  // what catches a second warning.
  EXPECT_EQ(w.stderrlines,
            testing::located("song.qsn", 1,
                             "the line is longer than 128 columns; dovrel reads its first 128",
                             "1 1 4 4 0 6 0 0 1 2 16 0", "warning"));
  EXPECT_EQ(w.created, std::vector<std::string>{"song1.qsn"});
}

TEST(Startup, ManyJobsInOneProcess) {
  // Each run has its own state: a second run is not touched by the first.
  Outcome a = run({"a"}, {}, {"a.qsn"});
  // The worlds are separate, so a trace of the first run here could come only from state kept in
  // the process.
  Outcome b = run({"b"}, {}, {"b.qsn"});
  EXPECT_EQ(a.created, std::vector<std::string>{"a1.qsn"});
  EXPECT_EQ(b.created, std::vector<std::string>{"b1.qsn"});
  EXPECT_EQ(b.out, Lines{bannerline});
}

}  // namespace
}  // namespace dovrel
