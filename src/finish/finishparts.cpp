// The part pass over all the parts. Each part is finished by a job of its own into a record
// of what it does to the world (its file's creation, writes and closing, its console lines,
// how it ended); the records are then played to the world part after part, in order, as
// finishing the parts one after the other would have done it. The parts of a large score are
// finished side by side on threads of their own while the body is read, as nothing of one
// part depends on another: each takes its part's lines as the body sends them.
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

// What finishing one part did to the world, in order.
struct Record {
  enum Kind { out, err, create, write, close };
  struct Event {
    Kind kind;
    // A write or close made while a stop unwinds: the part file keeps what was written to
    // it, and a failure there is not reported.
    bool unwinding;
    size_t at, n;  // a console line's place in `lines`; the number of a write in `writes`
  };
  std::vector<Event> events;
  std::string lines;                // the console lines, one after the other
  std::vector<std::string> writes;  // the bytes of each write
  bool stopped = false;
  int status = 0;
  std::exception_ptr error;  // anything else that ended the finishing

  void add(Kind k, std::string_view text) {
    Event e{k, std::uncaught_exceptions() > 0, 0, 0};
    if (k == out || k == err) {
      e.at = lines.size();
      e.n = text.size();
      lines += text;
    } else if (k == write) {
      e.at = writes.size();
      writes.emplace_back(text);
    }
    events.push_back(e);
  }
  std::string_view line(const Event& e) const { return std::string_view(lines).substr(e.at, e.n); }
};

class RecordSink : public ByteSink {
 public:
  explicit RecordSink(Record& r) : r_(r) {}
  void write(const char* data, size_t n) override {
    r_.add(Record::write, std::string_view(data, n));
  }
  void close() override { r_.add(Record::close, {}); }

 private:
  Record& r_;
};

// The world of a part being finished: what it does is noted in its record and done later.
// The part pass creates its part file and writes the console, nothing else.
class RecordWorld : public World {
 public:
  explicit RecordWorld(Record& r) : r_(r) {}
  bool exists(const std::string&) override { return false; }
  std::unique_ptr<ByteSource> openscore(const std::string&) override {
    throw IoError{"the part pass reads no file"};
  }
  // The file is played under the name the body gives the part (see play).
  std::unique_ptr<ByteSink> createpart(const std::string&) override {
    r_.add(Record::create, {});
    return std::make_unique<RecordSink>(r_);
  }
  void out(std::string_view line) override { r_.add(Record::out, line); }
  void err(std::string_view line) override { r_.add(Record::err, line); }
  bool prompt(std::string&) override { return false; }

 private:
  Record& r_;
};

// A part finished by a job of its own, into its record.
struct Alone {
  Record record;
  RecordWorld world{record};
  Job job{world};
};

// Gives part iv's own job the score's figures; its store is set up by the caller.
void prepare(Alone& a, Job& job) {
  Job& own = a.job;
  own.nsel = job.nsel;
  own.selpart = job.selpart;
  own.ninstr = job.ninstr;
  own.inheader = job.inheader;
  own.scoreonly = job.scoreonly;
  own.staffpart = job.staffpart;
  own.newinstr = job.newinstr;
  own.instrstaves = job.instrstaves;
  own.nsyst = job.nsyst;
  own.ncurstaves = job.ncurstaves;
  own.jobname = job.jobname;
  own.jobnamelen = job.jobnamelen;
  own.scorename = job.scorename;
  own.instrname = job.instrname;
  own.partfilename = job.partfilename;
  own.partfilelen = job.partfilelen;
  own.anline = job.anline;
  own.antext = job.antext;
  own.chosen = job.chosen;
}

void finish(Alone& a, int iv) {
  try {
    finishpart(a.job, iv);
  } catch (const Stop& s) {
    a.record.stopped = true;
    a.record.status = s.status;
  } catch (...) {
    a.record.error = std::current_exception();
  }
}

