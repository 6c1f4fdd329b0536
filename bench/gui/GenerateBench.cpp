// Generate in the shown window beside references from the same run: speed, timer lateness, close time, memory.
#include "BenchSupport.h"
#include "WindowBenchSupport.h"
#include "checksum_list/ChecksumListModel.h"
#include "hashing/HashAlgSHA1Engine_U.h"
#include "hashing/HashAlgorithm.h"
#include "main_window/SHA1Forms.h"
#include "platform/Platform.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;

constexpr int DefaultSmallFileCount = 20000;
constexpr std::uint64_t SmallFileSize = 4 * KiB;
constexpr std::uint64_t LargeFileSize = 2 * GiB;
constexpr int QuarterFileCount = 4;
constexpr std::uint64_t QuarterFileSize = 512 * MiB;
constexpr std::uint64_t HugeFileSize = 4 * GiB;
constexpr std::uint64_t EngineBufferSize = 256 * MiB;
constexpr std::uint64_t EnginePieceSize = 1 * MiB;
constexpr std::uint64_t LargeFilesBytes = LargeFileSize + QuarterFileCount * QuarterFileSize + HugeFileSize;
// What a small file takes beside its bytes: its line in the name list and its directory entry.
constexpr std::uint64_t SmallFileRoom = 512;
// The file system's own blocks for the folders and the large files' extents, with a margin.
constexpr std::uint64_t FileSystemRoom = 64 * MiB;

constexpr double SmallGoalRatio = 1.3;
constexpr double LargeGoalRatio = 0.95;
constexpr double QuarterGoalRatio = 1.6;
constexpr double LatenessGoalMs = 50;
constexpr double CloseGoalMs = 200;
constexpr double PeakGoalMiB = 64;

constexpr int TickIntervalMs = 10;
constexpr int CloseAfterMs = 1000;

// The close and peak-memory cases run in child processes: one is timed from outside, the other's VmHWM is its own.
constexpr const char* ChildFilesVariable = "VELMORA_BENCH_GENERATE_FILES";

const std::string LargeWindow = "Generate2GiB/WindowShown";
const std::string Blake3Window = "Generate2GiB/Blake3WindowShown";
const std::string Blake3Mapped = "Generate2GiB/B3sumCheck";
const std::string Blake3Read = "Generate2GiB/B3sumNoMmapCheck";
const std::string LargeEngine = "Generate2GiB/EngineInMemory256MiB";
const std::string QuarterWindow = "Generate4x512MiB/WindowShown";
const std::string QuarterSha1sum = "Generate4x512MiB/Sha1sum";
const std::string LatenessWindow = "Generate4GiB/TimerLateness";
const std::string CloseChild = "Generate4GiB/CloseToExit";
const std::string PeakChild = "Generate4x512MiB+2GiB/PeakMemory";

// What the command line chose beside Google Benchmark's flags.
struct TSettings {
  std::string Parent = "/tmp";
  bool KeepFiles = false;
  int SmallCount = DefaultSmallFileCount;
  bool SmallOnly = false;
};

// The small cases' names say how many files they hash: "Generate100000x4KiB/Rhash".
struct TSmallCaseNames {
  std::string Window;
  std::string Rhash;
  std::string Sha1sum;

  explicit TSmallCaseNames(int count)
  {
    const std::string prefix = "Generate" + std::to_string(count) + "x4KiB/";
    Window = prefix + "WindowShown";
    Rhash = prefix + "Rhash";
    Sha1sum = prefix + "Sha1sum";
  }
};

// The count as the summary writes it, in groups of three digits: "100,000".
std::string grouped(int count)
{
  std::string digits = std::to_string(count);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  return digits;
}

// The files the cases work on, in a folder of their own that is removed at the end unless kept.
struct TFixture {
  TBenchFolder Folder;
  TFileSet Small;
  std::string SmallList; // the small files, NUL-separated, for xargs
  TFileSet Large;
  // The same file with its BLAKE3 digest, as b3sum gives it (in upper case), and b3sum's list of it.
  TFileSet Blake3Large;
  std::string Blake3List;
  TFileSet Quarters;
  TFileSet Huge;
  std::vector<std::uint8_t> EngineBuffer;

