// The part pass over all the parts. Nothing of one part depends on another, so each part is
// finished on a thread of its own, by a job of its own that takes a copy of the score's shape
// and names and the part's store. Each part writes its own part file through its own buffer
// as it fills; its console lines are kept, and shown in part order once every part is done,
// so that the console is exactly that of finishing the parts one after the other: the lines
// of parts 1 to k - 1, then those of part k up to its stop, if it stops, then the stop's
// message, and nothing of the later parts.
//
// A part file reaches the disk only when every part before it has been finished without a
// stop: a part waits for that at its first write (a buffer's worth of its lines is made in
// the meantime), so that a stop leaves the later parts' files as they were.
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "dovrel/finish.h"

namespace dovrel {

namespace {

struct Pass;

// The end of a part whose file will not be written: a part before it stopped the run.
struct Abandoned {};

// The world of a part being finished on a thread of its own: its console lines are kept for
// later, and its part file is made through the run's world when its turn comes.
class PartWorld : public World {
 public:
  PartWorld(Pass& pass, int iv) : pass_(pass), iv_(iv) {}
  bool exists(const std::string&) override { return false; }
  std::unique_ptr<ByteSource> openscore(const std::string&) override {
    throw IoError{"the part pass reads no file"};
  }
  std::unique_ptr<ByteSink> createpart(const std::string& name) override;
  bool samefile(const std::string& a, const std::string& b) override { return a == b; }
  void out(std::string_view line) override { keep(false, line); }
  void err(std::string_view line) override { keep(true, line); }
  bool prompt(std::string&) override { return false; }

  // A part file that cannot be made: finishing the parts one after the other, the part
  // would have stopped at its start with nothing but this message.
  void cannotcreate(const std::string& name, const IoError& e) {
    if (frozen_) return;
    lines_.clear();
    keep(false, " Cannot create part file " + name + ": " + e.reason);
    frozen_ = true;
    createfailed = true;
  }

  struct Said {
    bool err;
    std::string text;
  };
  const std::vector<Said>& lines() const { return lines_; }
  bool createfailed = false;

 private:
  friend class LateSink;
  void keep(bool err, std::string_view line) {
    if (!frozen_) lines_.push_back(Said{err, std::string(line)});
  }
  Pass& pass_;
  int iv_;
  std::vector<Said> lines_;
  bool frozen_ = false;
};

// A part finished by a job of its own.
struct Alone {
  Alone(Pass& pass, int iv) : world(pass, iv), job(world) {}
  PartWorld world;
  Job job;
  bool stopped = false;
  int status = 0;
  std::exception_ptr error;  // anything else that ended the finishing
};

struct Pass {
  explicit Pass(Job& j) : job(j) {}

  // Waits until every part before iv is finished; throws Abandoned when one of them stopped.
  void turn(int iv) {
    std::unique_lock<std::mutex> lock(m);
    changed.wait(lock, [&] { return done >= iv - 1 || failed; });
    if (failed && failedat < iv) throw Abandoned{};
  }
  // Part iv is finished (every part before it is).
  void finished(int iv, bool stopped) {
    {
      std::lock_guard<std::mutex> lock(m);
      if (stopped && !failed) {
        failed = true;
        failedat = iv;
      }
      ready[static_cast<size_t>(iv)] = true;
      while (done < job.ninstr && ready[static_cast<size_t>(done + 1)]) ++done;
    }
    changed.notify_all();
  }
  std::unique_ptr<ByteSink> create(const std::string& name) {
    std::lock_guard<std::mutex> lock(m);
    return job.world.createpart(name);
  }

  Job& job;
  std::vector<std::unique_ptr<Alone>> parts;  // by part, from 1
  std::mutex m;
  std::condition_variable changed;
  std::vector<bool> ready;
  int done = 0;  // parts 1 to done are finished
  bool failed = false;
  int failedat = 0;
};

// A part file made at the part's first write, when its turn has come.
class LateSink : public ByteSink {
 public:
  LateSink(PartWorld& w, int iv, std::string name) : w_(w), iv_(iv), name_(std::move(name)) {}
  void write(const char* data, size_t n) override {
    open();
    sink_->write(data, n);
  }
  void close() override {
    open();
    auto s = std::move(sink_);
    s->close();
  }

 private:
  void open() {
    if (sink_) return;
    if (failed_) throw Stop{1};
    w_.pass_.turn(iv_);
    try {
      sink_ = w_.pass_.create(name_);
    } catch (const IoError& e) {
      failed_ = true;
      w_.cannotcreate(name_, e);
      throw Stop{1};
    }
  }
  PartWorld& w_;
  int iv_;
  std::string name_;
  std::unique_ptr<ByteSink> sink_;
  bool failed_ = false;  // the file could not be made
};

std::unique_ptr<ByteSink> PartWorld::createpart(const std::string& name) {
  return std::make_unique<LateSink>(*this, iv_, name);
}

void finishalone(Pass& pass, int iv) {
  Alone& a = *pass.parts[static_cast<size_t>(iv)];
  bool abandoned = false;
  try {
    finishpart(a.job, iv);
  } catch (const Stop& s) {
    a.stopped = true;
    a.status = s.status;
  } catch (const Abandoned&) {
    abandoned = true;
  } catch (...) {
    a.error = std::current_exception();
  }
  if (a.world.createfailed) {
    a.stopped = true;
    a.status = 1;
  }
  pass.finished(iv, abandoned || a.stopped || a.error);
}

}  // namespace

void finishparts(Job& job) {
  int n = job.ninstr;
  if (!job.settings.sidebyside || n < 2) {
    for (int iv = 1; iv <= n; ++iv) finishpart(job, iv);
    return;
  }
  Pass pass(job);
  pass.ready.assign(static_cast<size_t>(n) + 1, false);
  pass.parts.resize(static_cast<size_t>(n) + 1);
  for (int iv = 1; iv <= n; ++iv) {
    auto a = std::make_unique<Alone>(pass, iv);
    static_cast<JobState&>(a->job) = job;
    a->job.scratch[iv] = std::move(job.scratch[iv]);
    pass.parts[static_cast<size_t>(iv)] = std::move(a);
  }
  std::vector<std::jthread> threads;
  threads.reserve(static_cast<size_t>(n));
  for (int iv = 1; iv <= n; ++iv) {
    try {
      threads.emplace_back([&pass, iv] { finishalone(pass, iv); });
    } catch (const std::system_error&) {
      // The system gives no more threads: the parts without one are finished on this
      // thread, in order, once the others are done.
      break;
    }
  }
  for (std::jthread& t : threads) t.join();
  for (int iv = static_cast<int>(threads.size()) + 1; iv <= n; ++iv) finishalone(pass, iv);

  for (int iv = 1; iv <= n; ++iv) {
    Alone& a = *pass.parts[static_cast<size_t>(iv)];
    for (const PartWorld::Said& l : a.world.lines()) {
      if (l.err)
        job.world.err(l.text);
      else
        job.world.out(l.text);
    }
    if (a.error) std::rethrow_exception(a.error);
    if (a.stopped) throw Stop{a.status};
    pass.parts[static_cast<size_t>(iv)].reset();
  }
}

}  // namespace dovrel
