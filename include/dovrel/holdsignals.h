// The signals that end a run (SIGINT, SIGTERM, SIGHUP) and whose handler removes the run's new
// files, held back on this thread while the object lives: while a new file is made and noted
// (so that none is made and missed), and while threads are started, so that they start with
// the signals held back and the handler runs on the run's own thread only.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace dovrel {

class HoldSignals {
 public:
  HoldSignals() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &s, &old_);
  }
  ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t old_;
};

}  // namespace dovrel