  bool Create(const TSettings& settings, std::string& failure)
  {
    const std::uint64_t smallBytes = static_cast<std::uint64_t>(settings.SmallCount) * (SmallFileSize + SmallFileRoom);
    if (!Folder.Create(settings.Parent, smallBytes + (settings.SmallOnly ? 0 : LargeFilesBytes) + FileSystemRoom,
                       failure))
      return false;
    failure = "cannot write the files in " + Folder.Path();
    if (!Folder.MakeFiles("small", settings.SmallCount, SmallFileSize, Small))
      return false;
    SmallList = Folder.WriteNameList("small-files.txt", Small.Paths);
    if (SmallList.empty())
      return false;
    if (!settings.SmallOnly) {
      if (!Folder.MakeFiles("large", 1, LargeFileSize, Large) ||
          !Folder.MakeFiles("quarters", QuarterFileCount, QuarterFileSize, Quarters) ||
          !Folder.MakeFiles("huge", 1, HugeFileSize, Huge))
        return false;
      EngineBuffer.resize(EngineBufferSize);
      Folder.Random().Fill(EngineBuffer.data(), EngineBuffer.size());
      const TChildResult b3sum = RunChild("b3sum", {"--no-names", Large.Paths.front()});
      std::string digest = b3sum.Output.substr(0, 64);
      Blake3List = Folder.WriteFile("B3SUMS", digest + "  " + Large.Paths.front() + "\n");
      failure = "b3sum cannot hash " + Large.Paths.front() + " (apt-get install b3sum)";
      if (!b3sum.Succeeded() || digest.size() != 64 || Blake3List.empty())
        return false;
      for (char& c : digest)
        c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
      Blake3Large = Large;
      Blake3Large.Checksums = {digest};
    }
    // Every file read once after all were written, so that none was pushed out of the page cache by a later one.
    std::vector<std::string> all = Small.Paths;
    for (const TFileSet* files : {&Large, &Quarters, &Huge})
      all.insert(all.end(), files->Paths.begin(), files->Paths.end());
    all.push_back(SmallList);
    failure = "cannot read the files back in " + Folder.Path();
    if (!WarmPageCache(all))
      return false;
    failure.clear();
    return true;
  }
};

void engineInMemory(benchmark::State& state, const std::vector<std::uint8_t>& buffer)
{
  double seconds = 0;
  THashAlgSHA1Engine engine;
  for (auto _ : state) {
    TSHA1Context context;
    std::uint8_t digest[20];
    const std::int64_t start = MonotonicNanoseconds();
    engine.SHA1Init(context);
    for (std::size_t offset = 0; offset < buffer.size(); offset += EnginePieceSize)
      engine.SHA1Update(context, buffer.data() + offset, static_cast<std::uint32_t>(EnginePieceSize));
    engine.SHA1Final(digest, context);
    seconds = SecondsSince(start);
    benchmark::DoNotOptimize(digest);
    state.SetIterationTime(seconds);
  }
  state.counters["seconds"] = seconds;
  state.counters["bytes_per_second"] = static_cast<double>(buffer.size()) / seconds;
}

