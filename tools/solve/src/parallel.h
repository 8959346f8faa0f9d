#pragma once
// Runs body(worker) on `workers` threads (the calling thread is worker 0) and
// rethrows the first exception a worker raised once all have joined, so no
// exception ever leaves a thread body.
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace solve::detail {

// Workers that wait for each other take `abandon` too: it is called when
// not every worker could be started, before worker 0 runs, so that the
// started ones stop waiting for the missing ones.
template <class Body, class Abandon>
void run_workers(unsigned workers, Body&& body, Abandon&& abandon) {
  if (workers <= 1) {
    body(0u);
    return;
  }
  std::exception_ptr first;
  std::mutex m;
  auto guarded = [&](unsigned w) noexcept {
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
    {
      std::lock_guard<std::mutex> lock(m);
      if (!first) first = std::current_exception();
    }
    abandon();
  }
  guarded(0);
  for (auto& t : pool) t.join();
  if (first) std::rethrow_exception(first);
}

template <class Body>
void run_workers(unsigned workers, Body&& body) {
  run_workers(workers, std::forward<Body>(body), [] {});
}

// Runs body(k) for k = 0 .. n - 1, each on a new thread, and joins them in
// order; the calling thread only waits. Exceptions as in run_workers.
template <class Body>
void run_on_threads(unsigned n, Body&& body) {
  std::exception_ptr first;
  std::mutex m;
  auto guarded = [&](unsigned k) noexcept {
    try {
      body(k);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m);
      if (!first) first = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(n);
  try {
    for (unsigned k = 0; k < n; ++k) pool.emplace_back(guarded, k);
  } catch (...) {
    std::lock_guard<std::mutex> lock(m);
    if (!first) first = std::current_exception();
  }
  for (auto& t : pool) t.join();
  if (first) std::rethrow_exception(first);
}

}  // namespace solve::detail
