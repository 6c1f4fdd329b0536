// What both benchmark programs share: results kept by name, ratios printed from them, child processes.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Shows runs as the console reporter does and keeps every run's rate, by benchmark name.
class TRateCollector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& reports) override;

  // The median over repetitions of the counter (bytes_per_second unless named), if the benchmark ran.
  std::optional<double> Rate(const std::string& name, const std::string& counter = "bytes_per_second") const;
  void AddRate(const std::string& name, const std::string& counter, double value);
  const std::map<std::string, std::map<std::string, std::vector<double>>>& Rates() const { return FRates; }

private:
  std::map<std::string, std::map<std::string, std::vector<double>>> FRates;
  std::set<std::string> FMedians;
};

// Prints "label: x.xx" for numerator / denominator, or says which measurement is missing.
void PrintRatio(const std::string& label, std::optional<double> numerator, std::optional<double> denominator);

// The output of a finished child process, how it ended and the processor time it used.
struct TChildResult {
  bool Exited = false;
  int ExitCode = -1;
  std::string Output;
  double CpuSeconds = 0; // user and system time
};

// Processor time used so far by the calling thread, user and system, in seconds.
double ThreadCpuSeconds();

// Runs Program (searched in PATH) with Arguments and extra "NAME=value" entries in its environment,
// capturing its standard output; its standard error stays ours.
TChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& extraEnvironment = {});

// This program's own executable, for re-running it in a child process.
std::string SelfExecutable();

// The command line with Defaults ("--flag=value") added for every flag it does not give itself.
class TArgumentsWithDefaults {
public:
  TArgumentsWithDefaults(int argc, char** argv, const std::vector<std::string>& defaults);
  int& Argc() { return FArgc; }
  char** Argv() { return FPointers.data(); }

private:
  std::vector<std::string> FStrings;
  std::vector<char*> FPointers;
  int FArgc = 0;
};

// Repetitions in random order and their median: the machine may be shared, and its load drifts.
inline const std::vector<std::string> NoisyMachineDefaults = {"--benchmark_repetitions=9", "--benchmark_min_time=0.1",
                                                              "--benchmark_enable_random_interleaving=true",
                                                              "--benchmark_report_aggregates_only=true"};

// The arguments that choose the benchmarks and how long each runs, to pass on to a child run of the same program.
std::vector<std::string> ForwardedArguments(int argc, char** argv);
