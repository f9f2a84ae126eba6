// The end of the job puts the part files in place only when every part is complete: a run
// that stops for any reason leaves every part file it found as it was, and one that gets
// through replaces them all, in part order.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dovrel/job.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Lines;

// Three instruments of one staff; a "%3m35" line gives part 3 alone a meter line with no
// note-length code, which stops the run while part 3 is finished.
const std::string trio =
    "3 3\n4 4 0 6 0.0 0\n1 4 16 0.0\nFlute\nOboe\nHorn\nttt\n./\n"
    "c4 d e f /\ng4 a b c /\nc4 d e f /\n";

TEST(EndJob, AStoppedRunLeavesEveryPartFileAsItWas) {
  struct Row {
    const char* fault;
    std::string body;
    std::string full, uncreatable, folder;  // a part file that fails so
  } rows[] = {
      {"a stop while part 3 is finished", "%3m35\nc4 d e f /\ng4 a b c /\nc4 d e f /\n", "", "",
       ""},
      {"part 2 cannot be written", "", "song2.qsn", "", ""},
      {"part 3 cannot be created", "", "", "song3.qsn", ""},
      {"a folder at part 3's name", "", "", "", "song3.qsn"},
      {"a stop in the body", "c4 P\"x y\"z /\n", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    MemoryWorld w;
    w.files = {{"song.qsn", trio + row.body}, {"song1.qsn", "one\n"}, {"song2.qsn", "two\n"}};
    if (!row.full.empty()) w.fullfiles.insert(row.full);
    if (!row.uncreatable.empty()) w.uncreatable.insert(row.uncreatable);
    if (!row.folder.empty()) w.folders.insert(row.folder);
    auto before = w.files;
    const char* argv[] = {"song"};
    EXPECT_EQ(runjob(w, 1, argv), 1);
    EXPECT_EQ(w.files, before);
    EXPECT_EQ(w.created, Lines{});
    EXPECT_TRUE(w.temps.empty());
  }
  MemoryWorld w;
  w.files = {{"song.qsn", trio}, {"song1.qsn", "one\n"}, {"song2.qsn", "two\n"}};
  const char* argv[] = {"song"};
  EXPECT_EQ(runjob(w, 1, argv), 0);
  EXPECT_EQ(w.created, (Lines{"song1.qsn", "song2.qsn", "song3.qsn"}));
  EXPECT_NE(w.files["song1.qsn"], "one\n");
  EXPECT_TRUE(w.temps.empty());
}

// The world puts part files in place in the order it is given, whatever the order they were
// made in, and only when each is complete.
TEST(EndJob, TheWorldPutsCompletePartFilesInPlaceInTheOrderGiven) {
  MemoryWorld w;
  w.files["a.qsn"] = "old a\n";
  auto b = w.createpart("b.qsn");
  auto a = w.createpart("a.qsn");
  a->write("new a\n", 6);
  b->write("new b\n", 6);
  EXPECT_EQ(w.files["a.qsn"], "old a\n");  // nothing seen before the commit
  a->close();
  try {
    w.commit({"a.qsn", "b.qsn"});
    ADD_FAILURE() << "an unclosed part file put in place";
  } catch (const IoError& e) {
    EXPECT_EQ(e.name, "b.qsn");
  }
  EXPECT_EQ(w.files["a.qsn"], "old a\n");
  EXPECT_EQ(w.created, Lines{});
  b->close();
  w.commit({"a.qsn", "b.qsn"});
  EXPECT_EQ(w.created, (Lines{"a.qsn", "b.qsn"}));
  EXPECT_EQ(w.files["a.qsn"], "new a\n");
  EXPECT_EQ(w.files["b.qsn"], "new b\n");
}

}  // namespace
}  // namespace dovrel