// The nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double fraction)
{
  if (sorted.empty())
    return 0;
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// Generate over the files in the shown window with a 10 ms timer of the window's thread running, whose
// lateness tells how the window answers meanwhile; the run's time, rate and lateness as counters.
void generateWithTicker(benchmark::State& state, TSHA1Form& form, TAnsweringPlatform& platform, const TFileSet& files)
{
  std::vector<double> lateness;
  double seconds = 0;
  QString failure;
  for (auto _ : state) {
    FillList(form, platform, QtStrings(files.Paths));
    if (!ReadFilesWhole(files.Paths)) {
      state.SkipWithError("cannot read the files to warm the page cache");
      return;
    }
    lateness.clear();
    lateness.reserve(4096);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(TickIntervalMs);
    std::int64_t lastTick = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const std::int64_t now = MonotonicNanoseconds();
      lateness.push_back(static_cast<double>(now - lastTick) / 1e6 - TickIntervalMs);
      lastTick = now;
    });
    lastTick = MonotonicNanoseconds();
    ticker.start();
    seconds = TimedGenerate(form);
    ticker.stop();
    state.SetIterationTime(seconds);
    failure = platform.Shown.isEmpty() ? CheckResults(form, QtStrings(files.Checksums))
                                       : platform.Shown.join(QLatin1String("; "));
  }
  if (!failure.isEmpty() || lateness.empty()) {
    state.SkipWithError(failure.isEmpty() ? "the timer never fired during the run" : failure.toStdString().c_str());
    return;
  }
  std::sort(lateness.begin(), lateness.end());
  state.counters["seconds"] = seconds;
  state.counters["bytes_per_second"] = static_cast<double>(files.Bytes) / seconds;
  state.counters["ticks"] = static_cast<double>(lateness.size());
  state.counters["p50_ms"] = percentile(lateness, 0.50);
  state.counters["p99_ms"] = percentile(lateness, 0.99);
  state.counters["max_ms"] = lateness.back();
}

// Chooses the window's algorithm through its menu, as the user does.
void chooseAlgorithm(TSHA1Form& form, THashAlgorithm algorithm)
{
  for (QAction* action : std::as_const(form.AlgorithmMenuItems))
    if (action->data().toInt() == static_cast<int>(algorithm))
      action->trigger();
}

// BLAKE3 in the window: the large file, hashed on every processor, with the window's timer running.
void generateBlake3(benchmark::State& state, TSHA1Form& form, TAnsweringPlatform& platform, const TFileSet& files)
{
  chooseAlgorithm(form, THashAlgorithm::BLAKE3);
  generateWithTicker(state, form, platform, files);
  chooseAlgorithm(form, THashAlgorithm::SHA1);
}

// Runs this program again as the named case on the files, one path a line.
TChildResult runChildCase(const std::string& caseName, const std::vector<std::string>& files)
{
  std::string lines;
  for (const std::string& path : files)
    lines += (lines.empty() ? "" : "\n") + path;
  return RunChildCase(caseName, {}, {std::string(ChildFilesVariable) + "=" + lines});
}

void closeToExit(benchmark::State& state, const TFixture& fixture)
{
  double closeMs = 0;
  double unwindMs = 0;
  for (auto _ : state) {
    const TChildResult child = runChildCase("close", fixture.Huge.Paths);
    const double closedNs = child.Figure("closed_ns");
    if (!child.Succeeded() || std::isnan(closedNs)) {
      state.SkipWithError("the child run failed");
      return;
    }
    closeMs = (static_cast<double>(child.EndedNs) - closedNs) / 1e6;
    unwindMs = (child.Figure("returned_ns") - closedNs) / 1e6;
    state.SetIterationTime(closeMs / 1e3);
  }
  state.counters["close_to_exit_ms"] = closeMs;
  state.counters["close_to_return_ms"] = unwindMs;
}

void peakMemory(benchmark::State& state, const TFixture& fixture)
{
  std::vector<std::string> files = fixture.Quarters.Paths;
  files.insert(files.end(), fixture.Large.Paths.begin(), fixture.Large.Paths.end());
  std::vector<std::string> expected = fixture.Quarters.Checksums;
  expected.insert(expected.end(), fixture.Large.Checksums.begin(), fixture.Large.Checksums.end());
  TChildResult child;
  for (auto _ : state) {
    child = runChildCase("peak", files);
    if (!child.Succeeded()) {
      state.SkipWithError("the child run failed");
      return;
    }
    std::istringstream text(child.FigureText("checksums"));
    const std::vector<std::string> checksums{std::istream_iterator<std::string>(text), {}};
    if (checksums != expected) {
      state.SkipWithError("the child run left wrong checksums");
      return;
    }
    state.SetIterationTime(child.Figure("seconds"));
  }
  const double before = child.Figure("before_kib");
  const double after = child.Figure("after_kib");
  state.counters["seconds"] = child.Figure("seconds");
  state.counters["before_MiB"] = before / 1024;
  state.counters["after_MiB"] = after / 1024;
  state.counters["growth_MiB"] = (after - before) / 1024;
}

