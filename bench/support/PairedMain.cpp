// The main program of every benchmark program: plain Google Benchmark, or
// with --kro_table the paired rounds described in Paired.h.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Paired.h"

namespace KROBench {
namespace {

// Which run takes a pair: the table, the growth study, or the growth study
// alone (a size beyond a row's smallest, too slow for a smoke run).
enum class Kind { kTable, kGrowth, kGrowthOnly };

struct PairNames {
  std::string ours;
  std::string baseline;
  Kind kind = Kind::kTable;
};

// What a run of --kro_table takes.
enum class Selection { kTable, kGrowth, kSmoke };

// For a growth row of sizes 10, 100 and 1000, kGrowth takes all three, kSmoke only 10 along with
// the table's pairs, and kTable none.
bool selected(Kind kind, Selection selection) {
  switch (selection) {
    case Selection::kTable: return kind == Kind::kTable;
    case Selection::kGrowth: return kind != Kind::kTable;
    case Selection::kSmoke: return kind != Kind::kGrowthOnly;
  }
  return false;
}

// A local static is built on first use. Pairs are added by initialisers in other source files,
// which may run before a global of this file would exist.
std::vector<PairNames>& pairs() {
  static std::vector<PairNames> all;
  return all;
}

// Collects the measurement of the one benchmark a round runs at a time.
class Collector : public benchmark::BenchmarkReporter {
public:
  // Prints nothing; returning true lets the run go ahead.
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skips aggregates such as mean or deviation, which are not measurements of their own.
      if (run.run_type != Run::RT_Iteration) continue;
      if (run.error_occurred) {
        m_error = run.benchmark_name() + ": " + run.error_message;
        continue;
      }
      // The accumulated time is in seconds over all iterations: 0.002 s over 1000 iterations gives
      // 2000 ns. For a manually timed benchmark it is the sum of what the body reported.
      if (run.iterations > 0) m_nanoseconds = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      m_counters.clear();
      for (const auto& [counterName, counter] : run.counters) m_counters.emplace_back(counterName, counter.value);
    }
  }

  // The time per iteration of `name`, or a negative value with error() set.
  double measure(const std::string& name) {
    // Cleared first, so that results of the previous benchmark cannot pass for this one's.
    m_nanoseconds = -1;
    m_error.clear();
    m_counters.clear();
    // The run's name carries the options of its timing after the registered
    // name ("/manual_time" and the like).
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(
        this, "^" + escaped(name) + "(/(manual_time|real_time|process_time|min_time:[^/]*|iterations:[0-9]+|" +
                  "repeats:[0-9]+|threads:[0-9]+))*$");
    // The pattern is anchored at both ends, so "/plugins:10" does not also run "/plugins:100". A
    // name that matches nothing therefore counts as an error.
    if (ran == 0 && m_error.empty()) m_error = name + ": no such benchmark";
    // One failed run voids the measurement, even if another repetition gave a time.
    if (!m_error.empty()) m_nanoseconds = -1;
    return m_nanoseconds;
  }

  const std::string& error() const { return m_error; }
  // The user counters of the last measurement, by name.
  const std::vector<std::pair<std::string, double>>& counters() const { return m_counters; }

private:
  // Puts a backslash before characters special to a regular expression, so "a.b" becomes "a\.b"
  // and matches only itself.
  static std::string escaped(const std::string& name) {
    std::string pattern;
    for (const char c : name) {
      if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern += '\\';
      pattern += c;
    }
    return pattern;
  }

  double m_nanoseconds = -1;
  std::string m_error;
  std::vector<std::pair<std::string, double>> m_counters;
};

// Takes a copy because it sorts. The list must not be empty: the even branch reads the element
// before the middle. {3, 1, 2} gives 2 and {4, 1, 2, 3} gives 2.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Entries at one index of ours, baseline and ratios come from the same round. Once error is set,
// the pair is measured no further.
struct Samples {
  std::vector<double> ours;
  std::vector<double> baseline;
  std::vector<double> ratios;
  std::map<std::string, std::vector<double>> counters;  // of the case
  std::string error;
};

