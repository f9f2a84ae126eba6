// The one form of concurrency in a run: a piece of work split into n shares, each done on a
// thread of its own (the run's own thread takes the first), all joined before it returns. No
// share waits for another; a share that no thread can be made for is done on the run's own
// thread. The threads start with the run's signals held back, so that a signal's handler runs
// on the run's own thread. A share that throws ends the work with its exception, once every
// share is done.
#pragma once

#include <cstddef>
#include <functional>

namespace dovrel {

void forkjoin(size_t n, const std::function<void(size_t)>& share);

// The threads a run may take at once: `most` when it is not 0 (a test's), else the
// processors the run may use (its affinity).
int runthreads(int most);

}  // namespace dovrel
