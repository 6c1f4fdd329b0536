// BLAKE3 on a large cached file: THashAlgBLAKE3::HashFile against `b3sum --check` and
// `b3sum --no-mmap --check` of the same file, in turns, each run after reading the file again; then
// each implementation in memory against the portable one, and HashFile over many small files against
// SHA-1's and SHA-256's; and each implementation on one 4 KiB input, digest after digest, and on 64 of them
// at once. Times are elapsed times.
// --implementation=NAME (portable, sse41, avx2, avx512) runs the file on that one, as a processor without
// the wider ones would.
//   velmora_bench_blake3 [--folder=DIR] [--size-mib=N] [--keep-file] [--implementation=NAME] [benchmark flags]
#include "BenchSupport.h"
#include "hashing/Blake3.h"
#include "hashing/HashAlgBlake3_U.h"
#include "hashing/HashAlgEvp_U.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int SmallFileCount = 5000;

struct TSettings : TLargeFileOptions {
  TSettings() { SizeMiB = 2048; }
  std::string Implementation;
};

std::string GFilePath;
std::string GListPath;
std::uint64_t GFileSize = 0;
std::string GExpected;
TFileSet GSmallFiles;

std::string lowerCase(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Elapsed time shows what the read-ahead thread's overlap gives; processor time what both threads cost.
void hashFile(benchmark::State& state)
{
  double cpuSeconds = 0;
  double hashThreadSeconds = 0;
  THashAlgBLAKE3 alg;
  for (auto _ : state) {
    // Untimed: this machine lets go of page cache nobody touched for a few seconds.
    if (!ReadFilesWhole({GFilePath})) {
      state.SkipWithError("cannot read the file to warm the page cache");
      return;
    }
    const double startCpu = ProcessCpuSeconds();
    const double startThread = ThreadCpuSeconds();
    const std::int64_t startNs = MonotonicNanoseconds();
    THashDigest digest{};
    const bool hashed = alg.HashFile(GFilePath, digest);
    state.SetIterationTime(SecondsSince(startNs));
    hashThreadSeconds += ThreadCpuSeconds() - startThread;
    cpuSeconds += ProcessCpuSeconds() - startCpu;
    const std::string text = hashed ? lowerCase(alg.DigestToHex(digest)) : "failed";
    if (text != GExpected)
      state.SkipWithError(("HashFile gave " + text).c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GFileSize));
  const auto rate = [&](double seconds) {
    return benchmark::Counter(static_cast<double>(state.iterations() * GFileSize) / seconds,
                              benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  };
  state.counters["cpu_bytes_per_second"] = rate(cpuSeconds);
  state.counters["hash_thread_bytes_per_second"] = rate(hashThreadSeconds);
}

// One implementation alone on as many bytes, in pieces of a read's size from a buffer larger than any cache.
void inMemory(benchmark::State& state, TBlake3Impl impl)
{
  constexpr std::size_t BufferSize = 64 << 20;
  constexpr std::size_t PieceSize = 256 << 10;
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> bytes(BufferSize);
    TSplitMix(7).Fill(bytes.data(), bytes.size());
    return bytes;
  }();
  const std::uint64_t total = std::min<std::uint64_t>(GFileSize, 1 << 30);
  const TBlake3Impl previous = Blake3ForceImplementation(impl);
  for (auto _ : state) {
    const std::int64_t startNs = MonotonicNanoseconds();
    TBlake3 hasher;
    for (std::uint64_t done = 0; done < total; done += PieceSize)
      hasher.Update(buffer.data() + done % BufferSize,
                    static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize, total - done)));
    auto digest = hasher.Digest();
    benchmark::DoNotOptimize(digest);
    state.SetIterationTime(SecondsSince(startNs));
  }
  Blake3ForceImplementation(previous);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

