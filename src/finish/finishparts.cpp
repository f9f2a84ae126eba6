// The part pass over all the parts. Nothing of one part depends on another, so each part is
// finished on a thread of its own, by a job of its own that takes a copy of the score's shape
// and names and the part's store. Each part writes its own part file (a new file of the run,
// put in place only when every part is complete) through its own buffer as it fills. The
// console is exactly that of finishing the parts one after the other: the lines of parts 1
// to k - 1, then those of part k up to its stop, if it stops, then the stop's message, and
// nothing of the later parts. The lines of the first part not yet done go to the console as
// they are said; those of the later parts are kept until every part before them is done.
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "dovrel/finish.h"
#include "dovrel/holdsignals.h"
#include "dovrel/textpieces.h"

namespace dovrel {

namespace {

// A console line kept: on which stream, for a progress line what it tells, and the line.
struct Said {
  enum Stream : unsigned char { out, err, progress } stream;
  Progress what;
  std::string_view text;
};

// The console lines of a part kept for later. A part may say something for every multi-bar
// rest in it: the lines and their texts are kept in blocks that are filled and never moved.
class Kept {
 public:
  void keep(Said::Stream stream, const Progress& p, std::string_view line) {
    if (said_.empty() || said_.back().size() == saidblock) {
      said_.emplace_back();
      said_.back().reserve(saidblock);
    }
    said_.back().push_back(Said{stream, p, texts_.keep(line)});
  }
  // Every line kept, in order, to f.
  template <class F>
  void each(F f) const {
    for (const std::vector<Said>& block : said_)
      for (const Said& l : block) f(l);
  }
  void clear() { *this = Kept{}; }

 private:
  static constexpr size_t saidblock = 1024;
  std::vector<std::vector<Said>> said_;
  TextPieces texts_;
};

// The console of the parts being finished, the parts in their order. The front part (the
// first not yet done) says its lines to the run's world itself, its lines kept so far first;
// the later parts keep theirs, each on its own. When the front part is done, the parts after
// it that are done too have their kept lines said, and the first not done becomes the front.
// A part that ends the run (a stop, a failure) stays the front, so that nothing of the later
// parts is said. Only the front part's thread says anything, so no two lines are said at
// once; handing the front on is done under a lock. A console held from the start has no
// front part (every part keeps its lines) until release().
class Console {
 public:
  Console(World& run, size_t n, bool held = false)
      : run_(run), kept_(n), done_(n, false), ends_(n, false), front_(held ? n : 0) {}

  // The console held until now: the parts done so far say their kept lines, in part order,
  // as done() would have had them said, and the first part not done becomes the front.
  void release() {
    std::lock_guard<std::mutex> lock(m_);
    handon(0);
  }

  void say(size_t k, Said::Stream stream, const Progress& p, std::string_view line) {
    if (front_.load(std::memory_order_acquire) != k) {
      kept_[k].keep(stream, p, line);
      return;
    }
    tellkept(k);
    tell(Said{stream, p, line});
  }

  // Part k is done; ends: it ended the run. Says nothing of a failure of the world on the
  // way: failure() tells it.
  void done(size_t k, bool ends) {
    std::lock_guard<std::mutex> lock(m_);
    done_[k] = true;
    ends_[k] = ends;
    if (front_.load(std::memory_order_relaxed) != k) return;  // a part before it is not done
    handon(k);
  }

  // What ended the run at part k while its kept lines were said, if anything.
  std::exception_ptr failure(size_t k) const { return k == failedat_ ? failure_ : nullptr; }

