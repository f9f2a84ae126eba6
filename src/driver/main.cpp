// The program: one job in the real world.
#include <cstdio>

#include "dovrel/job.h"

int main(int argc, char** argv) {
  dovrel::RealWorld world;
  int status = dovrel::runjob(world, argc - 1, argv + 1);
  world.flush();
  // Console lines that could not be written are a failure too: the run is not reported as a
  // success.
  if (std::ferror(stdout)) {
    std::fputs("dovrel: the console output could not be written\n", stderr);
    status = 1;
  }
  return status;
}