// The case's counters, each the median over the rounds: "name=value ...".
std::string notes(const Samples& s) {
  // The map is ordered by name, so the counters print in a stable order, such as "allocs/msg=2
  // ops=1".
  std::string text;
  for (const auto& [name, values] : s.counters) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", median(values));
    text += (text.empty() ? "" : " ") + name + "=" + value;
  }
  return text;
}

void take(const std::vector<std::pair<std::string, double>>& counters, Samples& s) {
  for (const auto& [name, value] : counters) s.counters[name].push_back(value);
}

int runTable(int rounds, const std::string& filter, Selection selection, const char* program) {
  std::vector<PairNames> all;
  const std::regex wanted(filter);
  for (const PairNames& p : pairs()) {
    if (selected(p.kind, selection) && std::regex_search(p.ours, wanted)) all.push_back(p);
  }
  if (all.empty()) return 0;
  std::vector<Samples> samples(all.size());
  Collector collector;
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "%s: round %d of %d\n", program, round + 1, rounds);
    for (std::size_t i = 0; i < all.size(); ++i) {
      Samples& s = samples[i];
      if (!s.error.empty()) continue;
      // Alternating which of the two goes first cancels a drift that
      // favours the later (warm caches) or the earlier (turbo budget) run.
      const bool oursFirst = round % 2 == 0;
      const double first = collector.measure(oursFirst ? all[i].ours : all[i].baseline);
      if (oursFirst) take(collector.counters(), s);
      const double second = first < 0 ? -1 : collector.measure(oursFirst ? all[i].baseline : all[i].ours);
      if (!oursFirst) take(collector.counters(), s);
      if (first < 0 || second < 0) {
        s.error = collector.error();
        continue;
      }
      const double ours = oursFirst ? first : second;
      const double baseline = oursFirst ? second : first;
      s.ours.push_back(ours);
      s.baseline.push_back(baseline);
      s.ratios.push_back(baseline > 0 ? ours / baseline : 0);
    }
  }
  int failures = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Samples& s = samples[i];
    if (!s.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", program, s.error.c_str());
      std::printf("%s\terror\terror\terror\t\n", all[i].ours.c_str());
      ++failures;
      continue;
    }
    std::printf("%s\t%.1f\t%.1f\t%.3f\t%s\n", all[i].ours.c_str(), median(s.ours), median(s.baseline), median(s.ratios),
                notes(s).c_str());
  }
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}

// Takes the program's own flags out of argv, leaving the rest to Google
// Benchmark.
bool takeFlag(int& argc, char** argv, const char* name, std::string* value) {
  const std::size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool bare = std::strcmp(arg, name) == 0;
    // The '=' must follow directly, so a longer flag that merely begins with this name is not
    // taken.
    const bool valued = std::strncmp(arg, name, length) == 0 && arg[length] == '=';
    if (!bare && !valued) continue;
    // "--kro_rounds=5" gives "5"; the bare flag gives an empty string. If the flag is absent, the
    // caller's default stays untouched.
    if (value != nullptr) *value = valued ? std::string(arg + length + 1) : std::string();
    // Closes the gap and shortens argc. Only the first occurrence is removed; a repeated flag
    // stays and is later reported as unrecognised.
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    argv[--argc] = nullptr;
    return true;
  }
  return false;
}

}  // namespace

Pair& Pair::manualTime() {
  // Set on both, or the ratio would compare a self-reported time with the full loop time.
  ours->UseManualTime();
  baseline->UseManualTime();
  return *this;
}

