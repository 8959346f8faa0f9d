#pragma once
namespace solve::detail {
// CPUs this process may run on (its affinity mask), at least 1.
unsigned affinity_cpu_count();
}  // namespace solve::detail
