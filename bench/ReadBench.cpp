// What reading one large cached file costs in the kernel: the system time of ReadFileBlocks, the way
// every algorithm reads a file, and of `velmora --check` of a SHA-1 and a BLAKE3 list of it, against
// the system time of `cat` on the same file in the same run. Each runs as a child process after the
// file is read again (some machines page out page cache nobody touched for a few seconds); each
// figure is the median of the repetitions, taken in random order. The goal: at most 1.5 times cat's.
//   velmora_bench_read [--folder=DIR] [--size-mib=N] [--keep-file] [benchmark flags]
#include "BenchSupport.h"
#include "hashing/FileBlocks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* ReadCase = "read";
constexpr double MostTimesCat = 1.5;

std::string GFilePath;

// Child case: the file read through ReadFileBlocks, its bytes looked at by nothing.
int readFile(const std::string& path)
{
  std::uint64_t bytes = 0;
  const bool read = ReadFileBlocks(path, {}, [&bytes](const std::uint8_t*, std::size_t size) {
    bytes += size;
    return true;
  });
  ReportFigure("bytes", static_cast<double>(bytes));
  return read ? 0 : 1;
}

// One child run per iteration, the file read again first; its system time is the figure.
void childSystemTime(benchmark::State& state, const std::function<TChildResult()>& run)
{
  double systemSeconds = 0;
  double seconds = 0;
  for (auto _ : state) {
    if (!ReadFilesWhole({GFilePath})) {
      state.SkipWithError("cannot read the file to warm the page cache");
      return;
    }
    const TChildResult child = run();
    if (!child.Succeeded()) {
      state.SkipWithError("the child process failed");
      return;
    }
    systemSeconds = child.SystemSeconds;
    seconds = child.Seconds;
    state.SetIterationTime(systemSeconds);
  }
  state.counters["system_seconds"] = systemSeconds;
  state.counters["seconds"] = seconds;
}

TSummaryRow systemRow(const TRateCollector& rates, const std::string& name, const std::string& figure)
{
  const auto ours = rates.Rate(name, "system_seconds");
  const auto cat = rates.Rate("Read/cat", "system_seconds");
  const auto ratio = Ratio(ours, cat);
  return {figure + " " + Shown("%.3f s", ours) + " (elapsed " + Shown("%.3f s", rates.Rate(name, "seconds")) + ")",
          "cat " + Shown("%.3f s", cat), Shown("%.2f", ratio), "ratio <= 1.5", AtMost(ratio, MostTimesCat)};
}

} // namespace

int main(int originalArgc, char** originalArgv)
{
  if (ChildCase() == ReadCase && originalArgc == 2)
    return readFile(originalArgv[1]);
  TLargeFileOptions settings;
  settings.SizeMiB = 2048;
  std::vector<char*> rest{originalArgv[0]};
  for (int i = 1; i < originalArgc; ++i)
    if (!TakeLargeFileOption(originalArgv[i], settings))
      rest.push_back(originalArgv[i]);
  TArgumentsWithDefaults arguments(static_cast<int>(rest.size()), rest.data(),
                                   {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                                    "--benchmark_report_aggregates_only=true"});
  benchmark::Initialize(&arguments.Argc(), arguments.Argv());
  if (benchmark::ReportUnrecognizedArguments(arguments.Argc(), arguments.Argv()))
    return 1;

  TBenchFolder folder;
  TFileSet file;
  if (!WriteLargeFile(settings, folder, file))
    return 1;
  GFilePath = file.Paths.front();
  const TChildResult b3sum = RunChild("b3sum", {"--no-names", GFilePath});
  if (!b3sum.Succeeded() || b3sum.Output.size() < 64) {
    std::fprintf(stderr, "b3sum cannot hash %s\n", GFilePath.c_str());
    return 1;
  }
  std::string sha1 = file.Checksums.front();
  for (char& c : sha1)
    c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  const std::string sha1List = folder.WriteFile("SHA1SUMS", sha1 + "  " + GFilePath + "\n");
  const std::string blake3List = folder.WriteFile("B3SUMS", b3sum.Output.substr(0, 64) + "  " + GFilePath + "\n");
  std::printf("%s, %llu MiB\n", GFilePath.c_str(), static_cast<unsigned long long>(settings.SizeMiB));
  std::fflush(stdout);

  using TRun = std::function<TChildResult()>;
  RunOnce(benchmark::RegisterBenchmark("Read/cat", childSystemTime,
                                       TRun([] { return RunShell("cat \"$1\" >/dev/null", {GFilePath}); })));
  RunOnce(benchmark::RegisterBenchmark("Read/ReadFileBlocks", childSystemTime,
                                       TRun([] { return RunChildCase(ReadCase, {GFilePath}); })));
  RunOnce(benchmark::RegisterBenchmark("Check/SHA1", childSystemTime, TRun([&sha1List] {
                                         return RunChild(VELMORA_PROGRAM, {"--check", "--quiet", sha1List});
                                       })));
  RunOnce(benchmark::RegisterBenchmark("Check/BLAKE3", childSystemTime, TRun([&blake3List] {
                                         return RunChild(VELMORA_PROGRAM, {"--check", "--quiet", blake3List});
                                       })));

  TRateCollector rates;
  benchmark::RunSpecifiedBenchmarks(&rates);
  PrintSummary("System time of reading the cached " + std::to_string(settings.SizeMiB) +
                   " MiB file against cat's, medians of the same run:",
               {systemRow(rates, "Read/ReadFileBlocks", "ReadFileBlocks"),
                systemRow(rates, "Check/SHA1", "velmora --check, SHA-1"),
                systemRow(rates, "Check/BLAKE3", "velmora --check, BLAKE3")});
  benchmark::Shutdown();
  return 0;
}
