// scoregen: writes a large score that looks like a real piece, for the benchmark.
//
//   scoregen [--seed N] --bytes N OUT     a score of at least N bytes
//   scoregen [--seed N] --lines N OUT     a score of at least N lines
//   scoregen [--seed N] --restrun N OUT   a score in which the horn rests for N lines in a row
//   scoregen [--seed N] --spans (--bytes N | --lines N) OUT
//                                   the same piece in the second shape (below)
//   scoregen --slashrun N OUT       one instrument: a whole-bar rest, then N lines of a lone "/"
//   scoregen --commentblock N OUT   one instrument: N comment lines above the header
//   scoregen --shortblock N OUT     the same with comment lines of six bytes
//   scoregen --commentbody N OUT    twelve instruments: a body of N comment lines alone
//
// The last three are the shapes that once made a run hold many copies of its lines: the
// lines a rest run reads ahead, lines sent to all twelve parts before the header has counted
// the instruments, and lines that every part receives.
//
// The piece has five instruments of one staff (flute, oboe, clarinet, horn, violin) and a
// piano of two staves. Its body is made of input blocks of one to four bars, each staff's
// input on one line or two, and has comment lines (plain, part-specific, "%!"), meter changes
// in both forms with key changes, MS spans on one line and over two, backslash spans (with
// D texts and slashes in them), X words, second voices, closing R words, and runs of
// whole-bar rests in every part. The same seed writes the same score.
//
// The second shape, --spans, has the five one-staff instruments alone, no piano. About one
// staff input in twenty ends in a backslash span after its "/" (c4 d e / \dolce\), and half
// of the meter changes stand alone on a first-staff line in slash form (m3/4/), the commands
// that go with them on the next line: lines that end in something other than their staff
// terminator, and lines that end in a "/" that ends no staff input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pieces one after the other.
template <class... T>
std::string join(const T&... pieces) {
  std::string s;
  ((s += pieces), ...);
  return s;
}

// splitmix64: small, fast, and the same on every platform.
struct Random {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
};

struct Meter {
  const char* compact;   // "m34"
  const char* slash;     // "m3/4/"
  int notes;             // notes in a plain bar
  const char* dur;       // their length code
  const char* shorter;   // the code of half that length
  const char* rests[2];  // the whole-bar rests written in this meter
};

constexpr Meter meters[] = {
    {"m44", "m4/4/", 4, "4", "8", {"r0", "r0"}}, {"m34", "m3/4/", 3, "4", "8", {"rd2", "r2d"}},
    {"m24", "m2/4/", 2, "4", "8", {"r2", "r2"}}, {"m68", "m6/8/", 6, "8", "1", {"rd2", "r2d"}},
    {"m22", "m2/2/", 2, "2", "4", {"r0", "r0"}},
};

constexpr int onestaff = 5;  // flute, oboe, clarinet, horn, violin
constexpr int horn = 4;
constexpr const char* names[] = {"Flute", "Oboe", "Clarinet", "Horn", "Violin", "Piano"};
constexpr const char* spans[] = {"\\dolce\\",          "\\sotto voce\\", "\\a2/tutti\\",
                                 "\\D\"rit.\" poco\\", "\\Vif\\",        "\\espr.\\"};

class Writer {
 public:
  explicit Writer(FILE* f) : f_(f) {}
  void line(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f_);
    std::fputc('\n', f_);
    bytes_ += s.size() + 1;
    ++lines_;
  }
  uint64_t bytes() const { return bytes_; }
  uint64_t lines() const { return lines_; }

 private:
  FILE* f_;
  uint64_t bytes_ = 0, lines_ = 0;
};

class Piece {
 public:
  Piece(uint64_t seed, bool spans, Writer& w) : rnd_{seed}, spans_(spans), w_(w) {}

  void header(long bars) {
    w_.line(join("% Symphonic sketch no. ", std::to_string(rnd_.s % 97 + 1),
                 ", written by scoregen for the benchmark"));
    w_.line("---");
    w_.line("Benchmark edition");
    w_.line("---");
    if (spans_) {
      w_.line("5 5");
    } else {
      w_.line("7 -6");
      w_.line("1 1 1 1 1 2");
    }
    w_.line("4 4 0 6 0.0 0");
    w_.line(join("1 ", std::to_string(bars / 4 + 1), " 16 0.0"));
    for (int i = 0; i < (spans_ ? onestaff : onestaff + 1); ++i) w_.line(names[i]);
    w_.line(spans_ ? "ttttt" : "ttttttb");
    w_.line("./");
    w_.line("Tt");
    w_.line("Symphonic sketch");
    w_.line("Tc");
    w_.line("for the benchmark orchestra");
  }