Pair pair(const std::string& ours, Body oursBody, const std::string& baseline, Body baselineBody) {
  // growth() relies on the new entry being the last one, as it changes its kind afterwards.
  pairs().push_back({ours, baseline, Kind::kTable});
  return Pair{benchmark::RegisterBenchmark(ours.c_str(), std::move(oursBody)),
              benchmark::RegisterBenchmark(baseline.c_str(), std::move(baselineBody))};
}

GrowthRow::GrowthRow(std::string oursName, SizedBody oursRun, std::string baselineName, SizedBody baselineRun,
                     std::string grows, std::vector<int> at)
    : ours(std::move(oursName)),
      oursBody(std::move(oursRun)),
      baseline(std::move(baselineName)),
      baselineBody(std::move(baselineRun)),
      sizeName(std::move(grows)),
      sizes(std::move(at)) {}

GrowthRow& GrowthRow::operationsPerIteration(std::function<double(int size)> count) {
  operations = std::move(count);
  return *this;
}

GrowthRow& GrowthRow::manualTime() {
  timedManually = true;
  return *this;
}

GrowthRow& GrowthRow::iterations(benchmark::IterationCount count) {
  fixedIterations = count;
  return *this;
}

void growth(const GrowthRow& row) {
  for (const int size : row.sizes) {
    const std::string suffix = "/" + row.sizeName + ":" + std::to_string(size);
    const double operations = row.operations ? row.operations(size) : 1;
    // Copies the body into the lambda, because the row may be a temporary that is gone when the
    // benchmark runs.
    const auto counted = [size, operations](const SizedBody& body) {
      return [body, size, operations](benchmark::State& state) {
        body(state, size);
        // Set after the body, so it is present even if the body returned early.
        state.counters["ops"] = operations;
      };
    };
    Pair registered = pair(row.ours + suffix, counted(row.oursBody), row.baseline + suffix, counted(row.baselineBody));
    if (row.timedManually) registered.manualTime();
    // Zero means no fixed count, leaving the choice to Google Benchmark.
    if (row.fixedIterations > 0) {
      registered.ours->Iterations(row.fixedIterations);
      registered.baseline->Iterations(row.fixedIterations);
    }
    // The first size counts as the smallest, so the sizes have to ascend: of {10, 100, 1000} only
    // 10 joins the smoke run.
    pairs().back().kind = size == row.sizes.front() ? Kind::kGrowth : Kind::kGrowthOnly;
  }
}

}  // namespace KROBench

int main(int argc, char** argv) {
  // The program's own flags must go before Initialize, or the check for unrecognised arguments
  // below would end the program.
  const bool table = KROBench::takeFlag(argc, argv, "--kro_table", nullptr);
  std::string rounds = "9";
  KROBench::takeFlag(argc, argv, "--kro_rounds", &rounds);
  std::string filter;
  KROBench::takeFlag(argc, argv, "--kro_filter", &filter);
  KROBench::Selection selection = KROBench::Selection::kTable;
  if (KROBench::takeFlag(argc, argv, "--kro_growth", nullptr)) selection = KROBench::Selection::kGrowth;
  // Checked last, so --kro_smoke wins when both are given. Without --kro_table neither has an
  // effect.
  if (KROBench::takeFlag(argc, argv, "--kro_smoke", nullptr)) selection = KROBench::Selection::kSmoke;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int result = 0;
  if (table) {
    // atoi turns text without a leading number, the empty value included, into 0, which the check
    // below rejects.
    const int count = std::atoi(rounds.c_str());
    if (count < 1) {
      std::fprintf(stderr, "%s: --kro_rounds needs a number of at least 1\n", argv[0]);
      return 1;
    }
    try {
      result = KROBench::runTable(count, filter, selection, argv[0]);
    } catch (const std::regex_error& bad) {
      std::fprintf(stderr, "%s: --kro_filter: %s\n", argv[0], bad.what());
      return 1;
    }
  } else {
    // A plain run draws on everything registered, the growth sizes included, as the kinds matter
    // only to the table.
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return result;
}