// One child case: the window shown with the files of ChildFilesVariable, then Generate; its figures reported.
int runAsChild(const std::string& caseName, int argc, char** argv)
{
  QApplication app(argc, argv);
  TAnsweringPlatform platform;
  const auto form = ShowExposedForm(platform);
  if (!form)
    return 1;
  const QStringList files = qEnvironmentVariable(ChildFilesVariable).split(QLatin1Char('\n'));
  FillList(*form, platform, files);
  // The list as the user leaves it before choosing Generate: painted and idle.
  PumpFor(300);

  if (caseName == "close") {
    std::int64_t closedNs = 0;
    QTimer::singleShot(CloseAfterMs, form.get(), [&] {
      closedNs = MonotonicNanoseconds();
      form->close();
    });
    form->CalculateMenuItem->trigger();
    const std::int64_t returnedNs = MonotonicNanoseconds();
    if (closedNs == 0) {
      std::fprintf(stderr, "Generate ended before the window was closed\n");
      return 1;
    }
    if (form->isVisible()) {
      std::fprintf(stderr, "The window is still shown after Generate returned\n");
      return 1;
    }
    ReportFigure("closed_ns", static_cast<double>(closedNs));
    ReportFigure("returned_ns", static_cast<double>(returnedNs));
    return 0;
  }

  const long before = PeakResidentKiB();
  const double seconds = TimedGenerate(*form);
  const long after = PeakResidentKiB();
  if (!platform.Shown.isEmpty()) {
    std::fprintf(stderr, "%s\n", platform.Shown.join(QLatin1String("; ")).toLocal8Bit().constData());
    return 1;
  }
  ReportFigure("seconds", seconds);
  ReportFigure("before_kib", static_cast<double>(before));
  ReportFigure("after_kib", static_cast<double>(after));
  QStringList checksums;
  for (int row = 0; row < form->ListModel()->Count(); ++row)
    checksums.append(form->ListModel()->Entry(row)->SubItem(CurrentSubItem));
  ReportFigure("checksums", checksums.join(QLatin1Char(' ')).toStdString());
  return 0;
}

// BLAKE3's Generate of the 2 GiB file against the faster of b3sum's two ways of checking it.
TSummaryRow blake3Row(const TRateCollector& results)
{
  const auto mapped = results.Rate(Blake3Mapped);
  const auto read = results.Rate(Blake3Read);
  const bool mappedFaster = mapped && read && *mapped > *read;
  return RateRow("6. 2 GiB file, BLAKE3: Generate", results.Rate(Blake3Window),
                 mappedFaster ? "b3sum --check" : "b3sum --no-mmap --check", mappedFaster ? mapped : read, 1.0);
}

