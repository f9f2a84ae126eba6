// The body read in pieces side by side. Little of the body's state carries from one line to
// the next: the staff in progress and its voice, and now and then more (a closing R word that
// waits, an MS span held over lines, an instrument list's selection). A large score's body is
// cut into pieces at the beginnings of lines. The run's own thread reads the first piece, and
// each further piece is read at the same time on a thread of its own, by a job of its own, from
// the state that a count of the staff terminators before it foretells. When the run's thread
// reaches the beginning of a piece, it holds its own state against the one foretold: when they
// agree, and the piece was read through between two lines without a word to the console, the
// piece's lines are attached to the parts' stores and the run goes on at the piece's end;
// otherwise the run's thread reads the piece itself, as it reads a body line by line. Either
// way the parts receive the lines of a reading from the first body line to the last. Where
// the forecasts go wrong, a new round of pieces is forecast from the run's own state, and
// where they keep going wrong the rest is read line by line (see bodyinpieces).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "dovrel/body.h"
#include "dovrel/holdsignals.h"

namespace dovrel {

namespace {

constexpr size_t mostthreads = 7, leastthreads = 3;
constexpr size_t mostpieces = 256;

// What the lines of a piece do to the staff in progress, as their last characters tell: a
// staff line ending in a free "/" (not "//") completes its staff's input, one ending in "//"
// closes a first voice, any other staff line is in a first voice. Comment lines, blank lines
// and the lines for all parts (a T, h or l line and the line after it, a "\\" line) leave the
// staff alone. It is a forecast: a rule it does not follow (a command word cut out of the
// first staff, an X word, an instrument list) can make it wrong, and a wrong forecast only
// costs the pieces it was made for their reading side by side.
struct Staffcount {
  std::int64_t lines = 0;  // the line ends in the piece
  std::int64_t ends = 0;   // the staves' inputs completed
  bool voiced = false;     // a staff line of the piece set the voice
  bool firstvoice = true;  // and which it left
};

Staffcount countstaves(std::string_view text, size_t from, size_t to) {
  Staffcount c;
  bool partner = false;  // the line is the one after a T, h or l line
  for (size_t at = from; at < to;) {
    const char* b = text.data() + at;
    auto nl = static_cast<const char*>(std::memchr(b, '\n', to - at));
    size_t len = nl != nullptr ? static_cast<size_t>(nl - b) : to - at;
    at += len + 1;
    if (nl != nullptr) ++c.lines;
    if (partner) {
      partner = false;
      continue;
    }
    if (len > 0 && b[len - 1] == '\r') --len;
    size_t n = std::min<size_t>(len, linewidth);
    while (n > 0 && b[n - 1] == ' ') --n;
    size_t lead = 0;
    while (lead < n && b[lead] == ' ') ++lead;
    if (lead == n) continue;
    char c1 = b[lead], c2 = lead + 1 < n ? b[lead + 1] : ' ';
    if (c1 == '%' || (c1 == '\\' && c2 == '\\')) continue;
    if (twolinecase(c1, c2)) {
      partner = true;
      continue;
    }
    // The staff's input is completed where a line ends in a single "/": so most scores write
    // it (a command word cut out of the first staff may hold slashes too). Where the line has
    // backslash spans, that "/" counts only when a slash of the line is free.
    std::string_view line(b + lead, n - lead);
    bool dbl = line.size() >= 2 && line.back() == '/' && line[line.size() - 2] == '/';
    bool slash = line.back() == '/';
    bool free, freedbl;
    if (slash && line.find('\\') != std::string_view::npos &&
        (quickslashes(line, free, freedbl) || tracedslashes(line, free, freedbl))) {
      slash = free;
      dbl = freedbl;
    }
    if (slash && !dbl) ++c.ends;
    c.voiced = true;
    c.firstvoice = !dbl;
  }
  return c;
}

// Whether a piece may begin at `at`, the beginning of a line: the line before it is a plain
// staff line (staffform) of at most 128 columns that ends in a single "/" (and so does not
// reach for the line after it, as a T line, an R word at its end or a comment line before a
// staff line would).
bool piecebegins(std::string_view text, size_t at) {
  if (at < 2 || text[at - 1] != '\n') return false;
  size_t end = at - 1;
  if (text[end - 1] == '\r') --end;
  size_t begin = end;
  while (begin > 0 && text[begin - 1] != '\n') --begin;
  while (end > begin && text[end - 1] == ' ') --end;
  std::string_view line = text.substr(begin, end - begin);
  if (line.size() < 2 || line.size() > static_cast<size_t>(linewidth)) return false;
  return (staffform(line, 0) & forms::plain) && line.back() == '/' && line[line.size() - 2] != '/';
}

// The first place from `at` on where a piece may begin, looking at most `within` bytes ahead;
// 0 for none.
size_t nextbeginning(std::string_view text, size_t at, size_t within) {
  size_t last = std::min(text.size(), at + within);
  while (at < last) {
    auto nl = static_cast<const char*>(std::memchr(text.data() + at, '\n', last - at));
    if (nl == nullptr) return 0;
    at = static_cast<size_t>(nl - text.data()) + 1;
    if (at < text.size() && piecebegins(text, at)) return at;
  }
  return 0;
}

// The console of a piece read side by side: it has nothing to say, and anything it would say
// (a warning, a stop) leaves the piece to the run's own thread, which says it in its place.
class Quiet : public World {
 public:
  bool exists(const std::string&) override { return false; }
  std::unique_ptr<ByteSource> openscore(const std::string&) override { throw IoError{"no file"}; }
  std::unique_ptr<ByteSink> createpart(const std::string&) override { throw IoError{"no file"}; }
  void out(std::string_view) override { said = true; }
  void err(std::string_view) override { said = true; }
  bool prompt(std::string&) override { return false; }
  bool said = false;
};

// The state a piece's reading begins from, and the one it reaches at its end.
struct Carried {
  BodyState body;
  Selection sel;
  bool scoreonly = false;
};

// Whether two states of the body send the lines after them alike (a word held, or a text,
// counts only while it waits).
bool same(const Carried& a, const Carried& b) {
  const BodyState &x = a.body, &y = b.body;
  return x.curstaff == y.curstaff && x.cursel == y.cursel && x.firstvoice == y.firstvoice &&
         x.endr == y.endr && (!x.endr || x.endrsym == y.endrsym) && x.heldlen == y.heldlen &&
         (x.heldlen == 0 || x.heldprefix.cols(1, x.heldlen) == y.heldprefix.cols(1, y.heldlen)) &&
         a.sel == b.sel && a.scoreonly == b.scoreonly;
}

// One piece of the body, from `from` to `to`, read by one of its round's threads.
struct Piece {
  size_t from = 0, to = 0;
  Quiet world;
  std::unique_ptr<Job> job;
  Carried start;           // the state foretold for its beginning
  std::int64_t lines = 0;  // the lines before it
  Carried end;             // the state its reading left
  bool read = false;       // it was read through, between two lines, without a word
  std::atomic<bool> counted{false}, done{false};
  Staffcount before;  // the count of the piece before it (made by the thread that takes it)
};

class Pieces {
 public:
  // The pieces between the cuts, the first of them read by the run's thread from where it
  // stands, with the state `base`.
  Pieces(Job& job, const std::vector<size_t>& cuts, const BodyState& base)
      : run_(job),
        base_(base),
        text_(job.score->text()),
        settings_(job.settings),
        chosen_(job.chosen),
        layout_(job.layout),
        names_(job.names),
        sel_(job.sel),
        lines_(job.score->lineno()) {
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      auto p = std::make_unique<Piece>();
      p->from = cuts[k];
      p->to = cuts[k + 1];
      pieces_.push_back(std::move(p));
    }
  }
  ~Pieces() {
    // A run that stops, or a round that is over, has no use for the pieces not yet read.
    giveup_.store(true);
    join();
  }

