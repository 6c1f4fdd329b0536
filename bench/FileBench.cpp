// Hashing a large file that sits in the page cache: FileChecksumText against `openssl dgst -sha1` and
// `sha1sum` run as child processes, and against the engine on as many bytes in memory (processor
// times), and FileChecksum's elapsed time against libcrypto's in memory; then the peak memory that
// hashing the file adds, measured in a fresh child process. Each run reads the file again first.
// With another algorithm, FileChecksum against `openssl dgst`, the algorithm's coreutils tool and
// libcrypto in memory; there the goal's ratio is of elapsed times, since a second thread reads the file.
//   velmora_bench_file [--algorithm=NAME] [--folder=DIR] [--size-mib=N] [--keep-file] [benchmark flags]
#include "BenchSupport.h"
#include "checksum_list/FileChecksum.h"
#include "hashing/HashAlgSHA1Engine_U.h"
#include "hashing/HashAlgorithm.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* PeakCase = "peak";

struct TSettings : TLargeFileOptions {
  THashAlgorithm Algorithm = THashAlgorithm::SHA1;
};

std::string GFilePath;
std::uint64_t GFileSize = 0;
std::string GExpectedChecksum;
THashAlgorithm GAlgorithm = THashAlgorithm::SHA1;

// As `openssl dgst -NAME` and EVP_MD_fetch spell each algorithm: its cksum name, but for BLAKE2b's length.
std::string opensslName(THashAlgorithm algorithm)
{
  return algorithm == THashAlgorithm::BLAKE2b ? "blake2b512" : std::string(AlgorithmInfo(algorithm).CksumName);
}

// The algorithm's digest in libcrypto, fetched once: a fetch searches the providers.
const EVP_MD* evpDigest()
{
  static EVP_MD* const digest = EVP_MD_fetch(nullptr, opensslName(GAlgorithm).c_str(), nullptr);
  return digest;
}

std::string upperHex(const unsigned char* bytes, std::size_t size)
{
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += Digits[bytes[i] >> 4];
    text += Digits[bytes[i] & 0xF];
  }
  return text;
}

// The expected checksum, through libcrypto and plain reads rather than the code measured; empty on failure.
std::string evpFileChecksum(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool good =
      fd >= 0 && context != nullptr && evpDigest() != nullptr && EVP_DigestInit_ex2(context, evpDigest(), nullptr) == 1;
  std::vector<std::uint8_t> buffer(1 << 20);
  for (ssize_t n = 0; good;) {
    n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0)
      break;
    if (n < 0 && errno == EINTR)
      continue;
    good = n > 0 && EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(n)) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  good = good && EVP_DigestFinal_ex(context, digest, &size) == 1;
  EVP_MD_CTX_free(context);
  if (fd >= 0)
    ::close(fd);
  return good ? upperHex(digest, size) : std::string();
}

