// The list of the parts (-l): the table padded by characters, its column of changes, and the
// same facts as JSON for scripts, which a JSON parser (Python's) reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dovrel/listing.h"
#include "shell.h"

namespace dovrel {
namespace {

using testing::Lines;

struct Listed {
  int status = -1;
  Lines out, err;
};

// Runs the job in memory on the score as song.qsn, with others as the files beside it. args holds
// the options alone, without a program name, and "song" is added as the last argument.
Listed list(const std::string& score, Lines args,
            const std::map<std::string, std::string>& others = {}) {
  MemoryWorld w;
  w.files = others;
  w.files["song.qsn"] = score;
  args.push_back("song");
  std::vector<const char*> argv;
  // argv keeps pointers into the strings of args, so args must not change from here until runjob()
  // returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  Listed l;
  l.status = runjob(w, static_cast<int>(argv.size()), argv.data());
  l.out = w.stdoutlines;
  l.err = w.stderrlines;
  // A listing only reports: whatever options a test passes, no file may be created.
  EXPECT_EQ(w.created, Lines{});
  return l;
}

// Three one-staff instruments of these names, a bar each.
std::string trio(const std::string& a, const std::string& b, const std::string& c) {
  // The names go in as raw bytes, which lets a test use invalid UTF-8, but a newline in one would
  // shift every header line after it.
  return "3 3\n4 4 0 6 0.0 0\n1 4 16 0.0\n" + a + "\n" + b + "\n" + c +
         "\nttt\n./\nc4 d e f /\ng4 a b c /\nc4 d e f /\n";
}

// A sequence that is not well-formed UTF-8 counts one for each byte: the surrogate ed a0 80 gives
// 3, the cut e2 82 gives 2. The literal "a\xff" "b" is in two pieces because the hex escape would
// otherwise take the b as a further digit.
TEST(TextWidth, CountsUtf8CharactersAndOtherBytesOneEach) {
  struct Row {
    const char* what;
    std::string text;
    size_t width;
  } rows[] = {
      {"empty", "", 0},
      {"ASCII", "Horn", 4},
      {"two-byte character", "Fl\xc3\xb6te", 5},
      {"three-byte character", "\xe2\x82\xac", 1},
      {"four-byte character", "\xf0\x9d\x84\x9e", 1},
      {"a byte that is no character", "a\xff" "b", 3},
      {"a lead byte alone at the end", "a\xc3", 2},
      {"a lead byte before ASCII", "\xc3(", 2},
      {"an overlong form", "\xc0\xaf", 2},
      {"an overlong three-byte form", "\xe0\x80\xaf", 3},
      {"a surrogate", "\xed\xa0\x80", 3},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 4},
      {"the last character, U+10FFFF", "\xf4\x8f\xbf\xbf", 1},
      {"a three-byte character cut short", "\xe2\x82", 2},
  };
  for (const Row& row : rows) EXPECT_EQ(textwidth(row.text), row.width) << row.what;
}

TEST(List, TheTablePadsByCharacters) {
  Listed l = list(trio("Fl\xc3\xb6te", "Glockenspiel \xc3\xbc", "X\xffY"), {"-l"});
  EXPECT_EQ(l.status, 0);
  ASSERT_EQ(l.out.size(), 4u);
  // Each cell after the instrument begins at the same character on every row.
  EXPECT_EQ(l.out[0], " Part  Instrument      Staves  Part file  Lines  Rests merged  Change");
  // Name and blanks make 21 characters in each row, 5 + 16, 14 + 7 and 3 + 18, so the staff count
  // lands in column 29, under the end of "Staves". Padding by bytes would give the first row one
  // blank fewer, as its name has 6 bytes.
  const std::string starts[] = {"    1  Fl\xc3\xb6te" + std::string(16, ' ') + "1  song1.qsn",
                                "    2  Glockenspiel \xc3\xbc" + std::string(7, ' ') + "1  song2.qsn",
                                "    3  X\xffY" + std::string(18, ' ') + "1  song3.qsn"};
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(l.out[i].rfind(starts[i - 1], 0), 0u) << l.out[i];
}

TEST(List, SaysWhetherEachPartFileWouldChange) {
  const std::string score = trio("Flute", "Oboe", "Horn");
  // A run of the same score supplies the part files, so that "same" is tested against the bytes a
  // run gives.
  testing::Run real(score);
  ASSERT_EQ(real.status, 0);
  struct Row {
    const char* what;
    std::map<std::string, std::string> there;  // the files beside the score
    std::string changes;                       // the last column, row by row
  } rows[] = {
      {"no part file yet", {}, "new new new"},
      {"the parts of the same score",
       {{"song1.qsn", real.file("song1.qsn")},
        {"song2.qsn", real.file("song2.qsn")},
        {"song3.qsn", real.file("song3.qsn")}},
       "same same same"},
      {"one part of yesterday, one missing, one cut short",
       {{"song1.qsn", "yesterday\n"},
        {"song3.qsn", real.file("song3.qsn").substr(0, 10)}},
       "changed new changed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Listed l = list(score, {"-l"}, row.there);
    EXPECT_EQ(l.status, 0);
    std::string got;
    // Starting at 1 skips the heading; the text after a row's last blank is its change.
    for (size_t i = 1; i < l.out.size(); ++i)
      got += (i > 1 ? " " : "") + l.out[i].substr(l.out[i].rfind(' ') + 1);
    EXPECT_EQ(got, row.changes);
  }
}

TEST(JsonString, EscapesEveryByteThatNeedsIt) {
  struct Row {
    std::string text, json;
  } rows[] = {
      {"", "\"\""},
      {"Horn", "\"Horn\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"Fl\xc3\xb6te \xf0\x9d\x84\x9e", "\"Fl\xc3\xb6te \xf0\x9d\x84\x9e\""},
      {"\xff\xc3(\xed\xa0\x80", "\"\\u00ff\\u00c3(\\u00ed\\u00a0\\u0080\""},
  };
  for (const Row& row : rows) EXPECT_EQ(jsonstring(row.text), row.json) << row.text;
}

// Python's json module, when it is there: what it reads in the file, one line per object,
// every text as its characters' code points.
std::string parsed(const std::string& json) {
  if (testing::sh("command -v python3 >/dev/null 2>&1") != 0) return "no python3";
  testing::TempDir dir;
  // Both streams are temporaries, closed and so flushed at the end of their statements, before
  // Python opens the files.
  std::ofstream(dir.path / "list.json", std::ios::binary) << json;
  std::ofstream(dir.path / "read.py") <<
      "import json, sys\n"
      "def cps(s): return ' '.join('%x' % ord(c) for c in s)\n"
      "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "for o in d:\n"
      "  print(sorted(o), o['part'], cps(o['instrument']), o['staves'], cps(o['file']),\n"
      "        o['lines'], o['rests_merged'], o['change'], sep='|')\n";
  std::string out = (dir.path / "out").string();
  int st = testing::sh("python3 " + testing::quoted((dir.path / "read.py").string()) + " " +
                       testing::quoted((dir.path / "list.json").string()) + " >" +
                       testing::quoted(out) + " 2>&1");
  // Python's own error text is in the same file, and the prefix keeps a failed run from matching
  // the expected text while showing the reason.
  return (st == 0 ? "" : "failed: ") + testing::slurp(out);
}

TEST(ListJson, AParserReadsBackTheNamesByteForByte) {
  if (testing::sh("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  // Written as Python prints a sorted list, so a key added to or missing from an object fails the
  // comparison.
  const std::string keys =
      "['change', 'file', 'instrument', 'lines', 'part', 'rests_merged', 'staves']";
  struct Row {
    const char* what;
    std::string names[3];
    std::string codepoints[3];  // of each name, as the parser reads it
  } rows[] = {
      {"plain names", {"Flute", "Oboe", "Horn"}, {"46 6c 75 74 65", "4f 62 6f 65", "48 6f 72 6e"}},
      {"quotes and backslashes",
       {"\"Vln\" I", "a\\b", "\\\"\\"},
       {"22 56 6c 6e 22 20 49", "61 5c 62", "5c 22 5c"}},
      {"control bytes", {"a\tb", "x\x01y", "\x1b[1m"}, {"61 9 62", "78 1 79", "1b 5b 31 6d"}},
      {"UTF-8 and bytes that are none",
       {"Fl\xc3\xb6te", "\xe2\x82\xac\xf0\x9d\x84\x9e", "\xff\xfe\xc3"},
       {"46 6c f6 74 65", "20ac 1d11e", "ff fe c3"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string score = trio(row.names[0], row.names[1], row.names[2]);
    Listed l = list(score, {"-l", "--json"});
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.err, Lines{});
    std::string json;
    for (const std::string& line : l.out) json += line + "\n";
    // The expected line counts come from the part files of a run, not from the list itself.
    testing::Run real(score);
    std::string want;
    for (int p = 1; p <= 3; ++p) {
      std::string file = "song" + std::to_string(p) + ".qsn";
      std::string cps;
      char buf[8];
      for (char c : file) {
        // The cast keeps a char above 7f from being widened to a negative int, which would print
        // more digits than buf holds.
        std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned char>(c));
        cps += (cps.empty() ? "" : " ") + std::string(buf);
      }
      const std::string& text = real.file(file);
      // The merged rests are 0 because trio() has no rests, and the change is "new" because list()
      // got no other files.
      want += keys + "|" + std::to_string(p) + "|" + row.codepoints[p - 1] + "|1|" + cps + "|" +
              std::to_string(std::count(text.begin(), text.end(), '\n')) + "|0|new\n";
    }
    EXPECT_EQ(parsed(json), want) << json;
  }
}

TEST(ListJson, TheStandardOutputHoldsTheListAlone) {
  // A stop: its messages go to the standard error stream, and no list is written.
  Listed l = list(trio("Flute", "Oboe", "Horn") + "c4 P\"x y\"z /\n", {"-l", "--json"});
  EXPECT_EQ(l.status, 1);
  EXPECT_EQ(l.out, Lines{});
  EXPECT_FALSE(l.err.empty());
  // The part chosen alone, and the folder of -o in its file name.
  l = list(trio("Flute", "Oboe", "Horn"), {"-l", "--json", "-p", "2", "-o", "parts"});
  EXPECT_EQ(l.status, 0);
  ASSERT_EQ(l.out.size(), 3u);
  EXPECT_EQ(l.out[0], " [");
  // A find() result of 0 means the row starts this way; the line count after it is left open.
  EXPECT_EQ(l.out[1].find("  {\"part\": 2, \"instrument\": \"Oboe\", \"staves\": 1, "
                          "\"file\": \"parts/song2.qsn\", \"lines\": "),
            0u)
      << l.out[1];
  EXPECT_EQ(l.out[2], " ]");
}

}  // namespace
}  // namespace dovrel