  // Starts up to `most` threads, as many as the system gives, which read the pieces after
  // the first in turn; false when it gave none.
  bool start(size_t most) {
    HoldSignals hold;  // the threads start with the run's signals held back
    for (size_t k = 0; k < most && k + 1 < pieces_.size(); ++k) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    return !threads_.empty();
  }

  // The body read on: the first piece here, each further one taken as it was read beside,
  // or read here where it could not be. False when it stopped short of the score's end, at
  // the beginning of a piece, because three pieces in a row could not be taken: the
  // forecasts after them would be as wrong (each is the count from the first piece on), so
  // the threads read no more pieces, and the next round is forecast from where the run
  // stands.
  bool readall(BodyState& body) {
    Job& job = run_;
    for (size_t k = 0; k < pieces_.size(); ++k) {
      Piece& p = *pieces_[k];
      if (k > 0) {
        // A piece that does not begin where the run's thread stands is not waited for.
        bool taken = false;
        if (!job.score->stepping() && job.score->nextat() == p.from) {
          p.done.wait(false);
          taken = takes(job, body, p);
          p.job.reset();  // its lines are attached, or it is read here
        }
        if (taken) {
          ++taken_;
          missed_ = 0;
          continue;
        }
        if (++missed_ > 2) {
          giveup_.store(true, std::memory_order_relaxed);
          return false;
        }
      }
      job.score->stopat(k + 1 < pieces_.size() ? pieces_[k + 1]->from : SIZE_MAX);
      if (!bodylines(job, body)) return true;  // the score ended in a run of comment lines
    }
    return true;
  }

