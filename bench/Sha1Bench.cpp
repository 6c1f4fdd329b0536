// Our SHA-1 engine on each transform against OpenSSL's, on pieces of 64 B, 1 KiB and 16 KiB: the accelerated
// transform beside OpenSSL as it is, then the portable one beside OpenSSL with its SHA extensions masked off.
#include "BenchSupport.h"
#include "hashing/HashAlgSHA1Engine_U.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Pieces are taken in turn from a buffer that stays in the level-2 cache, as a file reader's does.
constexpr std::size_t SourceSize = 64 * 1024;
constexpr std::size_t PieceSizes[] = {64, 1024, 16 * 1024};
constexpr const char* MaskedCase = "masked";
// Clears OpenSSL's capability bit for the SHA extensions (CPUID leaf 7, EBX bit 29).
constexpr const char* MaskShaExtensions = "OPENSSL_ia32cap=~0x20000000000000000000";

const std::vector<std::uint8_t>& sourceBytes()
{
  static const std::vector<std::uint8_t> bytes = [] {
    std::mt19937 random(2024);
    std::vector<std::uint8_t> b(SourceSize);
    for (auto& x : b)
      x = static_cast<std::uint8_t>(random());
    return b;
  }();
  return bytes;
}

const char* kindName(TSHA1TransformKind kind)
{
  return kind == TSHA1TransformKind::Portable ? "Portable" : "ShaExtensions";
}

void engineUpdates(benchmark::State& state, TSHA1TransformKind kind)
{
  const auto piece = static_cast<std::size_t>(state.range(0));
  if (!THashAlgSHA1Engine::SelectTransform(kind)) {
    state.SkipWithError("transform not available on this processor");
    return;
  }
  const std::uint8_t* source = sourceBytes().data();
  THashAlgSHA1Engine engine;
  TSHA1Context context;
  engine.SHA1Init(context);
  std::size_t offset = 0;
  for (auto _ : state) {
    engine.SHA1Update(context, source + offset, static_cast<std::uint32_t>(piece));
    offset = (offset + piece) % SourceSize;
  }
  std::uint8_t digest[20];
  engine.SHA1Final(digest, context);
  benchmark::DoNotOptimize(digest);
  THashAlgSHA1Engine::SelectBestTransform();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * piece));
}

void opensslUpdates(benchmark::State& state)
{
  const auto piece = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* source = sourceBytes().data();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
  std::size_t offset = 0;
  for (auto _ : state) {
    EVP_DigestUpdate(context, source + offset, piece);
    offset = (offset + piece) % SourceSize;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  benchmark::DoNotOptimize(digest);
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * piece));
}

// The portable transform runs beside OpenSSL without its SHA extensions, the accelerated one beside
// OpenSSL as it is: each ratio compares runs interleaved in one process.
void registerBenchmarks(bool masked)
{
  auto sizes = [](benchmark::internal::Benchmark* b) {
    for (std::size_t size : PieceSizes)
      b->Arg(static_cast<std::int64_t>(size));
  };
  benchmark::RegisterBenchmark("OpenSSL", opensslUpdates)->Apply(sizes);
  const auto kind = masked ? TSHA1TransformKind::Portable : TSHA1TransformKind::ShaExtensions;
  if (THashAlgSHA1Engine::TransformSupported(kind))
    benchmark::RegisterBenchmark((std::string("Engine/") + kindName(kind)).c_str(), engineUpdates, kind)->Apply(sizes);
}

std::string sizeText(std::size_t piece)
{
  return piece >= 1024 ? std::to_string(piece / 1024) + " KiB" : std::to_string(piece) + " B";
}

// Runs the portable transform and OpenSSL in a child of this program whose OpenSSL cannot see the SHA extensions.
void measureMasked(TRateCollector& masked, int argc, char** argv)
{
  std::printf("\nThe portable transform, and OpenSSL with the SHA extensions masked off (%s), in a child process:\n",
              MaskShaExtensions);
  std::fflush(stdout);
  const TChildResult child = RunChildCase(MaskedCase, ForwardedArguments(argc, argv), {MaskShaExtensions});
  if (!child.Succeeded()) {
    std::printf("the child process failed\n");
    return;
  }
  for (const auto& figure : child.Figures)
    masked.AddRate(figure.first, "bytes_per_second", child.Figure(figure.first));
}

void printSummary(const TRateCollector& rates, const TRateCollector& masked)
{
  const auto rate = [](const TRateCollector& from, const char* family, std::size_t piece) {
    return from.Rate(std::string(family) + "/" + std::to_string(piece));
  };
  std::vector<TSummaryRow> rows;
  for (std::size_t piece : PieceSizes)
    rows.push_back(RateRow("accelerated, " + sizeText(piece) + " pieces", rate(rates, "Engine/ShaExtensions", piece),
                           "OpenSSL, " + sizeText(piece) + " pieces", rate(rates, "OpenSSL", piece)));
  rows.push_back(RateRow("accelerated, 1 KiB pieces", rate(rates, "Engine/ShaExtensions", 1024),
                         "OpenSSL, 16 KiB pieces", rate(rates, "OpenSSL", 16 * 1024)));
  for (std::size_t piece : PieceSizes)
    rows.push_back(RateRow("portable, " + sizeText(piece) + " pieces", rate(masked, "Engine/Portable", piece),
                           "OpenSSL without SHA extensions, " + sizeText(piece) + " pieces",
                           rate(masked, "OpenSSL", piece)));
  rows.push_back(RateRow("OpenSSL without SHA extensions, 16 KiB pieces", rate(masked, "OpenSSL", 16 * 1024),
                         "OpenSSL with them (two processes)", rate(rates, "OpenSSL", 16 * 1024)));
  PrintSummary("Ours against OpenSSL, bytes per second of the same run:", rows);
}

} // namespace

int main(int originalArgc, char** originalArgv)
{
  TArgumentsWithDefaults arguments(originalArgc, originalArgv, NoisyMachineDefaults);
  int& argc = arguments.Argc();
  char** argv = arguments.Argv();
  std::vector<char*> originalArgs(argv, argv + argc);
  const bool child = ChildCase() == MaskedCase;

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  registerBenchmarks(child);

  TRateCollector rates;
  if (child) {
    // The parent reads our rates from standard output; the table goes to standard error.
    rates.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&rates);
    for (const auto& [name, counters] : rates.Rates())
      if (auto rate = rates.Rate(name))
        ReportFigure(name, *rate);
    benchmark::Shutdown();
    return 0;
  }

  std::printf("Active transform: %s\n", kindName(THashAlgSHA1Engine::ActiveTransform()));
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks(&rates);
  TRateCollector masked;
  measureMasked(masked, static_cast<int>(originalArgs.size()), originalArgs.data());
  printSummary(rates, masked);
  benchmark::Shutdown();
  return 0;
}