std::string upperCase(std::string text)
{
  for (char& c : text)
    if (c >= 'a' && c <= 'f')
      c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The first word of a tool's output, in upper case: the checksum of `openssl dgst -r` and of `sha1sum`.
std::string firstWord(const std::string& output)
{
  return upperCase(output.substr(0, output.find_first_of(" \n")));
}

void fileChecksumText(benchmark::State& state)
{
  for (auto _ : state) {
    // Untimed: some machines page out page cache nobody touched for a few seconds.
    if (!ReadFilesWhole({GFilePath})) {
      state.SkipWithError("cannot read the file to warm the page cache");
      return;
    }
    const double start = ThreadCpuSeconds();
    const QString checksum = FileChecksumText(QString::fromLocal8Bit(GFilePath.c_str()));
    state.SetIterationTime(ThreadCpuSeconds() - start);
    if (checksum.toStdString() != GExpectedChecksum)
      state.SkipWithError(("FileChecksumText gave " + checksum.toStdString()).c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GFileSize));
}

// The file's bytes over a processor time, in binary units as Google Benchmark shows bytes_per_second.
void setCpuRate(benchmark::State& state, const char* counter, double cpuSeconds)
{
  state.counters[counter] = benchmark::Counter(static_cast<double>(state.iterations() * GFileSize) / cpuSeconds,
                                               benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

// FileChecksum's digest as the tools write it, in upper-case hex.
std::string digestText(const TChecksumResult& result)
{
  return result.Kind == TChecksumResult::TKind::Digest
             ? upperHex(result.Digest.data(), static_cast<std::size_t>(result.DigestBytes))
             : std::string("no digest");
}

// Elapsed time shows whether reading keeps up; processor time, all threads' and the hashing one's, splits off the copy.
void fileChecksum(benchmark::State& state)
{
  double cpuSeconds = 0;
  double hashThreadSeconds = 0;
  const QString path = QString::fromLocal8Bit(GFilePath.c_str());
  for (auto _ : state) {
    if (!ReadFilesWhole({GFilePath})) {
      state.SkipWithError("cannot read the file to warm the page cache");
      return;
    }
    const double startCpu = ProcessCpuSeconds();
    const double startThread = ThreadCpuSeconds();
    const std::int64_t startNs = MonotonicNanoseconds();
    const TChecksumResult result = FileChecksum(path, GAlgorithm);
    state.SetIterationTime(SecondsSince(startNs));
    hashThreadSeconds += ThreadCpuSeconds() - startThread;
    cpuSeconds += ProcessCpuSeconds() - startCpu;
    const std::string checksum = digestText(result);
    if (checksum != GExpectedChecksum)
      state.SkipWithError(("FileChecksum gave " + checksum).c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GFileSize));
  setCpuRate(state, "cpu_bytes_per_second", cpuSeconds);
  setCpuRate(state, "hash_thread_bytes_per_second", hashThreadSeconds);
}

void tool(benchmark::State& state, const std::string& program, const std::vector<std::string>& arguments)
{
  for (auto _ : state) {
    const TChildResult child = RunChild(program, arguments);
    state.SetIterationTime(child.CpuSeconds);
    if (!child.Succeeded())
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

// libcrypto alone on as many bytes, 1 MiB at a time from a buffer larger than any cache, timed as FileChecksum.
void evpInMemory(benchmark::State& state)
{
  constexpr std::size_t BufferSize = 64 << 20;
  constexpr std::size_t PieceSize = 1 << 20;
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> bytes(BufferSize);
    TSplitMix(7).Fill(bytes.data(), bytes.size());
    return bytes;
  }();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  double cpuSeconds = 0;
  for (auto _ : state) {
    const double startCpu = ThreadCpuSeconds();
    const std::int64_t startNs = MonotonicNanoseconds();
    bool good = context != nullptr && evpDigest() != nullptr && EVP_DigestInit_ex2(context, evpDigest(), nullptr) == 1;
    for (std::uint64_t done = 0; good && done < GFileSize; done += PieceSize) {
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize, GFileSize - done));
      good = EVP_DigestUpdate(context, buffer.data() + done % BufferSize, piece) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    good = good && EVP_DigestFinal_ex(context, digest, &size) == 1;
    benchmark::DoNotOptimize(digest);
    state.SetIterationTime(SecondsSince(startNs));
    cpuSeconds += ThreadCpuSeconds() - startCpu;
    if (!good)
      state.SkipWithError("libcrypto failed");
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GFileSize));
  setCpuRate(state, "cpu_bytes_per_second", cpuSeconds);
}

// SHA-1 goes through FileChecksumText, as its benchmark case does.
std::string checksumOf(const std::string& path, THashAlgorithm algorithm)
{
  const QString name = QString::fromLocal8Bit(path.c_str());
  return algorithm == THashAlgorithm::SHA1 ? FileChecksumText(name).toStdString()
                                           : digestText(FileChecksum(name, algorithm));
}

// Child case: hashes the file once in this fresh process and reports how far its resident peak rose.
int measurePeak(const std::string& path, THashAlgorithm algorithm)
{
  // Start the peak from the current resident size, so only what the hashing adds shows.
  ResetPeakResident();
  const long before = ResidentKiB();
  const std::string checksum = checksumOf(path, algorithm);
  const long peak = PeakResidentKiB();
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  ReportFigure("before_kib", static_cast<double>(before));
  ReportFigure("peak_kib", static_cast<double>(peak));
  ReportFigure("maxrss_kib", static_cast<double>(usage.ru_maxrss));
  ReportFigure("checksum", checksum);
  return 0;
}

TSummaryRow peakMemoryRow()
{
  const TChildResult child = RunChildCase(PeakCase, {GFilePath, std::string(AlgorithmInfo(GAlgorithm).CksumName)});
  const std::string file = "the " + std::to_string(GFileSize >> 20) + " MiB file";
  if (!child.Succeeded())
    return {"peak memory added by hashing " + file, "the child process failed", "", "", ""};
  const double before = child.Figure("before_kib");
  const double added = std::max(child.Figure("peak_kib") - before, 0.0);
  TSummaryRow row{"peak memory added by hashing " + file + ": " + Shown("%.0f KiB", added),
                  "resident " + Shown("%.0f KiB", before) + " before, peak " +
                      Shown("%.0f KiB", child.Figure("peak_kib")) + ", ru_maxrss " +
                      Shown("%.0f KiB", child.Figure("maxrss_kib")),
                  "", "<= 16384 KiB", AtMost(added, 16384)};
  if (child.FigureText("checksum") != GExpectedChecksum)
    row.Verdict = "CHECKSUM MISMATCH";
  return row;
}

// The run for an algorithm beside SHA-1, on the file written and cached already.
int runOtherAlgorithm()
{
  const THashAlgorithmInfo& info = AlgorithmInfo(GAlgorithm);
  GExpectedChecksum = evpFileChecksum(GFilePath);
  if (GExpectedChecksum.empty()) {
    std::fprintf(stderr, "libcrypto cannot hash %s with %s\n", GFilePath.c_str(), opensslName(GAlgorithm).c_str());
    return 1;
  }
  std::printf("%s, %s %s\n", GFilePath.c_str(), std::string(info.DisplayName).c_str(), GExpectedChecksum.c_str());
  std::fflush(stdout);

  const std::string dgst = "openssl dgst -" + opensslName(GAlgorithm);
  const std::string toolName(info.ToolName);
  RunOnce(benchmark::RegisterBenchmark("File/FileChecksum", fileChecksum));
  RunOnce(
      benchmark::RegisterBenchmark("File/openssl_dgst", tool, std::string("openssl"),
                                   std::vector<std::string>{"dgst", "-" + opensslName(GAlgorithm), "-r", GFilePath}));
  RunOnce(
      benchmark::RegisterBenchmark(("File/" + toolName).c_str(), tool, toolName, std::vector<std::string>{GFilePath}));
  RunOnce(benchmark::RegisterBenchmark("Memory/Evp1MiBPieces", evpInMemory));

  TRateCollector rates;
  benchmark::RunSpecifiedBenchmarks(&rates);

  const auto elapsed = rates.Rate("File/FileChecksum");
  const auto processor = rates.Rate("File/FileChecksum", "cpu_bytes_per_second");
  PrintSummary("FileChecksum with " + std::string(info.DisplayName) +
                   " against the tools and libcrypto in memory, bytes per second of the same run:",
               {RateRow("FileChecksum, processor time", processor, dgst, rates.Rate("File/openssl_dgst")),
                RateRow("FileChecksum, processor time", processor, toolName, rates.Rate("File/" + toolName)),
                RateRow("FileChecksum, elapsed", elapsed, "EVP in memory, 1 MiB pieces, elapsed",
                        rates.Rate("Memory/Evp1MiBPieces"), 0.95),
                RateRow("FileChecksum, hashing thread's processor time",
                        rates.Rate("File/FileChecksum", "hash_thread_bytes_per_second"),
                        "EVP in memory, processor time", rates.Rate("Memory/Evp1MiBPieces", "cpu_bytes_per_second")),
                RateRow("FileChecksum, processor time", processor, "EVP in memory, processor time",
                        rates.Rate("Memory/Evp1MiBPieces", "cpu_bytes_per_second")),
                peakMemoryRow()});
  benchmark::Shutdown();
  return 0;
}

} // namespace

int main(int originalArgc, char** originalArgv)
{
  if (ChildCase() == PeakCase && originalArgc == 3) {
    const auto algorithm = AlgorithmFromCksumName(originalArgv[2]);
    return algorithm ? measurePeak(originalArgv[1], *algorithm) : 1;
  }
  TSettings settings;
  std::vector<char*> rest{originalArgv[0]};
  for (int i = 1; i < originalArgc; ++i) {
    const std::string arg(originalArgv[i]);
    if (arg.rfind("--algorithm=", 0) == 0) {
      const auto algorithm = AlgorithmFromCksumName(arg.substr(12));
      if (!algorithm) {
        std::fprintf(stderr, "unknown algorithm %s: give sha1, sha256, sha512, blake2b, md5, sha224 or sha384\n",
                     arg.c_str() + 12);
        return 1;
      }
      settings.Algorithm = *algorithm;
    } else if (!TakeLargeFileOption(arg, settings)) {
      rest.push_back(originalArgv[i]);
    }
  }
  // Each run hashes the whole file once; the median of the repetitions, taken in random order, is the figure.
  TArgumentsWithDefaults arguments(static_cast<int>(rest.size()), rest.data(),
                                   {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                                    "--benchmark_report_aggregates_only=true"});
  benchmark::Initialize(&arguments.Argc(), arguments.Argv());
  if (benchmark::ReportUnrecognizedArguments(arguments.Argc(), arguments.Argv()))
    return 1;

  GFileSize = settings.SizeMiB << 20;
  TBenchFolder folder;
  TFileSet file;
  if (!WriteLargeFile(settings, folder, file))
    return 1;
  GFilePath = file.Paths.front();
  GAlgorithm = settings.Algorithm;
  if (GAlgorithm != THashAlgorithm::SHA1)
    return runOtherAlgorithm();
  GExpectedChecksum = file.Checksums.front();
  std::printf("%s, SHA-1 %s, active transform %s\n", GFilePath.c_str(), GExpectedChecksum.c_str(),
              THashAlgSHA1Engine::ActiveTransform() == TSHA1TransformKind::ShaExtensions ? "ShaExtensions"
                                                                                         : "Portable");
  std::fflush(stdout);

  // Processor time, user and system, of whoever hashes: other work on a shared machine stays out of it.
  RunOnce(benchmark::RegisterBenchmark("File/FileChecksumText", fileChecksumText));
  RunOnce(benchmark::RegisterBenchmark("File/openssl_dgst", tool, std::string("openssl"),
                                       std::vector<std::string>{"dgst", "-sha1", "-r", GFilePath}));
  RunOnce(
      benchmark::RegisterBenchmark("File/sha1sum", tool, std::string("sha1sum"), std::vector<std::string>{GFilePath}));
  RunOnce(benchmark::RegisterBenchmark("Memory/Engine1KiBPieces", engineInMemory));
  // Elapsed, as a user waits for it: the file read on one core and hashed on another, against libcrypto in memory.
  RunOnce(benchmark::RegisterBenchmark("File/FileChecksum", fileChecksum));
  RunOnce(benchmark::RegisterBenchmark("Memory/Evp1MiBPieces", evpInMemory));

  TRateCollector rates;
  benchmark::RunSpecifiedBenchmarks(&rates);

  const auto ours = rates.Rate("File/FileChecksumText");
  PrintSummary(
      "FileChecksumText against the tools and the engine alone, bytes per second of the same run:",
      {RateRow("FileChecksumText", ours, "openssl dgst -sha1", rates.Rate("File/openssl_dgst")),
       RateRow("FileChecksumText", ours, "sha1sum", rates.Rate("File/sha1sum")),
       RateRow("FileChecksumText", ours, "engine in memory, 1 KiB pieces", rates.Rate("Memory/Engine1KiBPieces")),
       RateRow("FileChecksum, elapsed", rates.Rate("File/FileChecksum"), "EVP in memory, 1 MiB pieces, elapsed",
               rates.Rate("Memory/Evp1MiBPieces"), 0.95),
       peakMemoryRow()});
  benchmark::Shutdown();
  return 0;
}
