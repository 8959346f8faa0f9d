// Number of CPUs the process may run on.
#include "cpus.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace solve::detail {

unsigned affinity_cpu_count() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace solve::detail
