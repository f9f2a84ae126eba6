// The body read in pieces side by side gives the parts and the console that reading it line
// by line gives: where the forecast of a piece's state holds, where it goes wrong (the piece
// is then read again by the run's own thread), and whatever a piece meets on the way (an AN
// line, an instrument list, a long line, a line that stops the run, the score's end inside a
// run of comment lines).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dovrel/body.h"
#include "dovrel/driver.h"
#include "testing.h"

namespace dovrel {
namespace {

struct Outcome {
  MemoryWorld w;
  int status = 0;
};

// A whole job on `score` as song.qsn, the parts read beside the body; with pieces, the body in
// pieces of a few lines on three threads (or `threads`), and any of it read line by line with
// its lines found ahead.
void run(Outcome& o, const std::string& score, bool pieces, int threads = 3) {
  o.w.files["song.qsn"] = score;
  Settings s;
  s.besidefrom = 0;
  if (pieces) {
    s.piecesfrom = 0;
    s.piecebytes = 1;
    s.threads = threads;
    s.aheadfrom = 0;  // where the run reads the rest line by line, its lines are found ahead
  }
  Job job(o.w, s);
  try {
    onejob(job, "song");
  } catch (const Stop& st) {
    o.status = st.status;
  }
}

// The status of the run line by line, which the run in pieces gives too, with the same files
// and console.
int same(const std::string& score, int threads = 3) {
  Outcome want, got;
  run(want, score, false);
  run(got, score, true, threads);
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.w.files, want.w.files);
  EXPECT_EQ(got.w.created, want.w.created);
  EXPECT_EQ(got.w.stdoutlines, want.w.stdoutlines);
  EXPECT_EQ(got.w.stderrlines, want.w.stderrlines);
  return want.status;
}

// Three instruments, the third of two staves.
const std::string header = "4 -3\n1 1 2\n4 4 0 6 0.0 0\n1 8 16 0.0\nFlute\nHorn\nPiano\nttbt\n./\n";

// Bars of four staff lines, each bar after a comment.
std::string bars(int from, int n) {
  std::string s;
  for (int b = from; b < from + n; ++b) {
    s += "% Bar " + std::to_string(b) + "\n";
    s += "c4 d e f /\n";
    s += b % 3 == 0 ? "r0 /\n" : "g4 a b c /\n";
    s += "e4 f g a //\n c2 d /\n";
    s += "c1 /\n";
  }
  return s;
}

TEST(Pieces, TheBodyInPiecesGivesWhatTheBodyLineByLineGives) {
  // Lines that the count of terminators reads as the body does, and lines it reads wrong: a
  // slash inside a backslash span at a line's end, a line that is one X word, a first staff
  // line that is one command word, a free slash before the line's end.
  struct Case {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"plain bars", bars(1, 40), 0},
      {"a span ending in a slash",
       bars(1, 10) + "c4 \\a/\\ /\n" + bars(11, 10) + "c4 \\x/\n" + bars(21, 20), 0},
      {"a line of one X word", bars(1, 10) + "X2\n" + bars(11, 20), 0},
      {"a free slash inside the line", bars(1, 10) + "c4 / d4 e /\n" + bars(11, 20), 0},
      {"lines for all parts", bars(1, 10) + "Tt\nAllegro /\n\\\\ text /\n" + bars(11, 20), 0},
      {"an R word that closes the first staff",
       bars(1, 10) + "c4 d Rx /\n" + bars(11, 10) + "c4 Ry\n /\n" + bars(21, 10), 0},
      {"an MS span over lines", bars(1, 10) + "MS c4 /\nd4 M /\n" + bars(11, 20), 0},
      {"AN lines",
       bars(1, 10) + "AN2\"horn\" c4 /\n" + bars(11, 10) + "AN2\"horn2\" c4 /\n" + bars(21, 10) +
           "AN1\"fl\" c4 /\n" + bars(31, 10),
       0},
      {"an instrument list", bars(1, 10) + "%%\nMn213\n" + bars(11, 20), 0},
      {"a long line", bars(1, 10) + std::string(140, 'c') + " /\n" + bars(11, 20), 0},
      {"a stop in the middle", bars(1, 10) + "AN0\"x\" c4 /\n" + bars(11, 20), 1},
      {"the score ending in comment lines", bars(1, 20) + "% one\n% two\n", 0},
      {"the score ending after a T line", bars(1, 20) + "Tt\n", 1},
      {"CR LF line ends",
       [] {
         std::string b = bars(1, 30), s;
         for (char c : b) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return s;
       }(),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(same(header + c.body), c.status);
  }
}

// The stores the pieces fill, attached in order, hold the lines, and the score lines they came
// from, that the body read line by line puts there. On plain bars every piece is taken as it
// was read beside; where the forecasts go wrong, the pieces are read again by the run's
// thread, and the pieces after them are forecast afresh from the run's own state (after an
// instrument list, with the list's staves); where they go wrong in most pieces, the run soon
// reads the body line by line.
TEST(Pieces, PiecesReadBesideAreTakenWhereTheirForecastHolds) {
  // A line that is one X word ending in "/" completes no staff's input, as the count says it
  // does.
  std::string misleading;
  for (int b = 1; b <= 60; ++b) misleading += bars(b, 1) + "X2/\n";
  struct Case {
    const char* what;
    std::string body;
    int least, most;  // pieces taken, of the 11 after the first
  } cases[] = {
      {"plain bars", bars(1, 60), 10, 11},
      {"an instrument list in the first piece", bars(1, 5) + "%%\nMn213\n" + bars(6, 55), 4, 9},
      {"a misleading line in every bar", misleading, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string score = header + c.body;
    MemoryWorld w1, w2;
    w1.files["song.qsn"] = w2.files["song.qsn"] = score;
    Settings s;
    s.piecesfrom = 0;
    s.piecebytes = score.size() / 12;
    s.threads = 3;
    s.aheadfrom = 0;
    Job lines(w1), pieces(w2, s);
    for (Job* j : {&lines, &pieces}) {
      startup(*j, "song");
      scoreheader(*j);
    }
    BodyState body;
    bodylines(lines, body);
    BodyState inpieces;
    int taken = bodyinpieces(pieces, inpieces);
    EXPECT_GE(taken, c.least);
    EXPECT_LE(taken, c.most);
    for (int iv = 1; iv <= 3; ++iv) {
      Scratch &a = lines.scratch[iv], &b = pieces.scratch[iv];
      ASSERT_EQ(b.lines(), a.lines()) << "part " << iv;
      for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b.originat(i), a.originat(i));
    }
    EXPECT_EQ(pieces.score->lineno(), lines.score->lineno());
    EXPECT_EQ(pieces.score->current().all(), lines.score->current().all());
  }
}

// Scores made at random of the lines above and their look-alikes, on one thread beside the
// run's and on several.
TEST(Pieces, RandomBodiesInPiecesGiveWhatTheyGiveLineByLine) {
  static const char* const lines[] = {"c4 d e f /", "r0 /",      "g4 a //",    " c2 d /",
                                      "c1 /",       "% Bar",     "%2 cue",     "%!all /",
                                      "",           "   ",       "Tt",         "h text",
                                      "\\\\ x /",   "X2",        "c4 X3 d /",  "c4 \\a/\\ /",
                                      "c4 \\a/",    "c4 / d /",  "c4 Rx /",    "c4 Ry",
                                      " /",         "MS c4 /",   "d4 M /",     "AN3\"p\" c4 /",
                                      "%%\nMn31",   "%%\nMn123", "c4 m34 d /", "c4 \\D\"x/\" /",
                                      "c /",        "d //"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> pick(0, std::size(lines) - 1);
  std::uniform_int_distribution<int> count(20, 300), plain(0, 2);
  for (int round = 0; round < 60; ++round) {
    std::string body;
    for (int n = count(rng); n > 0; --n) {
      // Mostly plain bars, so that pieces can begin.
      body += plain(rng) != 0 ? bars(n, 1) : std::string(lines[pick(rng)]) + "\n";
    }
    SCOPED_TRACE(round);
    same(header + body, 1 + round % 4);
  }
}

}  // namespace
}  // namespace dovrel
