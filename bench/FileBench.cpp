// Hashing a large file that sits in the page cache: FileChecksumText against `openssl dgst -sha1` and
// `sha1sum` run as child processes, and against the engine on as many bytes in memory; then the peak
// memory that hashing the file adds, measured in a fresh child process. Times are processor times.
//   velmora_bench_file [--folder=DIR] [--size-mib=N] [--keep-file] [benchmark flags]
#include "BenchSupport.h"
#include "checksum_list/FileChecksum.h"
#include "hashing/HashAlgSHA1Engine_U.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr const char* PeakCase = "peak";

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

// Child case: hashes the file once in this fresh process and reports how far its resident peak rose.
int measurePeak(const std::string& path)
{
  // Start the peak from the current resident size, so only what the hashing adds shows.
  ResetPeakResident();
  const long before = ResidentKiB();
  const QString checksum = FileChecksumText(QString::fromLocal8Bit(path.c_str()));
  const long peak = PeakResidentKiB();
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  ReportFigure("before_kib", static_cast<double>(before));
  ReportFigure("peak_kib", static_cast<double>(peak));
  ReportFigure("maxrss_kib", static_cast<double>(usage.ru_maxrss));
  ReportFigure("checksum", checksum.toStdString());
  return 0;
}

TSummaryRow peakMemoryRow()
{
  const TChildResult child = RunChildCase(PeakCase, {GFilePath});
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

} // namespace

int main(int originalArgc, char** originalArgv)
{
  if (ChildCase() == PeakCase && originalArgc == 2)
    return measurePeak(originalArgv[1]);
  TSettings settings;
  std::vector<char*> rest{originalArgv[0]};
  for (int i = 1; i < originalArgc; ++i) {
    const std::string arg(originalArgv[i]);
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
  GFileSize = settings.SizeMiB << 20;
  TBenchFolder folder;
  TFileSet file;
  std::string failure = "cannot write the test file in " + settings.Folder;
  if (!folder.Create(settings.Folder, GFileSize, failure) || !folder.MakeFiles("file", 1, GFileSize, file) ||
      !WarmPageCache(file.Paths)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  if (settings.KeepFile)
    folder.Keep();
  GFilePath = file.Paths.front();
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

  TRateCollector rates;
  benchmark::RunSpecifiedBenchmarks(&rates);

  const auto ours = rates.Rate("File/FileChecksumText");
  PrintSummary(
      "FileChecksumText against the tools and the engine alone, bytes per second of the same run:",
      {RateRow("FileChecksumText", ours, "openssl dgst -sha1", rates.Rate("File/openssl_dgst")),
       RateRow("FileChecksumText", ours, "sha1sum", rates.Rate("File/sha1sum")),
       RateRow("FileChecksumText", ours, "engine in memory, 1 KiB pieces", rates.Rate("Memory/Engine1KiBPieces")),
       peakMemoryRow()});
  benchmark::Shutdown();
  return 0;
}