 private:
  // Under the lock: the parts done from f on say their kept lines in turn, and the first not
  // done becomes the front; a part that ended the run, or a failure of the world while its
  // lines are said, leaves the front as it is.
  void handon(size_t f) {
    for (; f < done_.size() && done_[f]; ++f) {
      try {
        tellkept(f);
      } catch (...) {
        failure_ = std::current_exception();
        failedat_ = f;
        return;
      }
      if (ends_[f]) return;
    }
    front_.store(f, std::memory_order_release);
  }
  void tellkept(size_t k) {
    Kept lines = std::move(kept_[k]);
    kept_[k].clear();
    lines.each([&](const Said& l) { tell(l); });
  }
  void tell(const Said& l) {
    if (l.stream == Said::err)
      run_.err(l.text);
    else if (l.stream == Said::progress)
      run_.progress(l.what, l.text);
    else
      run_.out(l.text);
  }
  World& run_;
  std::vector<Kept> kept_;
  std::mutex m_;  // over done_ and ends_, and handing the front on
  std::vector<bool> done_, ends_;
  std::atomic<size_t> front_;
  std::exception_ptr failure_;
  size_t failedat_ = static_cast<size_t>(-1);
};

// The world of a part being finished on a thread of its own: its console lines go to the
// console of the part pass, in its place k; its part file is made in the run's world.
class PartWorld : public World {
 public:
  PartWorld(World& run, Console& console, size_t k) : run_(run), console_(console), k_(k) {}
  bool exists(const std::string&) override { return false; }
  std::unique_ptr<ByteSource> openscore(const std::string&) override {
    throw IoError{"the part pass reads no file"};
  }
  std::unique_ptr<ByteSink> createpart(const std::string& name) override {
    return run_.createpart(name);
  }
  void out(std::string_view line) override {
    console_.say(k_, Said::out, {Progress::banner}, line);
  }
  void err(std::string_view line) override {
    console_.say(k_, Said::err, {Progress::banner}, line);
  }
  void progress(const Progress& p, std::string_view line) override {
    console_.say(k_, Said::progress, p, line);
  }
  bool prompt(std::string&) override { return false; }

