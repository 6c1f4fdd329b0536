// Hashing a large file that sits in the page cache: FileChecksumText against `openssl dgst -sha1` and
// `sha1sum` run as child processes, and against the engine on as many bytes in memory; then the peak
// memory that hashing the file adds, measured in a fresh child process. Times are processor times.
//   velmora_bench_file [--folder=DIR] [--size-mib=N] [--keep-file] [benchmark flags]
#include "BenchSupport.h"
#include "hashing/HashAlgSHA1Engine_U.h"
#include "checksum_list/FileChecksum.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* PeakOption = "--measure-peak=";

struct TSettings {
  std::string Folder = "/tmp";
  std::uint64_t SizeMiB = 1024;
  bool KeepFile = false;
};

std::string GFilePath;
std::uint64_t GFileSize = 0;
std::string GExpectedChecksum;

std::string upperCase(std::string text)
{
  for (char& c : text)
    if (c >= 'a' && c <= 'f')
      c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Writes SizeMiB of pseudo-random bytes to a new file in Folder; returns its path, or "" on failure.
std::string createFile(const TSettings& settings)
{
  std::string path = settings.Folder + "/velmora-bench-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0)
    return {};
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  bool written = true;
  for (std::uint64_t mib = 0; mib < settings.SizeMiB && written; ++mib) {
    for (auto& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    const auto* bytes = reinterpret_cast<const char*>(block.data());
    for (std::size_t done = 0; done < block.size() * 8 && written;) {
      const ssize_t n = ::write(fd, bytes + done, block.size() * 8 - done);
      written = n > 0;
      done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

// Puts the file in the page cache as an ordinary read from disk leaves it (the kernel keeps freshly
// written pages in smaller pieces, which are slower to copy and map), then reads it once more.
bool warmPageCache(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  std::vector<char> buffer(1 << 20);
  for (int pass = 0; pass < 2; ++pass) {
    ::lseek(fd, 0, SEEK_SET);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
  }
  ::close(fd);
  return true;
}

// The first word of a tool's output, in upper case: the checksum of `openssl dgst -r` and of `sha1sum`.
std::string firstWord(const std::string& output)
{
  return upperCase(output.substr(0, output.find_first_of(" \n")));
}

void fileChecksumText(benchmark::State& state)
{
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    const QString checksum = FileChecksumText(QString::fromLocal8Bit(GFilePath.c_str()));
    state.SetIterationTime(ThreadCpuSeconds() - start);
    if (checksum.toStdString() != GExpectedChecksum)
      state.SkipWithError(("FileChecksumText gave " + checksum.toStdString()).c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GFileSize));
}

void tool(benchmark::State& state, const std::string& program, const std::vector<std::string>& arguments)
{
  for (auto _ : state) {
    const TChildResult child = RunChild(program, arguments);
    state.SetIterationTime(child.CpuSeconds);
    if (!child.Exited || child.ExitCode != 0)
      state.SkipWithError((program + " failed").c_str());
    else if (firstWord(child.Output) != GExpectedChecksum)
      state.SkipWithError((program + " gave " + child.Output).c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GFileSize));
}

// The engine alone, fed the file's amount of bytes in 1024-byte pieces from a buffer the size of one read.
void engineInMemory(benchmark::State& state)
{
  constexpr std::size_t BufferSize = 256 * 1024;
  std::vector<std::uint8_t> buffer(BufferSize);
  for (std::size_t i = 0; i < BufferSize; ++i)
    buffer[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  THashAlgSHA1Engine engine;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    TSHA1Context context;
    engine.SHA1Init(context);
    for (std::uint64_t done = 0; done < GFileSize; done += 1024)
      engine.SHA1Update(context, buffer.data() + done % BufferSize, 1024);
    std::uint8_t digest[20];
    engine.SHA1Final(digest, context);
    benchmark::DoNotOptimize(digest);
    state.SetIterationTime(ThreadCpuSeconds() - start);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GFileSize));
}

std::uint64_t statusKiB(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0)
      return std::strtoull(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

// Child mode: hashes the file once in this fresh process and prints how far its resident peak rose.
int measurePeak(const std::string& path)
{
  // Start the peak from the current resident size, so only what the hashing adds shows.
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::uint64_t before = statusKiB("VmRSS");
  const QString checksum = FileChecksumText(QString::fromLocal8Bit(path.c_str()));
  const std::uint64_t peak = statusKiB("VmHWM");
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak %llu %llu %ld %s\n", static_cast<unsigned long long>(before), static_cast<unsigned long long>(peak),
              usage.ru_maxrss, checksum.toStdString().c_str());
  return 0;
}

void reportPeakMemory()
{
  const TChildResult child = RunChild(SelfExecutable(), {std::string(PeakOption) + GFilePath});
  unsigned long long before = 0, peak = 0;
  long maxRss = 0;
  char checksum[64] = {};
  if (!child.Exited ||
      std::sscanf(child.Output.c_str(), "peak %llu %llu %ld %63s", &before, &peak, &maxRss, checksum) != 4) {
    std::printf("peak memory: the child process failed\n");
    return;
  }
  const unsigned long long added = peak > before ? peak - before : 0;
  std::printf("peak memory added by hashing the %llu MiB file: %llu KiB (resident %llu KiB before, peak %llu KiB,"
              " ru_maxrss %ld KiB; goal: at most 16384 KiB)%s\n",
              static_cast<unsigned long long>(GFileSize >> 20), added, before, peak, maxRss,
              checksum == GExpectedChecksum ? "" : " CHECKSUM MISMATCH");
}

} // namespace

int main(int originalArgc, char** originalArgv)
{
  TSettings settings;
  std::vector<char*> rest{originalArgv[0]};
  for (int i = 1; i < originalArgc; ++i) {
    const std::string arg(originalArgv[i]);
    if (arg.rfind(PeakOption, 0) == 0)
      return measurePeak(arg.substr(std::strlen(PeakOption)));
    if (arg.rfind("--folder=", 0) == 0)
      settings.Folder = arg.substr(9);
    else if (arg.rfind("--size-mib=", 0) == 0)
      settings.SizeMiB = std::strtoull(arg.c_str() + 11, nullptr, 10);
    else if (arg == "--keep-file")
      settings.KeepFile = true;
    else
      rest.push_back(originalArgv[i]);
  }
  // Each run hashes the whole file once; the median of the repetitions, taken in random order, is the figure.
  TArgumentsWithDefaults arguments(static_cast<int>(rest.size()), rest.data(),
                                   {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                                    "--benchmark_report_aggregates_only=true"});
  benchmark::Initialize(&arguments.Argc(), arguments.Argv());
  if (benchmark::ReportUnrecognizedArguments(arguments.Argc(), arguments.Argv()))
    return 1;

  std::printf("Writing a %llu MiB file in %s ...\n", static_cast<unsigned long long>(settings.SizeMiB),
              settings.Folder.c_str());
  std::fflush(stdout);
  GFilePath = createFile(settings);
  if (GFilePath.empty() || !warmPageCache(GFilePath)) {
    if (!GFilePath.empty())
      ::unlink(GFilePath.c_str());
    std::fprintf(stderr, "cannot write the test file in %s\n", settings.Folder.c_str());
    return 1;
  }
  GFileSize = settings.SizeMiB << 20;
  const TChildResult reference = RunChild("sha1sum", {GFilePath});
  GExpectedChecksum = firstWord(reference.Output);
  if (GExpectedChecksum.size() != 40) {
    std::fprintf(stderr, "sha1sum gave no checksum of %s\n", GFilePath.c_str());
    ::unlink(GFilePath.c_str());
    return 1;
  }
  std::printf("%s, SHA-1 %s, active transform %s\n", GFilePath.c_str(), GExpectedChecksum.c_str(),
              THashAlgSHA1Engine::ActiveTransform() == TSHA1TransformKind::ShaExtensions ? "ShaExtensions"
                                                                                         : "Portable");
  std::fflush(stdout);

  auto wholeFile = [](benchmark::internal::Benchmark* b) {
    // Processor time, user and system, of whoever hashes: other work on a shared machine stays out of it.
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  benchmark::RegisterBenchmark("File/FileChecksumText", fileChecksumText)->Apply(wholeFile);
  benchmark::RegisterBenchmark("File/openssl_dgst", tool, std::string("openssl"),
                               std::vector<std::string>{"dgst", "-sha1", "-r", GFilePath})
      ->Apply(wholeFile);
  benchmark::RegisterBenchmark("File/sha1sum", tool, std::string("sha1sum"), std::vector<std::string>{GFilePath})
      ->Apply(wholeFile);
  benchmark::RegisterBenchmark("Memory/Engine1KiBPieces", engineInMemory)->Apply(wholeFile);

  TRateCollector rates;
  benchmark::RunSpecifiedBenchmarks(&rates);

  std::printf("\nRatios (bytes per second, same run):\n");
  const auto ours = rates.Rate("File/FileChecksumText");
  PrintRatio("FileChecksumText / openssl dgst -sha1", ours, rates.Rate("File/openssl_dgst"));
  PrintRatio("FileChecksumText / sha1sum", ours, rates.Rate("File/sha1sum"));
  PrintRatio("FileChecksumText / engine in memory, 1 KiB pieces", ours, rates.Rate("Memory/Engine1KiBPieces"));
  reportPeakMemory();

  if (!settings.KeepFile)
    ::unlink(GFilePath.c_str());
  benchmark::Shutdown();
  return 0;
}
