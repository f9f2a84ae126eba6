// Parts chosen by instrument name (-p horn, -p "Violin I",3): a name matches an instrument's
// name line, trimmed, without regard to case; one that matches no instrument or more than one
// is refused once the header is read, before anything is written, listing the instruments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing.h"

namespace dovrel {
namespace {

using testing::Lines;

// Four one-staff instruments of these names, a bar each.
std::string quartet(const Lines& names) {
  std::string s = "4 4\n4 4 0 6 0.0 0\n1 4 16 0.0\n";
  for (const std::string& n : names) s += n + "\n";
  return s + "tttt\n./\nc4 d e f /\ng4 a b c /\nc4 d e f /\ng4 a b c /\n";
}

const Lines strings{"Violin I", "  VIOLIN II  ", "viola", "Horn in F"};

TEST(PartNames, ChooseTheirParts) {
  struct Row {
    Lines names;  // of the score's instruments
    std::string list;
    Lines created;
  } rows[] = {
      {strings, "viola", {"song3.qsn"}},
      {strings, "VIOLA", {"song3.qsn"}},
      {strings, "violin i", {"song1.qsn"}},                // not "Violin II" as well
      {strings, "Violin II", {"song2.qsn"}},               // its line trimmed
      {strings, "  horn in f ", {"song4.qsn"}},            // the name given trimmed
      {strings, "Violin I,3", {"song1.qsn", "song3.qsn"}},  // names and numbers mixed
      {strings, "4,horn in f", {"song4.qsn"}},              // one part named twice
      {strings, "viola,1-2", {"song1.qsn", "song2.qsn", "song3.qsn"}},
      {{"Flute", "2", "Oboe", "Horn"}, "2", {"song2.qsn"}},  // digits are a number
      {{"Fl\xc3\xb6te", "Oboe", "Horn", "Tuba"}, "fl\xc3\xb6te", {"song1.qsn"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    testing::Run r(quartet(row.names), {"-p", row.list, "song"});
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.world.stdoutlines);
    EXPECT_EQ(r.world.created, row.created);
  }
}

TEST(PartNames, ThoseThatFitNoneOrManyAreRefused) {
  struct Row {
    Lines names;
    std::string list;
    std::string message;  // the run's last console line
  } rows[] = {
      {strings, "tuba",
       " There is no part named \"tuba\" to write: song.qsn has 4 instruments: 1 \"Violin I\", "
       "2 \"VIOLIN II\", 3 \"viola\", 4 \"Horn in F\"."},
      {strings, "violin",
       " There is no part named \"violin\" to write: song.qsn has 4 instruments: 1 \"Violin I\", "
       "2 \"VIOLIN II\", 3 \"viola\", 4 \"Horn in F\"."},
      {strings, "1,horn",  // a name refused after a good number
       " There is no part named \"horn\" to write: song.qsn has 4 instruments: 1 \"Violin I\", "
       "2 \"VIOLIN II\", 3 \"viola\", 4 \"Horn in F\"."},
      {{"Violin", "Cello", "violin", "VIOLIN"}, "Violin",
       " There is more than one part named \"Violin\" to write (parts 1, 3 and 4); give its "
       "number: song.qsn has 4 instruments: 1 \"Violin\", 2 \"Cello\", 3 \"violin\", 4 \"VIOLIN\"."},
      {{"Horn", "Tuba", "horn ", "Oboe"}, "horn",
       " There is more than one part named \"horn\" to write (parts 1 and 3); give its number: "
       "song.qsn has 4 instruments: 1 \"Horn\", 2 \"Tuba\", 3 \"horn\", 4 \"Oboe\"."},
      {{"", "", "", ""}, "flute",
       " There is no part named \"flute\" to write: song.qsn has 4 instruments: 1 (no name), "
       "2 (no name), 3 (no name), 4 (no name)."},
      {strings, "1;2",
       " There is no part named \"1;2\" to write: song.qsn has 4 instruments: 1 \"Violin I\", "
       "2 \"VIOLIN II\", 3 \"viola\", 4 \"Horn in F\"."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    MemoryWorld w;
    w.files = {{"song.qsn", quartet(row.names)}, {"song1.qsn", "yesterday\n"}};
    auto before = w.files;
    const char* argv[] = {"-p", row.list.c_str(), "song"};
    EXPECT_EQ(runjob(w, 3, argv), 1);
    ASSERT_FALSE(w.stdoutlines.empty());
    EXPECT_EQ(w.stdoutlines.back(), row.message);
    // A plain refusal: no score line, the refusal in one line on the standard error stream.
    EXPECT_EQ(w.stderrlines, Lines{"song.qsn: error: " + row.message.substr(1)});
    EXPECT_EQ(w.files, before);
    EXPECT_EQ(w.created, Lines{});
    EXPECT_TRUE(w.temps.empty());
  }
}

// The refusal comes once the header is read: a fault further on in the body is not reached,
// and a list or a check refuses the name as the run does.
TEST(PartNames, RefusedOnceTheHeaderIsRead) {
  std::string score = quartet(strings) + "c4 P\"x y\"z /\n";
  for (Lines args : {Lines{"-p", "tuba", "song"}, Lines{"-l", "-p", "tuba", "song"},
                     Lines{"-n", "-p", "tuba", "song"}}) {
    SCOPED_TRACE(args[0]);
    MemoryWorld w;
    w.files = {{"song.qsn", score}};
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    EXPECT_EQ(runjob(w, static_cast<int>(argv.size()), argv.data()), 1);
    ASSERT_FALSE(w.stdoutlines.empty());
    EXPECT_EQ(w.stdoutlines.back().rfind(" There is no part named \"tuba\"", 0), 0u);
    ASSERT_EQ(w.stderrlines.size(), 1u);
    EXPECT_EQ(w.stderrlines[0].rfind("song.qsn: error: There is no part named \"tuba\"", 0), 0u);
  }
}

}  // namespace
}  // namespace dovrel
