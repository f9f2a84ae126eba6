// The part pass over the chosen parts. Nothing of one part depends on another: on a large
// score each part is finished on a thread of its own, forked once and joined once, each
// writing its own new part file and keeping its console lines; once every thread is joined,
// the parts' console lines are said in part order, up to the first part that stopped, so that
// the console is that of finishing the parts one after the other.
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "dovrel/finish.h"
#include "dovrel/forkjoin.h"
#include "dovrel/textpieces.h"

namespace dovrel {

namespace {

// The world of a part finished on a thread of its own: its console lines are kept, to be
// said once every part is done; its part file is made in the run's world.
class KeptWorld : public World {
 public:
  explicit KeptWorld(World& run) : run_(run) {}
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

  // Says every line kept to the run's world, in order.
  void sayall() {
    for (const Said& l : said_) {
      if (l.stream == Said::err)
        run_.err(l.text);
      else if (l.stream == Said::progress)
        run_.progress(l.what, l.text);
      else
        run_.out(l.text);
    }
  }

 private:
  struct Said {
    enum Stream : unsigned char { out, err, progress } stream;
    Progress what;
    std::string_view text;
  };
  void keep(Said::Stream stream, const Progress& p, std::string_view line) {
    said_.push_back(Said{stream, p, texts_.keep(line)});
  }
  World& run_;
  std::vector<Said> said_;
  TextPieces texts_;  // the lines' texts
};

// A part finished on a thread of its own, and how its finishing ended.
struct Alone {
  Alone(World& run, const Job& job, int iv)
      : world(run), part(world, job, iv, partname(job.names, job.config.chosen, iv)) {}
  KeptWorld world;
  Part part;
  std::exception_ptr ended;  // a stop, or any other failure
  void finish() {
    try {
      finishpart(part);
    } catch (...) {
      ended = std::current_exception();
    }
  }
};

}  // namespace

void finishparts(Job& job) {
  std::vector<int> chosen;
  for (int iv = 1; iv <= job.layout.ninstr; ++iv)
    if (job.parts[iv]) chosen.push_back(iv);
  const Settings& s = job.config.settings;
  size_t threads = chosen.size() < 2 || !s.sidebyside || job.score->text().size() < s.sidebysidefrom
                       ? 1
                       : std::min(chosen.size(), static_cast<size_t>(runthreads(s.threads)));
  if (threads <= 1) {
    for (int iv : chosen) {
      Part part(job.world, job, iv, partname(job.names, job.config.chosen, iv));
      finishpart(part);
    }
    return;
  }

  std::vector<std::unique_ptr<Alone>> parts;
  for (int iv : chosen) parts.push_back(std::make_unique<Alone>(job.world, job, iv));
  // Each thread finishes every `threads`th part from its own on.
  forkjoin(threads, [&parts, threads](size_t first) {
    for (size_t k = first; k < parts.size(); k += threads) parts[k]->finish();
  });

  for (const auto& a : parts) {
    a->world.sayall();
    if (a->ended) std::rethrow_exception(a->ended);
  }
}

}  // namespace dovrel
