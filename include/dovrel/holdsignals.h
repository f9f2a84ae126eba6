// The signals that end a run, and whose handler removes the run's new files: every signal
// whose default action ends the process, but for those the run ignores (SIGPIPE, SIGXFSZ:
// their failures are reported as failed writes) and the faults, which cannot wait. They are
// held back on this thread while the object lives: while a new file is made and noted (so
// that none is made and missed), and while threads are started, so that they start with the
// signals held back and the handler runs on the run's own thread only.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <initializer_list>

namespace dovrel {

// Adds the signals that end a run (see above) to s.
inline void endingsignals(sigset_t& s) {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTRAP, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                  SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS})
    sigaddset(&s, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
}

// The faults: signals that a fault of the program itself would raise.
inline constexpr int faultsignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

class HoldSignals {
 public:
  HoldSignals() {
    sigset_t s;
    sigemptyset(&s);
    endingsignals(s);
    pthread_sigmask(SIG_BLOCK, &s, &old_);
  }
  ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t old_;
};

}  // namespace dovrel
