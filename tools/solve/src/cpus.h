#pragma once
namespace solve::detail {
// CPUs this process may run on (its affinity mask), at least 1.
unsigned affinity_cpu_count();
// CPU time the calling thread has used, in seconds (wall time where the
// platform has no per-thread clock).
double thread_cpu_seconds();
}  // namespace solve::detail
