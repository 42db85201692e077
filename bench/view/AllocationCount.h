#pragma once

#include <benchmark/benchmark.h>

/// Counts the heap allocations of the whole process (the library's, the
/// platform's and the benchmark's own) while a count runs: the program that
/// links AllocationCount.cpp replaces the global allocation functions.
namespace KROBench {

/// Starts counting from 0.
void startCountingAllocations();
/// Stops counting; the allocations since the start.
long stopCountingAllocations();

/// Runs `state`'s timing loop around `body`, one message per iteration, and
/// keeps the allocations per iteration as the counter "allocs/msg".
template <typename Body>
void countAllocationsPerMessage(benchmark::State& state, Body&& body) {
  startCountingAllocations();
  for (auto _ : state) body();
  const long allocations = stopCountingAllocations();
  const double messages = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
  state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocations) / messages);
}

}  // namespace KROBench