void printSummary(const TRateCollector& results, const QString& platformName, const TSettings& settings)
{
  const auto value = [&](const std::string& name, const char* counter = "seconds") {
    return results.Rate(name, counter).value_or(NotMeasured);
  };
  const TSmallCaseNames smallCases(settings.SmallCount);
  const double small = value(smallCases.Window);
  const double rhash = value(smallCases.Rhash);
  const double sha1sum = value(smallCases.Sha1sum);
  const auto smallRatio = Ratio(rhash, small);
  std::vector<TSummaryRow> rows{{"1. " + grouped(settings.SmallCount) + " x 4 KiB: Generate " + Shown("%.3f s", small),
                                 "rhash " + Shown("%.3f s", rhash), Shown("%.2f", smallRatio),
                                 "rhash / Generate >= " + Shown("%g", SmallGoalRatio),
                                 AtLeast(smallRatio, SmallGoalRatio)},
                                {"", "sha1sum (xargs) " + Shown("%.3f s", sha1sum),
                                 Shown("%.2f", Ratio(sha1sum, small)), "(sha1sum / Generate)", ""}};
  if (!settings.SmallOnly) {
    const double p99 = value(LatenessWindow, "p99_ms");
    const double maximum = value(LatenessWindow, "max_ms");
    const double closeExit = value(CloseChild, "close_to_exit_ms");
    const double growth = value(PeakChild, "growth_MiB");
    rows.insert(rows.end(),
                {RateRow("2. 2 GiB file: Generate", value(LargeWindow, "bytes_per_second"), "engine in memory",
                         value(LargeEngine, "bytes_per_second"), LargeGoalRatio),
                 RateRow("3. 4 x 512 MiB: Generate", value(QuarterWindow, "bytes_per_second"), "sha1sum",
                         value(QuarterSha1sum, "bytes_per_second"), QuarterGoalRatio),
                 {"4. 4 GiB, 10 ms timer lateness: p50 " + Shown("%.2f ms", value(LatenessWindow, "p50_ms")),
                  Shown("%.0f ticks in the run", value(LatenessWindow, "ticks")), "", "", ""},
                 {"   p99 " + Shown("%.2f ms", p99), "", "", "<= 50 ms", AtMost(p99, LatenessGoalMs)},
                 {"   max " + Shown("%.2f ms", maximum), "", "", "<= 50 ms", AtMost(maximum, LatenessGoalMs)},
                 {"   close after 1 s to exit " + Shown("%.1f ms", closeExit),
                  "Generate returned after " + Shown("%.1f ms", value(CloseChild, "close_to_return_ms")), "",
                  "<= 200 ms", AtMost(closeExit, CloseGoalMs)},
                 blake3Row(results),
                 {"   timer lateness meanwhile: p99 " + Shown("%.2f ms", value(Blake3Window, "p99_ms")),
                  "max " + Shown("%.2f ms", value(Blake3Window, "max_ms")), "", "<= 50 ms",
                  AtMost(value(Blake3Window, "max_ms"), LatenessGoalMs)},
                 {"5. Peak memory growth " + Shown("%.1f MiB", growth),
                  "VmHWM " + Shown("%.1f", value(PeakChild, "before_MiB")) + " -> " +
                      Shown("%.1f MiB", value(PeakChild, "after_MiB")),
                  "", "<= 64 MiB", AtMost(growth, PeakGoalMiB)}});
  }
  PrintSummary("Generate benchmarks: medians, window shown on platform \"" + platformName.toStdString() +
                   "\", page cache warm",
               rows);
}

// A whole positive number, as --small-count takes it.
std::optional<int> positiveCount(const std::string& text)
{
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count <= 0)
    return std::nullopt;
  return count;
}

} // namespace