// Does to the world what the finishing of part iv did, failures of the world's own files
// reported as the part file reports them.
void play(Job& job, int iv, Record& r) {
  std::unique_ptr<ByteSink> sink;
  std::string name = partname(job, iv);
  bool broken = false;  // a write while unwinding failed: the file is left as it is
  for (const Record::Event& e : r.events) {
    switch (e.kind) {
      case Record::out:
        job.world.out(r.line(e));
        break;
      case Record::err:
        job.world.err(r.line(e));
        break;
      case Record::create:
        try {
          sink = job.world.createpart(name);
        } catch (const IoError& x) {
          PartFile::cannotcreate(job, name, x);
        }
        break;
      case Record::write:
      case Record::close:
        if (!sink || broken) break;
        try {
          if (e.kind == Record::write) {
            const std::string& bytes = r.writes[e.at];
            sink->write(bytes.data(), bytes.size());
            std::string().swap(r.writes[e.at]);  // written: not needed again
          } else {
            auto s = std::move(sink);
            s->close();
          }
        } catch (const IoError& x) {
          if (e.unwinding) {
            broken = true;
            break;
          }
          sink.reset();
          PartFile::cannotwrite(job, name, x);
        }
        break;
    }
  }
  if (r.error) std::rethrow_exception(r.error);
  if (r.stopped) throw Stop{r.status};
}

}  // namespace

struct PartPass {
  explicit PartPass(Job& j) : job(j) {}
  ~PartPass() {
    // The run ends before the parts are played: their lines are not read any further.
    for (int iv = 1; iv <= job.ninstr; ++iv) job.scratch[iv].abandon();
    {
      std::lock_guard<std::mutex> lock(m);
      abandoned = true;
    }
    changed.notify_all();
  }

  // Waits until the body has been read; false when it never will be.
  bool waitbody() {
    std::unique_lock<std::mutex> lock(m);
    changed.wait(lock, [this] { return bodyread || abandoned; });
    return bodyread;
  }
  void bodyisread() {
    {
      std::lock_guard<std::mutex> lock(m);
      bodyread = true;
    }
    changed.notify_all();
  }

  Job& job;
  std::vector<std::unique_ptr<Alone>> alone;  // by part, from 1
  std::mutex m;
  std::condition_variable changed;
  bool bodyread = false, abandoned = false;
  std::vector<std::jthread> threads;  // declared last: joined before the parts are freed
};

void PartPassEnd::operator()(PartPass* pass) const { delete pass; }

void startparts(Job& job) {
  int n = job.ninstr;
  if (n < 2 || std::thread::hardware_concurrency() < 2 || !job.score ||
      job.score->size() < job.sidebyside)
    return;
  job.partpass.reset(new PartPass(job));
  PartPass& pass = *job.partpass;
  pass.alone.resize(static_cast<size_t>(n) + 1);
  for (int iv = 1; iv <= n; ++iv) {
    auto a = std::make_unique<Alone>();
    prepare(*a, job);
    job.scratch[iv].handover(a->job.scratch[iv]);
    // A message naming the part file waits for the body, which may name it on an AN line.
    a->job.place.namelater = [&pass, &job, iv] {
      if (!pass.waitbody()) throw Stop{1};
      return partname(job, iv);
    };
    pass.alone[static_cast<size_t>(iv)] = std::move(a);
  }
  pass.threads.reserve(static_cast<size_t>(n));
  for (int iv = 1; iv <= n; ++iv) {
    try {
      pass.threads.emplace_back(
          [a = pass.alone[static_cast<size_t>(iv)].get(), iv] { finish(*a, iv); });
    } catch (const std::system_error&) {
      // The system gives no more threads: the parts without one are finished on this thread
      // once the body has been read, as on a small score.
      break;
    }
  }
}

void finishparts(Job& job) {
  int n = job.ninstr;
  if (!job.partpass) {
    for (int iv = 1; iv <= n; ++iv) {
      if (!job.chosen.parts[iv]) continue;
      Alone a;
      prepare(a, job);
      a.job.scratch[iv] = std::move(job.scratch[iv]);
      finish(a, iv);
      play(job, iv, a.record);
    }
    return;
  }
  PartPass& pass = *job.partpass;
  for (int iv = 1; iv <= n; ++iv) job.scratch[iv].close();
  pass.bodyisread();
  for (int iv = 1; iv <= n; ++iv) {
    auto& a = pass.alone[static_cast<size_t>(iv)];
    bool chosen = job.chosen.parts[iv];
    if (static_cast<size_t>(iv) <= pass.threads.size())
      pass.threads[static_cast<size_t>(iv - 1)].join();
    else if (chosen)
      finish(*a, iv);
    if (chosen) play(job, iv, a->record);
    a.reset();
  }
  job.partpass.reset();
}

}  // namespace dovrel