  int taken() const { return taken_; }

  void join() {
    for (std::jthread& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

 private:
  // Whether the piece read beside goes on from where the run stands, and if so its lines
  // attached to the parts' stores and the run moved on to its end.
  bool takes(Job& job, BodyState& body, Piece& p) {
    if (!p.read || job.score->lineno() != p.lines) return false;
    Carried now{body, job.sel, job.scoreonly};
    if (!same(now, p.start)) return false;
    Job& side = *p.job;
    for (int iv = 1; iv <= maxparts; ++iv) job.scratch[iv].attach(side.scratch[iv]);
    body = p.end.body;
    job.sel = p.end.sel;
    job.scoreonly = p.end.scoreonly;
    // The AN lines of the piece name their parts' files, the last of them for each part.
    for (int iv = 1; iv <= maxparts; ++iv) {
      if (side.names.anline[iv] == names_.anline[iv]) continue;
      job.names.partfilename[iv] = side.names.partfilename[iv];
      job.names.partfilelen[iv] = side.names.partfilelen[iv];
      job.names.anline[iv] = side.names.anline[iv];
      job.names.antext[iv] = side.names.antext[iv];
    }
    job.score->takeover(*side.score);
    return true;
  }

  // On each thread: the pieces after the first, in turn, until none is left. The pieces are
  // taken in order, and each thread counts the piece before the one it takes before it waits
  // for any count: so every count it waits for is being made.
  void work() {
    for (;;) {
      // Once the threads are to read no more, no piece is taken: a count is waited for only
      // by the readers of pieces after it, taken after it.
      if (giveup_.load(std::memory_order_relaxed)) return;
      size_t k = next_.fetch_add(1);
      if (k >= pieces_.size()) return;
      Piece& p = *pieces_[k];
      p.before = countstaves(text_, pieces_[k - 1]->from, p.from);
      p.counted.store(true, std::memory_order_release);
      p.counted.notify_all();
      if (!giveup_.load(std::memory_order_relaxed)) readpiece(k);
      finished(p);
    }
  }

  // Piece k read from the state that the counts of the pieces before it foretell.
  void readpiece(size_t k) {
    Piece& p = *pieces_[k];
    try {
      // The state at the first piece's beginning, carried over the pieces before.
      BodyState body = base_;
      std::int64_t lines = lines_;
      int n = sel_.ncurstaves;
      for (size_t j = 1; j <= k; ++j) {
        Piece& q = *pieces_[j];
        q.counted.wait(false, std::memory_order_acquire);
        lines += q.before.lines;
        if (q.before.voiced) body.firstvoice = q.before.firstvoice;
        body.curstaff = static_cast<int>((body.curstaff - 1 + q.before.ends) % n) + 1;
      }
      // (The staff may lie beyond the layout when an instrument list made it smaller.)
      if (body.curstaff < 1 || body.curstaff > n) return;
      body.cursel = sel_.staffpart[body.curstaff];
      p.start = Carried{body, sel_, false};
      p.lines = lines;

      auto side = std::make_unique<Job>(p.world, settings_);
      side->chosen = chosen_;
      side->layout = layout_;
      side->names = names_;
      side->sel = sel_;
      side->inheader = false;
      side->scoreonly = false;
      Job* sj = side.get();
      side->score = std::make_unique<ScoreFile>(text_.substr(0, p.to), p.from, lines,
                                                [sj](std::int64_t l) { sj->longline = l; });
      p.job = std::move(side);
      bool between = bodylines(*p.job, body);
      p.end = Carried{body, p.job->sel, p.job->scoreonly};
      p.read = between && !p.world.said && !p.job->score->stepping();
    } catch (...) {
      // A stop, or a failure of its own: the run's thread reads the piece and meets it there.
      p.read = false;
    }
  }

  static void finished(Piece& p) {
    p.done.store(true, std::memory_order_release);
    p.done.notify_all();
  }

  Job& run_;
  BodyState base_;
  // What the pieces' jobs take of the run's job as the first piece begins (the run's thread
  // changes its own as it reads).
  std::string_view text_;
  Settings settings_;
  Chosen chosen_;
  Layout layout_;
  Names names_;
  Selection sel_;
  std::int64_t lines_;  // the lines before the body's first
  std::vector<std::unique_ptr<Piece>> pieces_;
  std::atomic<size_t> next_{1};      // the piece a thread takes next
  std::atomic<bool> giveup_{false};  // the threads read no more pieces
  int missed_ = 0;                   // the pieces just before, read by the run's thread
  int taken_ = 0;                    // the pieces taken as read beside
  std::vector<std::jthread> threads_;
};

}  // namespace

namespace {

// The places the pieces from `from` on begin, and the score's end: near equal shares of what
// is left, each where a piece may begin.
std::vector<size_t> cutsfrom(std::string_view text, size_t from, size_t piecebytes) {
  size_t bytes = text.size() - from;
  size_t n = std::min(bytes / std::max<size_t>(piecebytes, 1), mostpieces);
  std::vector<size_t> cuts{from};
  for (size_t k = 1; k < n; ++k) {
    size_t want = from + bytes / n * k;
    if (want <= cuts.back()) continue;
    size_t at = nextbeginning(text, want - 1, bytes / n);
    if (at != 0 && at > cuts.back()) cuts.push_back(at);
  }
  cuts.push_back(text.size());
  return cuts;
}

}  // namespace

int bodyinpieces(Job& job, BodyState& body) {
  ScoreFile& score = *job.score;
  std::string_view text = score.text();
  const Settings& s = job.settings;
  if (!s.fastlines || text.size() < s.piecesfrom || !score.whole() || job.sel.ncurstaves < 1)
    return -1;
  // Threads beside the run's own: half the processor's, as the parts take their share.
  // A thread reads a piece, finding its lines itself, at some three times the pace of the
  // run's thread taking lines found ahead: on a processor of fewer than six threads (fewer
  // than three beside the run's), the body is read faster line by line, its lines found
  // ahead.
  size_t threads = s.threads != 0
                       ? static_cast<size_t>(s.threads)
                       : std::min<size_t>(mostthreads, std::thread::hardware_concurrency() / 2);
  std::vector<size_t> cuts = cutsfrom(text, score.nextlineat(), s.piecebytes);
  if (threads < (s.threads != 0 ? 1 : leastthreads) || cuts.size() < 3 || !score.findhere())
    return -1;
  // The body is read in rounds of pieces. A round ends early where its forecasts go wrong;
  // the next begins where the run's thread stands, its forecasts counted from the run's own
  // state there. Two rounds in a row that have no piece taken tell that the forecasts keep
  // going wrong: the rest is read line by line, its lines found ahead. A round's threads may
  // still be reading a piece when it ends; they are joined when the body is read.
  std::vector<std::unique_ptr<Pieces>> rounds;
  int taken = 0, fruitless = 0;
  for (;;) {
    rounds.push_back(std::make_unique<Pieces>(job, cuts, body));
    Pieces& round = *rounds.back();
    if (!round.start(threads)) break;
    bool end = round.readall(body);
    taken += round.taken();
    if (end) return taken;
    fruitless = round.taken() == 0 ? fruitless + 1 : 0;
    if (fruitless == 2) break;
    cuts = cutsfrom(text, score.nextlineat(), s.piecebytes);
    if (cuts.size() < 3 || job.sel.ncurstaves < 1) break;
  }
  score.findahead();
  score.stopat(SIZE_MAX);
  bodylines(job, body);
  return taken;
}

}  // namespace dovrel
