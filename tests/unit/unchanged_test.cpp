// A part whose new bytes are those of the file it would replace leaves that file alone: the
// comparison comes once every part is complete, so that the run still changes every changed
// part file or none, and the new file of an unchanged part is thrown away.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dovrel/driver.h"
#include "testing.h"

namespace dovrel {
namespace {

using testing::Lines;

const std::string head = "3 3\n4 4 0 6 0.0 0\n1 4 16 0.0\nFlute\nOboe\nHorn\nttt\n./\n";
const std::string bars = "c4 d e f /\ng4 a b c /\nr0 /\nc4 d e f /\ng4 a b c /\nr0 /\n";

// The part files a run on this score writes into an empty world.
std::map<std::string, std::string> partsof(const std::string& score) {
  testing::Run r(score);
  EXPECT_EQ(r.status, 0);
  auto files = r.world.files;
  files.erase("song.qsn");
  return files;
}

TEST(Unchanged, OnlyTheChangedPartsArePutInPlace) {
  const std::map<std::string, std::string> old = partsof(head + bars);
  ASSERT_EQ(old.size(), 3u);
  struct Row {
    const char* what;
    std::string score;
    Lines args;
    // What the world holds besides the score: the old parts, less missing, edited so.
    std::string missing;
    std::map<std::string, std::string> edited;
    int status;
    Lines created;  // the part files put in place, in order
  } rows[] = {
      {"the same score again", head + bars, {"song"}, "", {}, 0, {}},
      {"one instrument's bar changed",
       head + "c4 d e f /\ng4 a b c /\nr0 /\nc4 d e f /\ng4 a b d /\nr0 /\n", {"song"}, "", {}, 0,
       {"song2.qsn"}},
      {"the first and last changed",
       head + "c4 d e g /\ng4 a b c /\nr0 /\nc4 d e f /\ng4 a b c /\nc1 /\n", {"song"}, "", {}, 0,
       {"song1.qsn", "song3.qsn"}},
      {"a part file edited by hand", head + bars, {"song"}, "", {{"song3.qsn", "mine\n"}}, 0,
       {"song3.qsn"}},
      {"a part file that is the new one cut short", head + bars, {"song"}, "",
       {{"song1.qsn", old.at("song1.qsn").substr(0, old.at("song1.qsn").size() - 1)}}, 0,
       {"song1.qsn"}},
      {"a part file that is the new one and a byte more", head + bars, {"song"}, "",
       {{"song2.qsn", old.at("song2.qsn") + "\n"}}, 0, {"song2.qsn"}},
      {"a part file missing", head + bars, {"song"}, "song2.qsn", {}, 0, {"song2.qsn"}},
      {"one part chosen, the same", head + bars, {"-p", "2", "song"}, "", {}, 0, {}},
      {"a stop in the body after a changed bar",
       head + "c4 d e g /\ng4 a b c /\nr0 /\nc4 P\"x y\"z /\n", {"song"}, "", {}, 1, {}},
      {"a check of a changed score", head + "c4 d e g /\n" + bars, {"-n", "song"}, "", {}, 0,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MemoryWorld w;
    w.files = old;
    w.files.erase(row.missing);
    for (const auto& [name, text] : row.edited) w.files[name] = text;
    w.files["song.qsn"] = row.score;
    auto before = w.files;
    std::vector<const char*> argv;
    for (const std::string& a : row.args) argv.push_back(a.c_str());
    EXPECT_EQ(runjob(w, static_cast<int>(argv.size()), argv.data()), row.status);
    EXPECT_EQ(w.created, row.created);
    EXPECT_TRUE(w.temps.empty());
    // A part put in place holds what a run into an empty world writes; every other file
    // is as it was.
    std::map<std::string, std::string> fresh = row.status == 0 ? partsof(row.score) : old;
    auto want = before;
    for (const std::string& n : row.created) want[n] = fresh.at(n);
    EXPECT_EQ(w.files, want);
  }
}

// A part file written and closed against the file under its name.
TEST(Unchanged, TheWorldComparesEveryByte) {
  struct Row {
    const char* what;
    std::string written;
    bool closed;
    std::optional<std::string> there;  // none: nothing under the name
    bool unreadable;
    bool same;
  } rows[] = {
      {"equal", "a\nb\n", true, "a\nb\n", false, true},
      {"both empty", "", true, "", false, true},
      {"one byte differs", "a\nb\n", true, "a\nc\n", false, false},
      {"longer", "a\nb\n", true, "a\nb\nc\n", false, false},
      {"shorter", "a\nb\n", true, "a\n", false, false},
      {"nothing there", "a\n", true, std::nullopt, false, false},
      {"not closed", "a\n", false, "a\n", false, false},
      {"the old file cannot be read", "a\n", true, "a\n", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MemoryWorld w;
    if (row.there) w.files["p.qsn"] = *row.there;
    if (row.unreadable) w.unreadable.insert("p.qsn");
    // The run's world compares the part as it is written to its new file.
    RunWorld run(w, true, false);
    auto sink = run.createpart("p.qsn");
    sink->write(row.written.data(), row.written.size());
    if (row.closed) sink->close();
    EXPECT_EQ(run.unchanged("p.qsn"), row.same);
    EXPECT_FALSE(run.unchanged("q.qsn"));
    // A dry run's world finds the same, with no file written.
    RunWorld dry(w, true, true);
    auto counted = dry.createpart("p.qsn");
    counted->write(row.written.data(), row.written.size());
    if (row.closed) counted->close();
    EXPECT_EQ(dry.unchanged("p.qsn"), row.same);
  }
}

}  // namespace
}  // namespace dovrel
