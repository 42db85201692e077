#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

/// Benchmarks that come in pairs: a case of the library and the baseline it
/// is measured against, run by the same program.
///
/// Run plainly, a benchmark program behaves as any Google Benchmark program
/// (all its flags apply). With --kro_table it runs every pair in rounds (set
/// with --kro_rounds=N, 9 by default; --kro_filter=REGEX keeps the pairs
/// whose case name matches): in each round a case and its baseline
/// run back to back, in alternating order from round to round, and the ratio
/// of the two times is taken. For each pair it then prints one line of five
/// tab-separated fields to standard output: the case's name, the median time
/// of the case and of the baseline in nanoseconds per iteration, the median of
/// the per-round ratios, and the case's user counters (State::counters, say
/// heap allocations per iteration) as "name=value" separated by blanks, each
/// the median over the rounds, or nothing. Absolute times drift between runs
/// and machines; the paired ratio is what stays put.
namespace KROBench {

using Body = std::function<void(benchmark::State&)>;

/// The two benchmarks of a pair, for setting options that they share.
struct Pair {
  benchmark::internal::Benchmark* ours;
  benchmark::internal::Benchmark* baseline;

  /// The bodies time themselves (State::SetIterationTime), so that set-up
  /// and clean-up inside an iteration stay out of the figure.
  Pair& manualTime();
};

/// Registers the case `ours` and its `baseline` under these names (which
/// must differ, and which the filter of --benchmark_filter sees) and pairs
/// them for the table. The names follow BM_<Class>_<Operation> with the
/// parameters appended as /name:value.
Pair pair(const std::string& ours, Body oursBody, const std::string& baseline, Body baselineBody);

/// A body of the growth study, given the size it runs at.
using SizedBody = std::function<void(benchmark::State&, int size)>;

/// One row of the growth study: an operation of the library and its baseline,
/// each run at every size. scripts/bench --growth shows each row's cost per
/// operation at its smallest and its largest size and the ratio of the two,
/// so that an operation whose cost grows with the size stands out.
struct GrowthRow {
  /// `ours` follows BM_<Class>_<Operation>, with any fixed parameters
  /// appended; `sizeName` names the parameter that grows ("listeners");
  /// `sizes` ascend.
  GrowthRow(std::string ours, SizedBody oursBody, std::string baseline, SizedBody baselineBody, std::string sizeName,
            std::vector<int> sizes);

  /// How many operations one iteration makes at a size (the table divides
  /// the time by it); one unless set.
  GrowthRow& operationsPerIteration(std::function<double(int size)> operations);
  /// As Pair::manualTime().
  GrowthRow& manualTime();
  /// Runs exactly `count` iterations at every size, in one call of the body:
  /// for a body whose set-up costs more than its measurement, which Google
  /// Benchmark would otherwise repeat while it looks for an iteration count.
  GrowthRow& iterations(benchmark::IterationCount count);

  std::string ours;
  SizedBody oursBody;
  std::string baseline;
  SizedBody baselineBody;
  std::string sizeName;
  std::vector<int> sizes;
  std::function<double(int size)> operations;
  bool timedManually = false;
  benchmark::IterationCount fixedIterations = 0;
};

/// Registers a pair per size, named ours and baseline with "/<sizeName>:<size>"
/// appended; both count the operations of an iteration as the counter "ops".
void growth(const GrowthRow& row);

}  // namespace KROBench
