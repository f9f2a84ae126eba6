// The program: one job in the real world, in a process made safe for it first.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "dovrel/holdsignals.h"
#include "dovrel/job.h"

namespace {

// The one piece of state of the process itself: the names of the run's new part files, for
// the handler of a signal that ends the run, which can reach nothing else. A signal handler
// may only touch such process-wide state, and must do nothing that is unsafe in it (see
// TempNotes::removeall).
dovrel::TempNotes notes;

// The stack of each of a run's threads.
constexpr size_t threadstack = size_t{2} << 20;

// A signal that ends the run (see holdsignals.h): the run's new files are removed, then the
// signal ends the process as it would have without a handler, so that the caller sees the
// usual status. While the part files are being put in place, the signal waits until they all
// are.
extern "C" void onsignal(int sig) {
  int saved = errno;
  if (notes.removeall(sig)) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // held back until the handler returns, then it ends the process
  }
  errno = saved;
}

// A fault of the program (SIGSEGV, SIGBUS, SIGFPE, SIGILL), should one ever occur: the run's
// new files are removed, then the fault ends the process as it would have. The handler runs
// on a stack of its own, so that a stack that has run out can still call it.
extern "C" void onfault(int sig) {
  notes.removeall(sig, true);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// A standard stream closed at start-up is opened on /dev/null, so that no file the run opens
// takes its place (console lines would go into a part file).
bool openstreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int n = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (n != fd) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!openstreams()) return 1;
  // A write that fails (a closed pipe, a file size limit) is reported like any other failed
  // write, instead of ending the process with no word.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onsignal;
  sigemptyset(&sa.sa_mask);
  dovrel::endingsignals(sa.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!sigismember(&sa.sa_mask, sig)) continue;
    // A signal ignored by the caller (nohup) stays ignored.
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }

  // The faults' own stack, for as long as the run.
  stack_t alt;
  std::memset(&alt, 0, sizeof alt);
  alt.ss_size = 64 * 1024;
  std::unique_ptr<char[]> altstack(new (std::nothrow) char[alt.ss_size]);
  alt.ss_sp = altstack.get();
  struct sigaction fault;
  std::memset(&fault, 0, sizeof fault);
  fault.sa_handler = onfault;
  fault.sa_flags = SA_RESETHAND | SA_NODEFER;
  if (alt.ss_sp != nullptr && ::sigaltstack(&alt, nullptr) == 0) fault.sa_flags |= SA_ONSTACK;
  sigemptyset(&fault.sa_mask);
  for (int sig : dovrel::faultsignals) ::sigaction(sig, &fault, nullptr);

  // The threads of a run (the parts finished in parallel) get a stack of a set size, not
  // one of the size of the run's own stack's limit, which may be small.
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) == 0) {
    ::pthread_attr_setstacksize(&attr, threadstack);
    ::pthread_setattr_default_np(&attr);
    ::pthread_attr_destroy(&attr);
  }

  dovrel::RealWorld world(&notes);
  // For the tests of signals only: a point where the run stops itself, to be signalled there.
  if (const char* p = std::getenv("DOVREL_TEST_PAUSE")) {
    if (std::strcmp(p, "writing") == 0) world.pause = dovrel::RealWorld::Pause::writing;
    if (std::strcmp(p, "renaming") == 0) world.pause = dovrel::RealWorld::Pause::renaming;
    if (std::strcmp(p, "placing") == 0) world.pause = dovrel::RealWorld::Pause::placing;
  }
  // On a score of less than a few megabytes the threads that would finish the parts in
  // parallel cost more than they save: such a score's parts are finished one after the other.
  dovrel::Settings settings;
  settings.sidebysidefrom = 1 << 20;
  int status = dovrel::runjob(world, argc - 1, argv + 1, settings);
  world.flush();
  // Console lines that could not be written are a failure too: the run is not reported as a
  // success, though its part files are in place.
  if (world.consolelost()) {
    std::fputs("dovrel: the console output could not be written\n", stderr);
    status = 1;
  }
  alt.ss_flags = SS_DISABLE;
  ::sigaltstack(&alt, nullptr);
  return status;
}