 private:
  World& run_;
  Console& console_;
  size_t k_;
};

// A part finished by a job of its own, in place k of the parts.
struct Alone {
  Alone(World& run, Console& console, size_t k) : world(run, console, k), job(world), k(k) {}
  PartWorld world;
  Job job;
  size_t k;
  int iv = 0;  // the part
  bool stopped = false;
  int status = 0;
  std::exception_ptr error;  // anything else that ended the finishing
};

void finishalone(Alone& a, Console& console) {
  try {
    finishpart(a.job, a.iv);
  } catch (const Stop& s) {
    a.stopped = true;
    a.status = s.status;
  } catch (...) {
    a.error = std::current_exception();
  }
  console.done(a.k, a.stopped || a.error);
}

// The parts the command line chose, each with a job of its own that reads its store from the
// run's job; the threads that finish them, and the console they say their lines to.
struct Parts {
  Parts(Job& job, const std::vector<int>& c, bool held)
      : run(job), console(job.world, c.size(), held) {
    for (size_t k = 0; k < c.size(); ++k) {
      auto a = std::make_unique<Alone>(job.world, console, k);
      // What finishing a part needs of the job besides the part's own store.
      a->job.settings = job.settings;
      a->job.chosen = job.chosen;
      a->job.layout = job.layout;
      a->job.names = job.names;
      a->job.run = &job;
      a->iv = c[k];
      parts.push_back(std::move(a));
    }
  }
  ~Parts() { join(); }
  static std::vector<int> chosenof(const Job& job) {
    std::vector<int> c;
    for (int iv = 1; iv <= job.layout.ninstr; ++iv)
      if (job.chosen.parts[iv]) c.push_back(iv);
    return c;
  }
  // Whether the settings have the chosen parts finished side by side: two or more of them.
  static bool sidebyside(const Job& job, const std::vector<int>& c) {
    return job.settings.sidebyside && c.size() >= 2;
  }
  // The same step for the store of every part.
  void stores(void (Scratch::*step)()) {
    for (const auto& a : parts) (run.scratch[a->iv].*step)();
  }
  // Starts a thread for each part, up to as many as the system gives; how many it gave.
  size_t start() {
    threads.reserve(parts.size());
    // The part threads start with the run's signals held back, so that no handler runs
    // beside a part's file being made. They begin their parts once every thread is made:
    // a part's first steps (its file, its memory) would otherwise hold up making the next.
    HoldSignals hold;
    struct Go {
      std::atomic<bool>& go;
      ~Go() {
        go.store(true);
        go.notify_all();
      }
    } begin{go};
    for (auto& a : parts) {
      try {
        threads.emplace_back([this, &a = *a] {
          go.wait(false);
          finishalone(a, console);
        });
      } catch (const std::system_error&) {
        break;
      }
    }
    return threads.size();
  }
  void join() {
    for (std::jthread& t : threads)
      if (t.joinable()) t.join();
    threads.clear();
  }
  // Once every part is done: what ended the run, in part order, if anything. The console has
  // said the lines of the parts up to the first that ended it.
  void rethrow() const {
    for (const auto& a : parts) {
      if (std::exception_ptr e = console.failure(a->k)) std::rethrow_exception(e);
      if (a->error) std::rethrow_exception(a->error);
      if (a->stopped) throw Stop{a->status};
    }
  }
  Job& run;
  Console console;
  std::vector<std::unique_ptr<Alone>> parts;  // in part order
  std::vector<std::jthread> threads;
  std::atomic<bool> go{false};  // every thread is made
};

}  // namespace

void finishparts(Job& job) {
  std::vector<int> chosen = Parts::chosenof(job);
  if (!Parts::sidebyside(job, chosen)) {
    for (int iv : chosen) finishpart(job, iv);
    return;
  }
  Parts p(job, chosen, false);
  size_t started = p.start();
  // When the system gives no more threads, the parts without one are finished on this
  // thread, in order.
  for (size_t r = started; r < p.parts.size(); ++r) finishalone(*p.parts[r], p.console);
  p.join();
  p.rethrow();
}

struct Beside::Impl : Parts {
  using Parts::Parts;
  std::vector<std::string> names;  // each part's file name when it began
};

bool Beside::wanted(const Job& job) {
  return job.score != nullptr && job.score->text().size() >= job.settings.besidefrom &&
         Parts::sidebyside(job, Parts::chosenof(job));
}

Beside::Beside(Job& job, bool ready) {
  // The part files are made as the parts begin: only when the run could make them now. An AN
  // line may change a name later; the parts are then finished again (see finish).
  if (!ready || !wanted(job)) return;
  auto p = std::make_unique<Impl>(job, Parts::chosenof(job), true);
  for (const auto& a : p->parts) {
    p->names.push_back(partname(job.names, job.chosen, a->iv));
    a->job.releasestores = false;
  }
  p->stores(&Scratch::live);
  // The parts begun are broken off and their threads joined, and the stores read as stores
  // that are written again.
  auto giveup = [&] {
    p->stores(&Scratch::breakoff);
    p->join();
    p->stores(&Scratch::resume);
  };
  size_t started;
  try {
    started = p->start();
  } catch (...) {
    giveup();  // no memory for a thread: nothing may wait for a store that no body fills
    throw;
  }
  if (started < p->parts.size()) {
    // Too few threads: the parts are finished the usual way, after the body.
    giveup();
    return;
  }
  impl_ = std::move(p);
}

Beside::~Beside() {
  if (!impl_) return;
  // A run that stops: the parts are broken off, and their threads joined before anything of
  // the run is thrown away.
  impl_->stores(&Scratch::breakoff);
  impl_->join();
}

void Beside::bodydone() {
  if (impl_) impl_->stores(&Scratch::close);
}

bool Beside::finish() {
  if (!impl_) return false;
  Job& job = impl_->run;
  for (size_t k = 0; k < impl_->parts.size(); ++k) {
    if (partname(job.names, job.chosen, impl_->parts[k]->iv) == impl_->names[k]) continue;
    // A part's file name changed as the body was read: every part is finished again, so that
    // the console says what finishing them after the body says.
    impl_.reset();
    return false;
  }
  // The parts still being finished say their lines from now on as the front part, in turn;
  // those done have theirs said now.
  impl_->console.release();
  std::unique_ptr<Impl> p = std::move(impl_);
  p->join();
  p->rethrow();
  return true;
}

}  // namespace dovrel
