// Generate in the shown window beside references from the same run: speed, timer lateness, close time, memory.
#include "WindowBenchSupport.h"
#include "checksum_list/ChecksumListModel.h"
#include "hashing/HashAlgSHA1Engine_U.h"
#include "main_window/SHA1Forms.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;

constexpr int SmallFileCount = 20000;
constexpr std::uint64_t SmallFileSize = 4 * KiB;
constexpr std::uint64_t LargeFileSize = 2 * GiB;
constexpr int QuarterFileCount = 4;
constexpr std::uint64_t QuarterFileSize = 512 * MiB;
constexpr std::uint64_t HugeFileSize = 4 * GiB;
constexpr std::uint64_t EngineBufferSize = 256 * MiB;
constexpr std::uint64_t EnginePieceSize = 1 * MiB;
// Every file above, with room for the file list and the file system's own blocks.
constexpr std::uint64_t NeededBytes = 8 * GiB + 512 * MiB;

constexpr double SmallGoalRatio = 1.0;
constexpr double LargeGoalRatio = 0.95;
constexpr double QuarterGoalRatio = 1.6;
constexpr double LatenessGoalMs = 50;
constexpr double CloseGoalMs = 200;
constexpr double PeakGoalMiB = 64;

constexpr int TickIntervalMs = 10;
constexpr int CloseAfterMs = 1000;

// The close and peak-memory cases run in child processes: one is timed from outside, the other's VmHWM is its own.
constexpr const char* ChildVariable = "VELMORA_BENCH_GENERATE_CHILD";
constexpr const char* ChildFilesVariable = "VELMORA_BENCH_GENERATE_FILES";
constexpr const char* ChildResultTag = "VELMORA_GENERATE_RESULT";

const std::string SmallWindow = "Generate20000x4KiB/WindowShown";
const std::string SmallRhash = "Generate20000x4KiB/Rhash";
const std::string SmallSha1sum = "Generate20000x4KiB/Sha1sum";
const std::string LargeWindow = "Generate2GiB/WindowShown";
const std::string LargeEngine = "Generate2GiB/EngineInMemory256MiB";
const std::string QuarterWindow = "Generate4x512MiB/WindowShown";
const std::string QuarterSha1sum = "Generate4x512MiB/Sha1sum";
const std::string LatenessWindow = "Generate4GiB/TimerLateness";
const std::string CloseChild = "Generate4GiB/CloseToExit";
const std::string PeakChild = "Generate4x512MiB+2GiB/PeakMemory";

QString hexDigest(const std::uint8_t (&digest)[20])
{
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 20).toHex().toUpper());
}

// Fast pseudo-random words: the files only have to defeat any shortcut for repeated content.
class TSplitMix {
public:
  explicit TSplitMix(std::uint64_t seed) : FState(seed) {}
  std::uint64_t Next()
  {
    std::uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  void Fill(std::uint8_t* data, std::size_t size)
  {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      const std::uint64_t word = Next();
      std::memcpy(data + i, &word, 8);
    }
  }

private:
  std::uint64_t FState;
};

// Writes Size pseudo-random bytes to Path and gives their checksum from the engine, or an empty string.
QString writeRandomFile(const QString& path, std::uint64_t size, TSplitMix& random, std::vector<std::uint8_t>& buffer)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return QString();
  THashAlgSHA1Engine engine;
  TSHA1Context context;
  engine.SHA1Init(context);
  std::uint64_t left = size;
  bool written = true;
  while (written && left > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    random.Fill(buffer.data(), piece);
    engine.SHA1Update(context, buffer.data(), static_cast<std::uint32_t>(piece));
    std::size_t done = 0;
    while (written && done < piece) {
      const ssize_t n = ::write(fd, buffer.data() + done, piece - done);
      if (n > 0)
        done += static_cast<std::size_t>(n);
      else if (n < 0 && errno != EINTR)
        written = false;
    }
    left -= piece;
  }
  written = ::close(fd) == 0 && written;
  std::uint8_t digest[20];
  engine.SHA1Final(digest, context);
  return written ? hexDigest(digest) : QString();
}