  // One input block of one to four bars: every staff gives its input once, its bars parted
  // by "|" and ended by "/". With quiet, the horn rests and the first staff carries no
  // command for all parts, so that the horn's rest run goes on.
  void block(bool quiet) {
    int bars = 1 + rnd_.below(4);
    if (barno_ / 4 != (barno_ + bars) / 4) w_.line(join("% Bar ", std::to_string(barno_ + 1)));
    if (!quiet && rnd_.chance(3))
      w_.line(join("%", std::to_string(1 + rnd_.below(onestaff)), " cue: count the bars"));
    if (!quiet && rnd_.chance(1)) w_.line(join("%!% rehearsal letter ", std::to_string(barno_)));
    barno_ += bars;

    std::string cmds;
    if (!quiet && --untilmeter_ <= 0) {
      meter_ = rnd_.below(5);
      const Meter& m = meters[meter_];
      if (spans_ && rnd_.chance(50))
        cmds += join(m.slash, "\n");  // alone on its line, the rest on the next
      else
        cmds += rnd_.chance(50) ? m.compact : m.slash;
      if (rnd_.chance(40))
        cmds += join(cmds.back() == '\n' ? "" : " ", rnd_.chance(50) ? "K+1" : "K-2");
      untilmeter_ = 8 + rnd_.below(24);
    }
    bool repeat = !quiet && cmds.empty() && rnd_.chance(2);
    if (!quiet && !repeat && rnd_.chance(6))
      cmds += join(cmds.empty() || cmds.back() == '\n' ? "" : " ", msspan());

    for (int s = 1; s <= onestaff; ++s) {
      if (quiet && s == horn) {
        std::vector<std::string> v;
        for (int b = 0; b < bars; ++b) v.push_back(rest());
        write(v, "", " /");
        continue;
      }
      staff(s, bars, s == 1 ? cmds : std::string(), s == 1 && repeat);
    }
    if (!spans_) piano(bars);
  }

 private:
  const Meter& meter() const { return meters[meter_]; }

  std::string rest() {
    const Meter& m = meter();
    if (rnd_.chance(3)) return "rp";
    return m.rests[rnd_.below(2)];
  }

  // A note; dur, when not empty, is its length code (the notes after it keep that length).
  std::string note(const std::string& dur = "") {
    std::string n(1, "cdefgab"[rnd_.below(7)]);
    n += dur;
    if (rnd_.chance(10)) n += rnd_.chance(50) ? "+" : "-";
    if (rnd_.chance(5)) n += "'";
    return n;
  }

  // The notes of one bar, with now and then a backslash span or an X word among them.
  std::string notes() {
    std::vector<std::string> v;
    const Meter& m = meter();
    int r = rnd_.below(10);
    if (r < 5) {  // the beats
      for (int i = 0; i < m.notes; ++i) v.push_back(note(i == 0 ? m.dur : ""));
    } else if (r < 8) {  // notes of half a beat
      for (int i = 0; i < 2 * m.notes; ++i) v.push_back(note(i == 0 ? m.shorter : ""));
    } else {  // a dotted beat, half a beat, then the beats
      v.push_back(note(join(m.dur, "d")));
      v.push_back(note(m.shorter));
      for (int i = 2; i < m.notes; ++i) v.push_back(note(i == 2 ? m.dur : ""));
    }
    if (rnd_.chance(12))
      v.insert(v.begin() + rnd_.below(static_cast<int>(v.size())), spans[rnd_.below(6)]);
    if (rnd_.chance(3)) v.insert(v.begin() + rnd_.below(static_cast<int>(v.size())), "X2");
    std::string s;
    for (const std::string& n : v) s += join(s.empty() ? "" : " ", n);
    return s;
  }

  std::string msspan() {
    static constexpr const char* words[] = {"cresc.", "dim.", "poco", "a", "tempo", "sempre"};
    std::string s = join("MS", std::to_string(1 + rnd_.below(3)));
    int n = 1 + rnd_.below(3);
    for (int i = 0; i < n; ++i) s += join(" ", words[rnd_.below(6)]);
    // A span over two lines leaves its closing M for the next line.
    if (rnd_.chance(25)) return join(s, "\n", words[rnd_.below(6)], " M");
    return s + " M";
  }

  // Writes the bars of one staff's input after prefix: parted by " | " and ended by end, on
  // one line, or on two or more when they are long (all but the last without a "/", which
  // would end the input). A line is kept to about 80 columns. In the second shape a plain
  // " /" end is now and then followed by a backslash span.
  void write(const std::vector<std::string>& bars, const std::string& prefix, std::string end) {
    std::string line = prefix;
    // The lines of the prefix before its last newline: a meter change alone on its line, an
    // MS span over two lines.
    for (size_t nl; (nl = line.find('\n')) != std::string::npos; line.erase(0, nl + 1))
      w_.line(line.substr(0, nl));
    if (spans_ && end == " /" && rnd_.chance(5)) end = join(end, " ", spans[rnd_.below(6)]);
    for (size_t b = 0; b < bars.size(); ++b) {
      if (b > 0) {
        line += " |";
        if (line.size() + bars[b].size() > 80 || (line.size() > 40 && rnd_.chance(30))) {
          w_.line(line);
          line.clear();
        } else {
          line += " ";
        }
      }
      line += bars[b];
    }
    w_.line(line + end);
  }