// One 4 KiB input, cached, hashed whole again and again: the kernels a small file meets, without its reading.
void digest4KiB(benchmark::State& state, TBlake3Impl impl)
{
  constexpr std::size_t InputSize = 4096;
  constexpr int DigestsPerIteration = 20000;
  std::vector<std::uint8_t> input(InputSize);
  TSplitMix(11).Fill(input.data(), input.size());
  const TBlake3Impl previous = Blake3ForceImplementation(impl);
  double seconds = 0;
  for (auto _ : state) {
    const std::int64_t startNs = MonotonicNanoseconds();
    for (int i = 0; i < DigestsPerIteration; ++i) {
      TBlake3 hasher;
      hasher.Update(input.data(), input.size());
      auto digest = hasher.Digest();
      benchmark::DoNotOptimize(digest);
      // Each digest feeds the next input, so no two runs of the loop overlap in the processor.
      input[0] = digest[0];
    }
    const double elapsed = SecondsSince(startNs);
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  Blake3ForceImplementation(previous);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DigestsPerIteration * InputSize));
  state.counters["digests_per_second"] = static_cast<double>(state.iterations() * DigestsPerIteration) / seconds;
}

// A batch of 64 different 4 KiB inputs, cached, digested at once, batch after batch: the whole chunks of
// all of them side by side in the lanes, as a batch of small files read ahead is.
void digestMany4KiB(benchmark::State& state, TBlake3Impl impl)
{
  constexpr std::size_t InputSize = 4096;
  constexpr std::size_t BatchInputs = 64;
  constexpr int BatchesPerIteration = 20000 / BatchInputs;
  std::vector<std::uint8_t> bytes(InputSize * BatchInputs);
  TSplitMix(13).Fill(bytes.data(), bytes.size());
  std::vector<TBlake3::TInput> inputs;
  for (std::size_t i = 0; i < BatchInputs; ++i)
    inputs.push_back({bytes.data() + InputSize * i, InputSize});
  std::vector<TBlake3::TDigest> digests(BatchInputs);
  const TBlake3Impl previous = Blake3ForceImplementation(impl);
  double seconds = 0;
  for (auto _ : state) {
    const std::int64_t startNs = MonotonicNanoseconds();
    for (int i = 0; i < BatchesPerIteration; ++i) {
      TBlake3::DigestMany(inputs, digests);
      benchmark::DoNotOptimize(digests.data());
      // As for one input at a time: each batch depends on the one before it.
      bytes[0] = digests.back()[0];
    }
    const double elapsed = SecondsSince(startNs);
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  Blake3ForceImplementation(previous);
  const auto digestsDone = static_cast<double>(state.iterations() * BatchesPerIteration * BatchInputs);
  state.SetBytesProcessed(static_cast<std::int64_t>(digestsDone * InputSize));
  state.counters["digests_per_second"] = digestsDone / seconds;
}

// HashFile over every small file in turn, the files read again first: the cost of a file, not of a byte.
void smallFiles(benchmark::State& state, const std::function<std::unique_ptr<THashAlg>()>& create)
{
  const std::unique_ptr<THashAlg> alg = create();
  for (auto _ : state) {
    if (!ReadFilesWhole(GSmallFiles.Paths)) {
      state.SkipWithError("cannot read the small files");
      return;
    }
    const std::int64_t startNs = MonotonicNanoseconds();
    bool hashed = true;
    for (const std::string& path : GSmallFiles.Paths) {
      THashDigest digest;
      hashed = alg->HashFile(path, digest) && hashed;
    }
    state.SetIterationTime(SecondsSince(startNs));
    if (!hashed)
      state.SkipWithError("a small file could not be hashed");
  }
  state.counters["files_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * GSmallFiles.Paths.size()), benchmark::Counter::kIsRate);
}

} // namespace

int main(int originalArgc, char** originalArgv)
{
  TSettings settings;
  std::vector<char*> rest{originalArgv[0]};
  for (int i = 1; i < originalArgc; ++i) {
    const std::string arg(originalArgv[i]);
    if (TakeLargeFileOption(arg, settings))
      continue;
    if (arg.rfind("--implementation=", 0) == 0)
      settings.Implementation = arg.substr(17);
    else
      rest.push_back(originalArgv[i]);
  }
  TArgumentsWithDefaults arguments(static_cast<int>(rest.size()), rest.data(),
                                   {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
                                    "--benchmark_report_aggregates_only=true"});
  benchmark::Initialize(&arguments.Argc(), arguments.Argv());
  if (benchmark::ReportUnrecognizedArguments(arguments.Argc(), arguments.Argv()))
    return 1;

  GFileSize = settings.SizeMiB << 20;
  TBenchFolder folder;
  TFileSet file;
  if (!WriteLargeFile(settings, folder, file))
    return 1;
  if (!folder.MakeFiles("small", SmallFileCount, 4096, GSmallFiles)) {
    std::fprintf(stderr, "cannot write the small files in %s\n", settings.Folder.c_str());
    return 1;
  }
  GFilePath = file.Paths.front();
  const TChildResult oracle = RunChild("b3sum", {"--no-names", GFilePath});
  GExpected = oracle.Output.substr(0, 64);
  if (!oracle.Succeeded() || GExpected.size() != 64) {
    std::fprintf(stderr, "b3sum cannot hash %s\n", GFilePath.c_str());
    return 1;
  }
  GListPath = folder.WriteFile("list.b3", GExpected + "  " + GFilePath + "\n");

  if (!settings.Implementation.empty()) {
    bool known = false;
    for (const TBlake3Impl impl : {TBlake3Impl::Portable, TBlake3Impl::Sse41, TBlake3Impl::Avx2, TBlake3Impl::Avx512})
      if (settings.Implementation == lowerCase(Blake3ImplementationName(impl)) && Blake3ImplementationSupported(impl)) {
        Blake3ForceImplementation(impl);
        known = true;
      }
    if (!known) {
      std::fprintf(stderr, "no implementation %s here\n", settings.Implementation.c_str());
      return 1;
    }
  }
  std::printf("%s, BLAKE3 %s, implementation %s\n", GFilePath.c_str(), GExpected.c_str(),
              Blake3ImplementationName(Blake3ActiveImplementation()));
  std::fflush(stdout);

  const std::vector<TBlake3Impl> impls = [] {
    std::vector<TBlake3Impl> supported;
    for (const TBlake3Impl impl : {TBlake3Impl::Portable, TBlake3Impl::Sse41, TBlake3Impl::Avx2, TBlake3Impl::Avx512})
      if (Blake3ImplementationSupported(impl))
        supported.push_back(impl);
    return supported;
  }();
  RunOnce(benchmark::RegisterBenchmark("File/HashFile", hashFile));
  RunOnce(benchmark::RegisterBenchmark(
      "File/b3sum_check", ShellCommandCase, std::string("b3sum --check \"$1\" >/dev/null"),
      std::vector<std::string>{GListPath}, GFileSize, std::vector<std::string>{GFilePath}));
  RunOnce(benchmark::RegisterBenchmark(
      "File/b3sum_no_mmap_check", ShellCommandCase, std::string("b3sum --no-mmap --check \"$1\" >/dev/null"),
      std::vector<std::string>{GListPath}, GFileSize, std::vector<std::string>{GFilePath}));
  for (const TBlake3Impl impl : impls)
    RunOnce(benchmark::RegisterBenchmark(("Memory/" + std::string(Blake3ImplementationName(impl))).c_str(), inMemory,
                                         impl));
  for (const TBlake3Impl impl : impls)
    RunOnce(benchmark::RegisterBenchmark(("Digest4KiB/" + std::string(Blake3ImplementationName(impl))).c_str(),
                                         digest4KiB, impl));
  for (const TBlake3Impl impl : impls)
    RunOnce(benchmark::RegisterBenchmark(("DigestMany4KiB/" + std::string(Blake3ImplementationName(impl))).c_str(),
                                         digestMany4KiB, impl));

  // Each algorithm's component as the program makes it.
  for (const THashAlgorithm algorithm : {THashAlgorithm::BLAKE3, THashAlgorithm::SHA1, THashAlgorithm::SHA256})
    RunOnce(benchmark::RegisterBenchmark(
        ("Small/" + std::string(AlgorithmInfo(algorithm).Tag)).c_str(), smallFiles,
        std::function<std::unique_ptr<THashAlg>()>([algorithm] { return CreateHashAlg(algorithm); })));

  TRateCollector rates;
  benchmark::RunSpecifiedBenchmarks(&rates);

  const auto ours = rates.Rate("File/HashFile");
  const auto mapped = rates.Rate("File/b3sum_check");
  const auto read = rates.Rate("File/b3sum_no_mmap_check");
  const bool mappedFaster = mapped && read && *mapped > *read;
  std::vector<TSummaryRow> rows = {
      RateRow("HashFile, elapsed", ours, "b3sum --check", mapped),
      RateRow("HashFile, elapsed", ours, "b3sum --no-mmap --check", read),
      RateRow("HashFile, elapsed", ours,
              mappedFaster ? "the faster, b3sum --check" : "the faster, b3sum --no-mmap --check",
              mappedFaster ? mapped : read, 1.25),
      RateRow("HashFile, hashing thread's processor time", rates.Rate("File/HashFile", "hash_thread_bytes_per_second"),
              "in memory, " + std::string(Blake3ImplementationName(Blake3ActiveImplementation())),
              rates.Rate("Memory/" + std::string(Blake3ImplementationName(Blake3ActiveImplementation())))),
      RateRow("HashFile, processor time of both threads", rates.Rate("File/HashFile", "cpu_bytes_per_second"),
              "HashFile, elapsed", ours),
  };
  for (const TBlake3Impl impl : impls)
    if (impl != TBlake3Impl::Portable)
      rows.push_back(RateRow(std::string("in memory, ") + Blake3ImplementationName(impl),
                             rates.Rate("Memory/" + std::string(Blake3ImplementationName(impl))), "in memory, Portable",
                             rates.Rate("Memory/Portable")));
  for (const TBlake3Impl impl : impls)
    if (impl != TBlake3Impl::Portable) {
      const std::string name = "Digest4KiB/" + std::string(Blake3ImplementationName(impl));
      rows.push_back(RateRow("4 KiB digests, " + std::string(Blake3ImplementationName(impl)) + ", " +
                                 Shown("%.0f digests/s", rates.Rate(name, "digests_per_second")),
                             rates.Rate(name), "4 KiB digests, Portable", rates.Rate("Digest4KiB/Portable")));
    }
  for (const TBlake3Impl impl : impls) {
    const std::string many = "DigestMany4KiB/" + std::string(Blake3ImplementationName(impl));
    const std::string alone = "Digest4KiB/" + std::string(Blake3ImplementationName(impl));
    rows.push_back(RateRow("64 4 KiB digests at once, " + std::string(Blake3ImplementationName(impl)) + ", " +
                               Shown("%.0f digests/s", rates.Rate(many, "digests_per_second")),
                           rates.Rate(many), "one at a time, " + std::string(Blake3ImplementationName(impl)),
                           rates.Rate(alone)));
  }
  const auto filesRow = [&](const std::string& reference) {
    const auto ours = rates.Rate("Small/BLAKE3", "files_per_second");
    const auto theirs = rates.Rate("Small/" + reference, "files_per_second");
    return TSummaryRow{"HashFile, 4 KiB files, " + Shown("%.0f files/s", ours),
                       reference + " " + Shown("%.0f files/s", theirs), Shown("%.2f", Ratio(ours, theirs)), "", ""};
  };
  rows.push_back(filesRow("SHA1"));
  rows.push_back(filesRow("SHA256"));
  PrintSummary("BLAKE3 on a cached " + std::to_string(settings.SizeMiB) +
                   " MiB file against b3sum, each implementation in memory and small files, of the same run:",
               rows);
  benchmark::Shutdown();
  return 0;
}
