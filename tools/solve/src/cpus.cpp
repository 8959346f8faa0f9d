// Number of CPUs the process may run on; a thread's CPU time.
#include "cpus.h"

#include <chrono>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <time.h>
#endif

namespace solve::detail {

unsigned affinity_cpu_count() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 means the calling thread. The call fails if the kernel's mask does not fit in cpu_set_t;
  // the count then comes from the standard library.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  // May return 0 when the count is unknown.
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// Subtract two readings taken on the same thread; a single fallback reading counts from an
// arbitrary epoch.
double thread_cpu_seconds() {
#if defined(__linux__)
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
#endif
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace solve::detail
