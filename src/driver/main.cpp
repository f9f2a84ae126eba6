// The program: one job in the real world.
#include "dovrel/job.h"

int main(int argc, char** argv) {
  dovrel::RealWorld world;
  int status = dovrel::runjob(world, argc - 1, argv + 1);
  world.flush();
  return status;
}
