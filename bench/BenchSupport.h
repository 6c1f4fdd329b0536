// What every benchmark program shares: rates by name, child processes, the files measured on and the closing table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

// One iteration with the time the case measured itself, shown in milliseconds.
void RunOnce(benchmark::internal::Benchmark* benchmark);

std::int64_t MonotonicNanoseconds();
double SecondsSince(std::int64_t startNs);
// Processor time used so far by the calling thread, user and system, in seconds.
double ThreadCpuSeconds();
// Processor time used so far by every thread of this process, ended ones included, in seconds.
double ProcessCpuSeconds();

// The high-water mark of this process's resident memory (VmHWM), in KiB.
long PeakResidentKiB();
// This process's resident memory now (VmRSS), in KiB.
long ResidentKiB();
// Starts the high-water mark again from the resident memory now, so that only what comes after shows.
void ResetPeakResident();

// A figure the run has no value for: the table's helpers say so, and arithmetic on it stays not measured.
inline constexpr double NotMeasured = std::numeric_limits<double>::quiet_NaN();

// A finished child process: how it ended, its standard output, the figures it reported and the time it took.
struct TChildResult {
  bool Exited = false;
  int ExitCode = -1;
  std::string Output;
  // The lines it wrote with ReportFigure, by name.
  std::map<std::string, std::string> Figures;
  double CpuSeconds = 0;    // user and system time
  double SystemSeconds = 0; // system time alone
  double Seconds = 0;       // from spawning it until its end was seen
  std::int64_t EndedNs = 0; // MonotonicNanoseconds when its end was seen

  bool Succeeded() const { return Exited && ExitCode == 0; }
  // A reported figure as a number, or NotMeasured.
  double Figure(const std::string& name) const;
  // A reported figure as its text, or empty.
  std::string FigureText(const std::string& name) const;
};

// Runs Program (searched in PATH) with Arguments and extra "NAME=value" entries in its environment,
// capturing its standard output; its standard error stays ours.
TChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& extraEnvironment = {});

// Runs Script with sh -c, Arguments as its $1 and on.
TChildResult RunShell(const std::string& script, const std::vector<std::string>& arguments = {});

// Runs this program again as the named case, which the child finds with ChildCase.
TChildResult RunChildCase(const std::string& caseName, const std::vector<std::string>& arguments = {},
                          const std::vector<std::string>& extraEnvironment = {});

// The case this process was started for by RunChildCase; empty when it is not such a child.
std::string ChildCase();

// Writes one figure for the parent of a child case to read in TChildResult::Figures.
void ReportFigure(const std::string& name, double value);
void ReportFigure(const std::string& name, const std::string& text);

// A reference command through the shell as a benchmark case, timed from spawn to exit; Bytes give its rate.
// Before each run the files of Warm are read again (ReadFilesWhole).
void ShellCommandCase(benchmark::State& state, const std::string& script, const std::vector<std::string>& arguments,
                      std::uint64_t bytes, const std::vector<std::string>& warm = {});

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

// Fast pseudo-random words: the files only have to defeat any shortcut for repeated content.
class TSplitMix {
public:
  explicit TSplitMix(std::uint64_t seed) : FState(seed) {}
  std::uint64_t Next();
  void Fill(std::uint8_t* data, std::size_t size);

private:
  std::uint64_t FState;
};

// Files of one size written by TBenchFolder, with the SHA-1 of each in upper-case hex.
struct TFileSet {
  std::vector<std::string> Paths;
  std::vector<std::string> Checksums;
  std::uint64_t Bytes = 0;
};

// A folder of its own for the files a benchmark measures on, removed with them at the end unless kept.
class TBenchFolder {
public:
  TBenchFolder() = default;
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;
  ~TBenchFolder();

  // Makes the folder in Parent when it has NeededBytes free, else says why in Failure.
  bool Create(const std::string& parent, std::uint64_t neededBytes, std::string& failure);
  const std::string& Path() const { return FPath; }
  std::string PathOf(const std::string& name) const { return FPath + "/" + name; }
  void Keep() { FKeep = true; }
  TSplitMix& Random() { return FRandom; }

  // Adds Count files of Size pseudo-random bytes in Subfolder, made first, to Files; false when one cannot be written.
  bool MakeFiles(const std::string& subfolder, int count, std::uint64_t size, TFileSet& files);
  // Writes Bytes to Name; gives its path, or empty when it cannot be written.
  std::string WriteFile(const std::string& name, std::string_view bytes);
  // The paths NUL-separated in Name, for xargs -0 -a; gives its path, or empty.
  std::string WriteNameList(const std::string& name, const std::vector<std::string>& paths);

private:
  std::string FPath;
  bool FKeep = false;
  TSplitMix FRandom{2024};
  std::vector<std::uint8_t> FBuffer;
};

// The options of the benchmarks that hash one large file: --folder=DIR, --size-mib=N, --keep-file.
struct TLargeFileOptions {
  std::string Folder = "/tmp";
  std::uint64_t SizeMiB = 1024;
  bool KeepFile = false;
};
// True when Arg is one of those options, which is then taken into Options.
bool TakeLargeFileOption(const std::string& arg, TLargeFileOptions& options);
// Writes the large file in a folder of its own in Options.Folder, kept if asked, and reads it into
// the page cache; false, said on standard error, when it cannot.
bool WriteLargeFile(const TLargeFileOptions& options, TBenchFolder& folder, TFileSet& file);

// Caches the files as a read from disk leaves them: freshly written pages sit in smaller pieces, slower to copy.
bool WarmPageCache(const std::vector<std::string>& paths);
// Reads the files to their ends, untimed, right before a run that wants them cached: some machines
// (a virtual machine that pages out what was not touched for a few seconds) let the page cache go
// between the warming and the run. False when a file cannot be read.
bool ReadFilesWhole(const std::vector<std::string>& paths);

// One line of the closing table.
struct TSummaryRow {
  std::string Figure;
  std::string Reference;
  std::string Ratio;
  std::string Goal;
  std::string Verdict;
};

// The title, then the rows in columns as wide as their widest text.
void PrintSummary(const std::string& title, const std::vector<TSummaryRow>& rows);

// Value through a printf pattern, with Divisor to change its unit; "not measured" when the run has no value.
std::string Shown(const char* pattern, std::optional<double> value, double divisor = 1);
std::optional<double> Ratio(std::optional<double> numerator, std::optional<double> denominator);
std::string Verdict(bool met);
std::string AtMost(std::optional<double> value, double bound);
std::string AtLeast(std::optional<double> value, double bound);
// Figure against Reference, both in bytes per second, shown in GiB/s with their ratio and, if given, its goal.
TSummaryRow RateRow(const std::string& figure, std::optional<double> figureRate, const std::string& reference,
                    std::optional<double> referenceRate, std::optional<double> leastRatio = std::nullopt);