int main(int argc, char** argv)
{
  const std::string childName = ChildCase();
  if (!childName.empty())
    return runAsChild(childName, argc, argv);

  if (!HasDisplay(argv[0]))
    return 2;

  // Our own options are taken out before Google Benchmark sees the command line.
  TSettings settings;
  std::vector<char*> others;
  for (int i = 0; i < argc; ++i) {
    const std::string arg(argv[i]);
    if (i > 0 && arg.rfind("--folder=", 0) == 0)
      settings.Parent = arg.substr(std::strlen("--folder="));
    else if (i > 0 && arg == "--keep-files")
      settings.KeepFiles = true;
    else if (i > 0 && arg.rfind("--small-count=", 0) == 0) {
      const auto count = positiveCount(arg.substr(std::strlen("--small-count=")));
      if (!count) {
        std::fprintf(stderr, "%s: --small-count takes a whole number of files above 0\n", argv[0]);
        return 1;
      }
      settings.SmallCount = *count;
    } else if (i > 0 && arg == "--small-only")
      settings.SmallOnly = true;
    else
      others.push_back(argv[i]);
  }

  TArgumentsWithDefaults arguments(static_cast<int>(others.size()), others.data(), WindowBenchDefaults);
  benchmark::Initialize(&arguments.Argc(), arguments.Argv());
  QApplication app(arguments.Argc(), arguments.Argv());
  if (benchmark::ReportUnrecognizedArguments(arguments.Argc(), arguments.Argv()))
    return 1;

  TFixture fixture;
  std::string failure;
  const std::int64_t createStart = MonotonicNanoseconds();
  if (!fixture.Create(settings, failure)) {
    std::fprintf(stderr, "Cannot prepare the files to measure on: %s\n", failure.c_str());
    return 1;
  }
  if (settings.KeepFiles)
    fixture.Folder.Keep();
  std::printf("Files written and read once in %s in %.1f s%s\n", fixture.Folder.Path().c_str(),
              SecondsSince(createStart), settings.KeepFiles ? "; they are kept" : "");
  std::fflush(stdout);

  TAnsweringPlatform platform;
  const auto form = ShowExposedForm(platform);
  if (!form)
    return 1;

  const TSmallCaseNames smallCases(settings.SmallCount);
  RunOnce(benchmark::RegisterBenchmark(smallCases.Window.c_str(), [&](benchmark::State& state) {
    GenerateWindowShown(state, *form, platform, fixture.Small);
  }));
  RunOnce(benchmark::RegisterBenchmark(smallCases.Rhash.c_str(), [&](benchmark::State& state) {
    ShellCommandCase(state, "exec rhash --sha1 -r \"$1\" > /dev/null", {fixture.Folder.PathOf("small")},
                     fixture.Small.Bytes, fixture.Small.Paths);
  }));
  RunOnce(benchmark::RegisterBenchmark(smallCases.Sha1sum.c_str(), [&](benchmark::State& state) {
    ShellCommandCase(state, "exec xargs -0 -a \"$1\" sha1sum > /dev/null", {fixture.SmallList}, fixture.Small.Bytes,
                     fixture.Small.Paths);
  }));
  if (!settings.SmallOnly) {
    RunOnce(benchmark::RegisterBenchmark(LargeWindow.c_str(), [&](benchmark::State& state) {
      GenerateWindowShown(state, *form, platform, fixture.Large);
    }));
    RunOnce(benchmark::RegisterBenchmark(
        LargeEngine.c_str(), [&](benchmark::State& state) { engineInMemory(state, fixture.EngineBuffer); }));
    RunOnce(benchmark::RegisterBenchmark(QuarterWindow.c_str(), [&](benchmark::State& state) {
      GenerateWindowShown(state, *form, platform, fixture.Quarters);
    }));
    RunOnce(benchmark::RegisterBenchmark(QuarterSha1sum.c_str(), [&](benchmark::State& state) {
      ShellCommandCase(state, "exec sha1sum \"$@\" > /dev/null", fixture.Quarters.Paths, fixture.Quarters.Bytes,
                       fixture.Quarters.Paths);
    }));
    RunOnce(benchmark::RegisterBenchmark(LatenessWindow.c_str(), [&](benchmark::State& state) {
      generateWithTicker(state, *form, platform, fixture.Huge);
    }));
    RunOnce(benchmark::RegisterBenchmark(Blake3Window.c_str(), [&](benchmark::State& state) {
      generateBlake3(state, *form, platform, fixture.Blake3Large);
    }));
    RunOnce(benchmark::RegisterBenchmark(Blake3Mapped.c_str(), [&](benchmark::State& state) {
      ShellCommandCase(state, "exec b3sum --check \"$1\" > /dev/null", {fixture.Blake3List}, fixture.Large.Bytes,
                       fixture.Large.Paths);
    }));
    RunOnce(benchmark::RegisterBenchmark(Blake3Read.c_str(), [&](benchmark::State& state) {
      ShellCommandCase(state, "exec b3sum --no-mmap --check \"$1\" > /dev/null", {fixture.Blake3List},
                       fixture.Large.Bytes, fixture.Large.Paths);
    }));
    RunOnce(benchmark::RegisterBenchmark(CloseChild.c_str(),
                                         [&](benchmark::State& state) { closeToExit(state, fixture); }));
    RunOnce(
        benchmark::RegisterBenchmark(PeakChild.c_str(), [&](benchmark::State& state) { peakMemory(state, fixture); }));
  }

  TWindowReporter results;
  benchmark::RunSpecifiedBenchmarks(&results);
  benchmark::Shutdown();
  printSummary(results, QGuiApplication::platformName(), settings);
  return 0;
}
