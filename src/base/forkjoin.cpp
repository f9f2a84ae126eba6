#include "dovrel/forkjoin.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "dovrel/holdsignals.h"

namespace dovrel {

namespace {

struct Share {
  const std::function<void(size_t)>* work;
  size_t k;
  std::exception_ptr ended;  // what ended the share, if it did not return
  void run() {
    try {
      (*work)(k);
    } catch (...) {
      ended = std::current_exception();
    }
  }
};

extern "C" void* runshare(void* arg) {
  static_cast<Share*>(arg)->run();
  return nullptr;
}

// A share's stack: the work keeps its lines and buffers on the heap, and needs little.
constexpr size_t sharestack = size_t{1} << 20;

}  // namespace

void forkjoin(size_t n, const std::function<void(size_t)>& share) {
  if (n == 0) return;
  std::vector<Share> shares(n);
  std::vector<pthread_t> started;
  started.reserve(n);
  {
    HoldSignals hold;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, sharestack);
    for (size_t k = 1; k < n; ++k) {
      shares[k] = Share{&share, k, nullptr};
      pthread_t id;
      if (pthread_create(&id, &attr, runshare, &shares[k]) != 0) break;
      started.push_back(id);
    }
    pthread_attr_destroy(&attr);
  }
  shares[0] = Share{&share, 0, nullptr};
  shares[0].run();
  for (size_t k = started.size() + 1; k < n; ++k) {
    shares[k] = Share{&share, k, nullptr};
    shares[k].run();
  }
  for (pthread_t id : started) pthread_join(id, nullptr);
  // A share that ended by an exception (no memory, say) ends the work with it, the first in
  // the shares' order, once every thread is joined.
  for (const Share& s : shares)
    if (s.ended) std::rethrow_exception(s.ended);
}

int runthreads(int most) {
  if (most > 0) return most;
  int n = 0;
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(n, 1);
}

}  // namespace dovrel
