#pragma once

#include <benchmark/benchmark.h>

#include "CountingAllocator.h"

namespace KROBench {

/// Runs `state`'s timing loop around `body`, one message per iteration, and
/// keeps the allocations per iteration as the counter "allocs/msg".
template <typename Body>
void countAllocationsPerMessage(benchmark::State& state, Body&& body) {
  KROTest::startCountingAllocations();
  for (auto _ : state) body();
  const long allocations = KROTest::stopCountingAllocations();
  const double messages = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
  state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocations) / messages);
}

}  // namespace KROBench
