// The program: one job in the real world, in a process made safe for it first.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dovrel/job.h"

namespace {

// The one piece of state of the process itself: the names of the run's new part files, for
// the handler of a signal that ends the run, which can reach nothing else. A signal handler
// may only touch such process-wide state, and must do nothing that is unsafe in it (see
// TempNotes::removeall).
dovrel::TempNotes notes;

// SIGINT, SIGTERM, SIGHUP: the run's new files are removed, then the signal ends the process
// as it would have without a handler, so that the caller sees the usual status. While the
// part files are being put in place, the signal waits until they all are.
extern "C" void onsignal(int sig) {
  int saved = errno;
  if (notes.removeall(sig)) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // held back until the handler returns, then it ends the process
  }
  errno = saved;
}

// SIGBUS: the score, which the run reads where it is mapped, was cut short under it by
// another program. The run's new files are removed, then the signal ends the process.
extern "C" void onfault(int sig) {
  int saved = errno;
  notes.removeall(sig);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved;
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
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by the caller (nohup) stays ignored.
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }

  struct sigaction fault;
  std::memset(&fault, 0, sizeof fault);
  fault.sa_handler = onfault;
  sigemptyset(&fault.sa_mask);
  ::sigaction(SIGBUS, &fault, nullptr);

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
  return status;
}
