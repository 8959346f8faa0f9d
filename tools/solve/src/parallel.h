#pragma once
// Runs body(worker) on `workers` threads (the calling thread is worker 0) and
// rethrows the first exception a worker raised once all have joined, so no
// exception ever leaves a thread body.
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace solve::detail {

template <class Body>
void run_workers(unsigned workers, Body&& body) {
  if (workers <= 1) {
    body(0u);
    return;
  }
  std::exception_ptr first;
  std::mutex m;
  auto guarded = [&](unsigned w) {
    try {
      body(w);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m);
      if (!first) first = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  try {
    for (unsigned w = 1; w < workers; ++w) pool.emplace_back(guarded, w);
  } catch (...) {
    std::lock_guard<std::mutex> lock(m);
    if (!first) first = std::current_exception();
  }
  guarded(0);
  for (auto& t : pool) t.join();
  if (first) std::rethrow_exception(first);
}

}  // namespace solve::detail
