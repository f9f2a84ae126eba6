// The part pass over all the parts. Nothing of one part depends on another, so each part is
// finished on a thread of its own, by a job of its own that takes a copy of the score's shape
// and names and the part's store. Each part writes its own part file (a new file of the run,
// put in place only when every part is complete) through its own buffer as it fills; its
// console lines are kept, and shown in part order once every part is done, so that the
// console is exactly that of finishing the parts one after the other: the lines of parts 1
// to k - 1, then those of part k up to its stop, if it stops, then the stop's message, and
// nothing of the later parts.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "dovrel/finish.h"

namespace dovrel {

namespace {

// The world of a part being finished on a thread of its own: its console lines are kept for
// later, and its part file is made in the run's world.
class PartWorld : public World {
 public:
  explicit PartWorld(World& run) : run_(run) {}
  bool exists(const std::string&) override { return false; }
  std::unique_ptr<ByteSource> openscore(const std::string&) override {
    throw IoError{"the part pass reads no file"};
  }
  std::unique_ptr<ByteSink> createpart(const std::string& name) override {
    return run_.createpart(name);
  }
  void out(std::string_view line) override { keep(Said::out, {Progress::banner}, line); }
  void err(std::string_view line) override { keep(Said::err, {Progress::banner}, line); }
  void progress(const Progress& p, std::string_view line) override {
    keep(Said::progress, p, line);
  }
  bool prompt(std::string&) override { return false; }

  // A console line kept: on which stream, for a progress line what it tells, and the line.
  struct Said {
    enum Stream : unsigned char { out, err, progress } stream;
    Progress what;
    std::string_view text;
  };
  // Every line kept, in order, to f.
  template <class F>
  void each(F f) const {
    for (const std::vector<Said>& block : said_)
      for (const Said& l : block) f(l);
  }

 private:
  // A part may say something for every multi-bar rest in it: the lines and their texts are
  // kept in blocks that are filled and never moved.
  static constexpr size_t saidblock = 1024;
  static constexpr size_t textblock = size_t{1} << 16;
  void keep(Said::Stream stream, const Progress& p, std::string_view line) {
    if (said_.empty() || said_.back().size() == saidblock) {
      said_.emplace_back();
      said_.back().reserve(saidblock);
    }
    if (textsize_ - textused_ < line.size()) {
      textsize_ = std::max(textblock, line.size());
      texts_.push_back(std::make_unique_for_overwrite<char[]>(textsize_));
      textused_ = 0;
    }
    char* at = texts_.back().get() + textused_;
    if (!line.empty()) std::memcpy(at, line.data(), line.size());
    textused_ += line.size();
    said_.back().push_back(Said{stream, p, std::string_view(at, line.size())});
  }
  World& run_;
  std::vector<std::vector<Said>> said_;
  std::vector<std::unique_ptr<char[]>> texts_;
  size_t textused_ = 0, textsize_ = 0;
};

// A part finished by a job of its own.
struct Alone {
  explicit Alone(World& run) : world(run), job(world) {}
  PartWorld world;
  Job job;
  bool stopped = false;
  int status = 0;
  std::exception_ptr error;  // anything else that ended the finishing
};

void finishalone(Alone& a, int iv) {
  try {
    finishpart(a.job, iv);
  } catch (const Stop& s) {
    a.stopped = true;
    a.status = s.status;
  } catch (...) {
    a.error = std::current_exception();
  }
}

}  // namespace

void finishparts(Job& job) {
  int n = job.layout.ninstr;
  // Only the parts the command line chose are finished.
  std::vector<int> chosen;
  for (int iv = 1; iv <= n; ++iv)
    if (job.chosen.parts[iv]) chosen.push_back(iv);
  if (!job.settings.sidebyside || chosen.size() < 2) {
    for (int iv : chosen) finishpart(job, iv);
    return;
  }
  std::vector<std::unique_ptr<Alone>> parts(static_cast<size_t>(n) + 1);
  for (int iv : chosen) {
    auto a = std::make_unique<Alone>(job.world);
    // What finishing a part needs of the job besides the part's own store.
    a->job.settings = job.settings;
    a->job.chosen = job.chosen;
    a->job.layout = job.layout;
    a->job.names = job.names;
    a->job.scratch[iv] = std::move(job.scratch[iv]);
    parts[static_cast<size_t>(iv)] = std::move(a);
  }
  {
    std::vector<std::jthread> threads;
    threads.reserve(chosen.size());
    size_t started = 0;
    {
      // The signals that end a run (SIGINT, SIGTERM, SIGHUP) are left to the run's own
      // thread, whose handler removes the run's new files: the part threads start with them
      // held back, so that no handler runs beside a part's file being made.
      sigset_t ending, old;
      sigemptyset(&ending);
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
      pthread_sigmask(SIG_BLOCK, &ending, &old);
      for (; started < chosen.size(); ++started) {
        int iv = chosen[started];
        try {
          threads.emplace_back(finishalone, std::ref(*parts[static_cast<size_t>(iv)]), iv);
        } catch (const std::system_error&) {
          break;
        }
      }
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    // When the system gives no more threads, the parts without one are finished on this
    // thread, in order.
    for (size_t r = started; r < chosen.size(); ++r)
      finishalone(*parts[static_cast<size_t>(chosen[r])], chosen[r]);
  }  // every thread joined

  for (int iv : chosen) {
    Alone& a = *parts[static_cast<size_t>(iv)];
    a.world.each([&](const PartWorld::Said& l) {
      if (l.stream == PartWorld::Said::err)
        job.world.err(l.text);
      else if (l.stream == PartWorld::Said::progress)
        job.world.progress(l.what, l.text);
      else
        job.world.out(l.text);
    });
    if (a.error) std::rethrow_exception(a.error);
    if (a.stopped) throw Stop{a.status};
    parts[static_cast<size_t>(iv)].reset();
  }
}

}  // namespace dovrel