// Reads the whole file once and throws the bytes away, so that the timed runs find it in the page cache.
bool readThrough(const QString& path, std::vector<std::uint8_t>& buffer)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  ssize_t n = 0;
  while ((n = ::read(fd, buffer.data(), buffer.size())) != 0) {
    if (n < 0 && errno != EINTR)
      break;
  }
  ::close(fd);
  return n == 0;
}

std::string localPath(const QString& path)
{
  return QFile::encodeName(path).toStdString();
}

// The files the cases work on, in a folder of their own that is removed at the end unless kept.
struct TFixture {
  QString Folder;
  bool Keep = false;
  QStringList SmallFiles;
  QStringList SmallChecksums;
  QString SmallFolder;
  QString SmallList; // the small files, NUL-separated, for xargs
  QString LargeFile;
  QString LargeChecksum;
  QStringList QuarterFiles;
  QStringList QuarterChecksums;
  QString HugeFile;
  QString HugeChecksum;
  std::vector<std::uint8_t> EngineBuffer;

  ~TFixture()
  {
    if (!Folder.isEmpty() && !Keep)
      QDir(Folder).removeRecursively();
  }

  bool Create(const QString& parent, QString& failure)
  {
    struct statvfs space {};
    if (::statvfs(QFile::encodeName(parent).constData(), &space) != 0) {
      failure =
          QStringLiteral("cannot read the free space of %1: %2").arg(parent, QString::fromLocal8Bit(strerror(errno)));
      return false;
    }
    const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (available < NeededBytes) {
      failure = QStringLiteral("%1 has %2 MiB free; the files need %3 MiB")
                    .arg(parent)
                    .arg(available / MiB)
                    .arg(NeededBytes / MiB);
      return false;
    }
    std::string pattern = localPath(QDir(parent).filePath(QStringLiteral("velmora-generate-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr) {
      failure = QStringLiteral("cannot create a folder in %1").arg(parent);
      return false;
    }
    Folder = QFile::decodeName(pattern.c_str());
    failure = QStringLiteral("cannot write the files in %1").arg(Folder);

    TSplitMix random(2024);
    std::vector<std::uint8_t> buffer(1 * MiB);
    SmallFolder = QDir(Folder).filePath(QStringLiteral("small"));
    if (!QDir().mkdir(SmallFolder))
      return false;
    QByteArray names;
    for (int i = 0; i < SmallFileCount; ++i) {
      const QString path = QDir(SmallFolder).filePath(QStringLiteral("file_%1.bin").arg(i, 5, 10, QLatin1Char('0')));
      SmallChecksums.append(writeRandomFile(path, SmallFileSize, random, buffer));
      if (SmallChecksums.last().isEmpty())
        return false;
      SmallFiles.append(path);
      names += QFile::encodeName(path) + '\0';
    }
    SmallList = QDir(Folder).filePath(QStringLiteral("small-files.txt"));
    QFile list(SmallList);
    if (!list.open(QIODevice::WriteOnly) || list.write(names) != names.size())
      return false;
    list.close();

    LargeFile = QDir(Folder).filePath(QStringLiteral("large-2GiB.bin"));
    LargeChecksum = writeRandomFile(LargeFile, LargeFileSize, random, buffer);
    for (int i = 0; i < QuarterFileCount; ++i) {
      QuarterFiles.append(QDir(Folder).filePath(QStringLiteral("quarter-%1-512MiB.bin").arg(i + 1)));
      QuarterChecksums.append(writeRandomFile(QuarterFiles.last(), QuarterFileSize, random, buffer));
      if (QuarterChecksums.last().isEmpty())
        return false;
    }
    HugeFile = QDir(Folder).filePath(QStringLiteral("huge-4GiB.bin"));
    HugeChecksum = writeRandomFile(HugeFile, HugeFileSize, random, buffer);
    if (LargeChecksum.isEmpty() || HugeChecksum.isEmpty())
      return false;

    EngineBuffer.resize(EngineBufferSize);
    random.Fill(EngineBuffer.data(), EngineBuffer.size());
    failure.clear();
    return true;
  }

  // Every file read once after all were written, so that none was pushed out of the page cache by a later one.
  bool Warm(QString& failure)
  {
    // Written back first: a writeback of gigabytes going on under a measurement takes a core of its own.
    ::sync();
    std::vector<std::uint8_t> buffer(1 * MiB);
    for (const QString& path : SmallFiles + QuarterFiles + QStringList{LargeFile, HugeFile, SmallList}) {
      if (!readThrough(path, buffer)) {
        failure = QStringLiteral("cannot read %1").arg(path);
        return false;
      }
    }
    return true;
  }
};

void generateWindowShown(benchmark::State& state, TSHA1Form& form, TAnsweringPlatform& platform,
                         const QStringList& files, const QStringList& checksums, std::uint64_t bytes)
{
  double seconds = 0;
  QString failure;
  for (auto _ : state) {
    FillList(form, platform, files);
    seconds = TimedGenerate(form);
    state.SetIterationTime(seconds);
    failure = platform.Shown.isEmpty() ? CheckResults(form, checksums) : platform.Shown.join(QLatin1String("; "));
  }
  if (!failure.isEmpty()) {
    state.SkipWithError(failure.toStdString().c_str());
    return;
  }
  state.counters["seconds"] = seconds;
  state.counters["bytes_per_second"] = static_cast<double>(bytes) / seconds;
}

// A reference command run through the shell, timed from spawning it until it has exited.
void shellCommand(benchmark::State& state, const std::string& script, const std::vector<std::string>& arguments,
                  std::uint64_t bytes)
{
  double seconds = 0;
  std::vector<std::string> shellArguments{"-c", script, "sh"};
  shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
  for (auto _ : state) {
    const std::int64_t start = MonotonicNanoseconds();
    const TChildResult child = RunChild("sh", shellArguments);
    seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    if (!child.Exited || child.ExitCode != 0) {
      state.SkipWithError(("the command failed: " + script).c_str());
      return;
    }
  }
  state.counters["seconds"] = seconds;
  state.counters["bytes_per_second"] = static_cast<double>(bytes) / seconds;
}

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

// How late a 10 ms timer of the window's thread fires while Generate hashes the 4 GiB file.
void timerLateness(benchmark::State& state, TSHA1Form& form, TAnsweringPlatform& platform, const TFixture& fixture)
{
  std::vector<double> lateness;
  double seconds = 0;
  QString failure;
  for (auto _ : state) {
    FillList(form, platform, {fixture.HugeFile});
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
    failure = platform.Shown.isEmpty() ? CheckResults(form, {fixture.HugeChecksum})
                                       : platform.Shown.join(QLatin1String("; "));
  }
  if (!failure.isEmpty() || lateness.empty()) {
    state.SkipWithError(failure.isEmpty() ? "the timer never fired during the run" : failure.toStdString().c_str());
    return;
  }
  std::sort(lateness.begin(), lateness.end());
  state.counters["seconds"] = seconds;
  state.counters["ticks"] = static_cast<double>(lateness.size());
  state.counters["p50_ms"] = percentile(lateness, 0.50);
  state.counters["p99_ms"] = percentile(lateness, 0.99);
  state.counters["max_ms"] = lateness.back();
}

// Runs this program again as a child case; gives its output and the monotonic time at which waitpid returned.
bool runTimedChild(const std::string& caseName, const std::string& files, std::string& output, std::int64_t& exitedNs)
{
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    return false;
  std::string self = SelfExecutable();
  std::vector<std::string> environment{std::string(ChildVariable) + "=" + caseName,
                                       std::string(ChildFilesVariable) + "=" + files};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind(std::string(ChildVariable) + "=", 0) != 0 &&
        entry.rfind(std::string(ChildFilesVariable) + "=", 0) != 0)
      environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* childArgv[] = {self.data(), nullptr};
  // Spawned rather than forked: the window's worker threads may hold locks that a forked child would inherit.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int spawnError = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, childArgv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawnError != 0) {
    ::close(pipeEnds[0]);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0)
      output.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  exitedNs = MonotonicNanoseconds();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void closeToExit(benchmark::State& state, const TFixture& fixture)
{
  double closeMs = 0;
  double unwindMs = 0;
  for (auto _ : state) {
    std::string output;
    std::int64_t exitedNs = 0;
    const bool ran = runTimedChild("close", localPath(fixture.HugeFile), output, exitedNs);
    std::istringstream figures = ChildFigures(output, ChildResultTag);
    std::string tag;
    std::int64_t closedNs = 0;
    std::int64_t returnedNs = 0;
    figures >> tag >> closedNs >> returnedNs;
    if (!ran || tag != ChildResultTag) {
      state.SkipWithError("the child run failed");
      return;
    }
    closeMs = static_cast<double>(exitedNs - closedNs) / 1e6;
    unwindMs = static_cast<double>(returnedNs - closedNs) / 1e6;
    state.SetIterationTime(closeMs / 1e3);
  }
  state.counters["close_to_exit_ms"] = closeMs;
  state.counters["close_to_return_ms"] = unwindMs;
}

void peakMemory(benchmark::State& state, const TFixture& fixture)
{
  double seconds = 0;
  long before = 0;
  long after = 0;
  QStringList files = fixture.QuarterFiles;
  files.append(fixture.LargeFile);
  const QStringList expected = fixture.QuarterChecksums + QStringList{fixture.LargeChecksum};
  for (auto _ : state) {
    std::string output;
    std::int64_t exitedNs = 0;
    const bool ran = runTimedChild("peak", localPath(files.join(QLatin1Char('\n'))), output, exitedNs);
    std::istringstream figures = ChildFigures(output, ChildResultTag);
    std::string tag;
    figures >> tag >> seconds >> before >> after;
    QStringList checksums;
    std::string checksum;
    while (figures >> checksum)
      checksums.append(QString::fromStdString(checksum));
    if (!ran || tag != ChildResultTag) {
      state.SkipWithError("the child run failed");
      return;
    }
    if (checksums != expected) {
      state.SkipWithError("the child run left wrong checksums");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["seconds"] = seconds;
  state.counters["before_MiB"] = static_cast<double>(before) / 1024;
  state.counters["after_MiB"] = static_cast<double>(after) / 1024;
  state.counters["growth_MiB"] = static_cast<double>(after - before) / 1024;
}

// One child case: the window shown with the files of ChildFilesVariable, then Generate; figures on one line.
int runChildCase(const QString& caseName, int argc, char** argv)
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

  if (caseName == QLatin1String("close")) {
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
    std::printf("%s %lld %lld\n", ChildResultTag, static_cast<long long>(closedNs), static_cast<long long>(returnedNs));
    std::fflush(stdout);
    return 0;
  }

  const long before = PeakResidentKiB();
  const double seconds = TimedGenerate(*form);
  const long after = PeakResidentKiB();
  if (!platform.Shown.isEmpty()) {
    std::fprintf(stderr, "%s\n", platform.Shown.join(QLatin1String("; ")).toLocal8Bit().constData());
    return 1;
  }
  std::printf("%s %.6f %ld %ld", ChildResultTag, seconds, before, after);
  for (int row = 0; row < form->ListModel()->Count(); ++row)
    std::printf(" %s", form->ListModel()->Entry(row)->SubItem(CurrentSubItem).toLatin1().constData());
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

std::string format(const char* pattern, double value)
{
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

void printRow(const std::string& figure, const std::string& reference, const std::string& ratio,
              const std::string& goal, const std::string& verdict)
{
  std::printf("%-44s %-36s %-8s %-22s %s\n", figure.c_str(), reference.c_str(), ratio.c_str(), goal.c_str(),
              verdict.c_str());
}

const char* verdict(bool met)
{
  return met ? "met" : "NOT MET";
}

void printSummary(const TRateCollector& results, const QString& platformName)
{
  const auto value = [&](const std::string& name, const char* counter = "seconds") {
    return results.Rate(name, counter);
  };
  const auto gibPerSecond = [](double rate) { return format("%.2f GiB/s", rate / static_cast<double>(GiB)); };
  const std::string missing = "not measured in this run";

  std::printf("\nGenerate benchmarks: medians, window shown on platform \"%s\", page cache warm\n\n",
              platformName.toLocal8Bit().constData());
  printRow("Case: figure", "Reference", "Ratio", "Goal", "Verdict");

  const auto small = value(SmallWindow);
  const auto rhash = value(SmallRhash);
  const auto sha1sum = value(SmallSha1sum);
  if (small && rhash && sha1sum) {
    const double ratio = *rhash / *small;
    printRow("1. 20,000 x 4 KiB: Generate " + format("%.3f s", *small), "rhash " + format("%.3f s", *rhash),
             format("%.2f", ratio), "rhash / Generate >= 1", verdict(ratio >= SmallGoalRatio));
    printRow("", "sha1sum (xargs) " + format("%.3f s", *sha1sum), format("%.2f", *sha1sum / *small),
             "(sha1sum / Generate)", "");
  } else {
    printRow("1. 20,000 x 4 KiB", missing, "", "", "");
  }

  const auto large = value(LargeWindow, "bytes_per_second");
  const auto engine = value(LargeEngine, "bytes_per_second");
  if (large && engine) {
    const double ratio = *large / *engine;
    printRow("2. 2 GiB file: Generate " + gibPerSecond(*large), "engine in memory " + gibPerSecond(*engine),
             format("%.2f", ratio), ">= 0.95", verdict(ratio >= LargeGoalRatio));
  } else {
    printRow("2. 2 GiB file", missing, "", "", "");
  }

  const auto quarter = value(QuarterWindow, "bytes_per_second");
  const auto quarterSha1sum = value(QuarterSha1sum, "bytes_per_second");
  if (quarter && quarterSha1sum) {
    const double ratio = *quarter / *quarterSha1sum;
    printRow("3. 4 x 512 MiB: Generate " + gibPerSecond(*quarter), "sha1sum " + gibPerSecond(*quarterSha1sum),
             format("%.2f", ratio), ">= 1.6", verdict(ratio >= QuarterGoalRatio));
  } else {
    printRow("3. 4 x 512 MiB", missing, "", "", "");
  }

  const auto p50 = value(LatenessWindow, "p50_ms");
  const auto p99 = value(LatenessWindow, "p99_ms");
  const auto maximum = value(LatenessWindow, "max_ms");
  const auto ticks = value(LatenessWindow, "ticks");
  if (p50 && p99 && maximum && ticks) {
    printRow("4. 4 GiB, 10 ms timer lateness: p50 " + format("%.2f ms", *p50), format("%.0f ticks in the run", *ticks),
             "", "", "");
    printRow("   p99 " + format("%.2f ms", *p99), "", "", "<= 50 ms", verdict(*p99 <= LatenessGoalMs));
    printRow("   max " + format("%.2f ms", *maximum), "", "", "<= 50 ms", verdict(*maximum <= LatenessGoalMs));
  } else {
    printRow("4. 4 GiB, timer lateness", missing, "", "", "");
  }
  const auto closeExit = value(CloseChild, "close_to_exit_ms");
  const auto closeReturn = value(CloseChild, "close_to_return_ms");
  if (closeExit && closeReturn) {
    printRow("   close after 1 s to exit " + format("%.1f ms", *closeExit),
             "Generate returned after " + format("%.1f ms", *closeReturn), "", "<= 200 ms",
             verdict(*closeExit <= CloseGoalMs));
  } else {
    printRow("   close during the run", missing, "", "", "");
  }

  const auto growth = value(PeakChild, "growth_MiB");
  const auto before = value(PeakChild, "before_MiB");
  const auto after = value(PeakChild, "after_MiB");
  if (growth && before && after) {
    printRow("5. Peak memory growth " + format("%.1f MiB", *growth),
             "VmHWM " + format("%.1f", *before) + " -> " + format("%.1f MiB", *after), "", "<= 64 MiB",
             verdict(*growth <= PeakGoalMiB));
  } else {
    printRow("5. Peak memory", missing, "", "", "");
  }
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
  const QString childName = qEnvironmentVariable(ChildVariable);
  if (!childName.isEmpty())
    return runChildCase(childName, argc, argv);

  if (!HasDisplay(argv[0]))
    return 2;

  // Our own options are taken out before Google Benchmark sees the command line.
  QString parent = QStringLiteral("/tmp");
  bool keepFiles = false;
  std::vector<char*> others;
  for (int i = 0; i < argc; ++i) {
    const std::string arg(argv[i]);
    if (i > 0 && arg.rfind("--folder=", 0) == 0)
      parent = QFile::decodeName(argv[i] + std::strlen("--folder="));
    else if (i > 0 && arg == "--keep-files")
      keepFiles = true;
    else
      others.push_back(argv[i]);
  }

  TArgumentsWithDefaults arguments(static_cast<int>(others.size()), others.data(), WindowBenchDefaults);
  benchmark::Initialize(&arguments.Argc(), arguments.Argv());
  QApplication app(arguments.Argc(), arguments.Argv());
  if (benchmark::ReportUnrecognizedArguments(arguments.Argc(), arguments.Argv()))
    return 1;

  TFixture fixture;
  fixture.Keep = keepFiles;
  QString failure;
  const std::int64_t createStart = MonotonicNanoseconds();
  if (!fixture.Create(parent, failure) || !fixture.Warm(failure)) {
    std::fprintf(stderr, "Cannot prepare the files to measure on: %s\n", failure.toLocal8Bit().constData());
    return 1;
  }
  std::printf("Files written and read once in %s in %.1f s%s\n", localPath(fixture.Folder).c_str(),
              SecondsSince(createStart), keepFiles ? "; they are kept" : "");
  std::fflush(stdout);

  TAnsweringPlatform platform;
  const auto form = ShowExposedForm(platform);
  if (!form)
    return 1;

  const std::uint64_t smallBytes = SmallFileCount * SmallFileSize;
  const std::uint64_t quarterBytes = QuarterFileCount * QuarterFileSize;
  std::vector<std::string> quarterPaths;
  for (const QString& path : fixture.QuarterFiles)
    quarterPaths.push_back(localPath(path));

  RunOnce(benchmark::RegisterBenchmark(SmallWindow.c_str(), [&](benchmark::State& state) {
    generateWindowShown(state, *form, platform, fixture.SmallFiles, fixture.SmallChecksums, smallBytes);
  }));
  RunOnce(benchmark::RegisterBenchmark(SmallRhash.c_str(), [&](benchmark::State& state) {
    shellCommand(state, "exec rhash --sha1 -r \"$1\" > /dev/null", {localPath(fixture.SmallFolder)}, smallBytes);
  }));
  RunOnce(benchmark::RegisterBenchmark(SmallSha1sum.c_str(), [&](benchmark::State& state) {
    shellCommand(state, "exec xargs -0 -a \"$1\" sha1sum > /dev/null", {localPath(fixture.SmallList)}, smallBytes);
  }));
  RunOnce(benchmark::RegisterBenchmark(LargeWindow.c_str(), [&](benchmark::State& state) {
    generateWindowShown(state, *form, platform, {fixture.LargeFile}, {fixture.LargeChecksum}, LargeFileSize);
  }));
  RunOnce(benchmark::RegisterBenchmark(LargeEngine.c_str(),
                                       [&](benchmark::State& state) { engineInMemory(state, fixture.EngineBuffer); }));
  RunOnce(benchmark::RegisterBenchmark(QuarterWindow.c_str(), [&](benchmark::State& state) {
    generateWindowShown(state, *form, platform, fixture.QuarterFiles, fixture.QuarterChecksums, quarterBytes);
  }));
  RunOnce(benchmark::RegisterBenchmark(QuarterSha1sum.c_str(), [&](benchmark::State& state) {
    shellCommand(state, "exec sha1sum \"$@\" > /dev/null", quarterPaths, quarterBytes);
  }));
  RunOnce(benchmark::RegisterBenchmark(
      LatenessWindow.c_str(), [&](benchmark::State& state) { timerLateness(state, *form, platform, fixture); }));
  RunOnce(
      benchmark::RegisterBenchmark(CloseChild.c_str(), [&](benchmark::State& state) { closeToExit(state, fixture); }));
  RunOnce(
      benchmark::RegisterBenchmark(PeakChild.c_str(), [&](benchmark::State& state) { peakMemory(state, fixture); }));

  TWindowReporter results;
  benchmark::RunSpecifiedBenchmarks(&results);
  benchmark::Shutdown();
  printSummary(results, QGuiApplication::platformName());
  return 0;
}