  void staff(int s, int bars, const std::string& cmds, bool repeat) {
    int& run = resting_[s];
    std::vector<std::string> v;
    for (int b = 0; b < bars; ++b) {
      if (run > 0) {
        --run;
        v.push_back(rest());
        continue;
      }
      if (rnd_.chance(s == 1 ? 2 : 5)) run = 2 + rnd_.below(s == horn ? 80 : 40);
      v.push_back(notes());
    }
    // A prefix that ends in a newline (a meter change alone on its line) needs no blank.
    std::string prefix = cmds.empty() || cmds.back() == '\n' ? cmds : cmds + " ";
    write(v, prefix, repeat ? " Rr /" : " /");
  }

  void piano(int bars) {
    for (int s = 0; s < 2; ++s) {
      std::vector<std::string> v;
      for (int b = 0; b < bars; ++b) v.push_back(rnd_.chance(8) ? meter().rests[0] : notes());
      if (rnd_.chance(20)) {  // a second voice
        write(v, "", " //");
        std::vector<std::string> w;
        for (int b = 0; b < bars; ++b)
          w.push_back(join(std::string(1, "cdefgab"[rnd_.below(7)]), "2 ", note()));
        write(w, "", " /");
      } else {
        write(v, "", " /");
      }
    }
  }

  Random rnd_;
  bool spans_;
  Writer& w_;
  uint64_t barno_ = 0;
  int meter_ = 0;
  int untilmeter_ = 24;
  int resting_[onestaff + 1] = {};
};

// A plain header for n instruments of one staff each.
void plainheader(Writer& w, int n, long long systems) {
  w.line(join(std::to_string(n), " ", std::to_string(n)));
  w.line("4 4 0 6 0.0 0");
  w.line(join("1 ", std::to_string(systems), " 16 0.0"));
  for (int i = 1; i <= n; ++i) w.line(join("Instrument ", std::to_string(i)));
  w.line(std::string(static_cast<size_t>(n), 't'));
  w.line("./");
}

// A comment line of about 40 columns.
std::string comment(long long i) {
  return join("% a comment line, number ", std::to_string(i), " of many");
}

// A comment line of five columns.
std::string shortcomment(long long i) {
  char s[8];
  std::snprintf(s, sizeof s, "%% %03d", static_cast<int>(i % 1000));
  return s;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: scoregen [--seed N] [--spans] (--bytes N | --lines N | --restrun N |"
               " --slashrun N | --commentblock N | --shortblock N | --commentbody N) OUT\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  enum { none, bytes, lines, restrun, slashrun, commentblock, shortblock, commentbody } mode = none;
  long long n = 0;
  bool spans = false;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    static constexpr const char* modes[] = {"--bytes",      "--lines",        "--restrun",
                                            "--slashrun",   "--commentblock", "--shortblock",
                                            "--commentbody"};
    int m = 0;
    for (int k = 0; k < 7; ++k)
      if (a == modes[k]) m = k + 1;
    if (a == "--spans") {
      spans = true;
      continue;
    }
    if ((a == "--seed" || m != 0) && i + 1 < argc) {
      long long v = std::atoll(argv[++i]);
      if (a == "--seed") {
        seed = static_cast<uint64_t>(v);
        continue;
      }
      mode = static_cast<decltype(mode)>(m);
      n = v;
    } else if (out == nullptr && !a.empty() && a[0] != '-') {
      out = argv[i];
    } else {
      usage();
    }
  }
  if (mode == none || n <= 0 || out == nullptr || (spans && mode != bytes && mode != lines))
    usage();

  FILE* f = std::fopen(out, "wb");
  if (f == nullptr) {
    std::perror(out);
    return 1;
  }
  static char buf[1 << 16];
  std::setvbuf(f, buf, _IOFBF, sizeof buf);
  Writer w(f);
  Piece p(seed, spans, w);
  switch (mode) {
    case slashrun:
      plainheader(w, 1, 10);
      w.line("c4 d e f /");
      w.line("r0 /");
      for (long long i = 0; i < n; ++i) w.line("/");
      w.line("c4 d e f /");
      break;
    case commentblock:
    case shortblock:
      for (long long i = 0; i < n; ++i) w.line(mode == shortblock ? shortcomment(i) : comment(i));
      plainheader(w, 1, 10);
      for (int i = 0; i < 8; ++i) w.line("c4 d e f /");
      break;
    case commentbody:
      plainheader(w, 12, 10);
      for (long long i = 0; i < n; ++i) w.line(comment(i));
      break;
    default:
      // The systems in the header only set the parts' page counts: a rough figure will do.
      p.header(mode == bytes ? n / 200 : mode == lines ? n / 8 : n + 16);
  }
  switch (mode) {
    case bytes:
      while (static_cast<long long>(w.bytes()) < n) p.block(false);
      break;
    case lines:
      while (static_cast<long long>(w.lines()) < n) p.block(false);
      break;
    case restrun:
      for (int i = 0; i < 8; ++i) p.block(false);
      for (long long i = 0; i < n; ++i) p.block(true);
      for (int i = 0; i < 8; ++i) p.block(false);
      break;
    default:
      break;
  }
  if (std::fclose(f) != 0) {
    std::perror(out);
    return 1;
  }
  return 0;
}
