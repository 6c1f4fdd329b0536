// The window's long commands with the window shown on an X server, each beside a reference from the same run:
// Generate over 10,000 small files against sha1sum and a plain hashing loop, 100,000 additions against the list
// model alone, and an import of 100,000 lines against reading and decoding the file alone.
#include "WindowBenchSupport.h"
#include "checksum_list/ChecksumListModel.h"
#include "checksum_list/FileChecksum.h"
#include "list_files/ListFileCodec.h"
#include "main_window/SHA1Forms.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr int GenerateFileCount = 10000;
constexpr int GenerateFileSize = 4096;
constexpr int ListLineCount = 100000;

constexpr double GenerateGoalMicroseconds = 200;
constexpr double AddGoalSeconds = 10;
constexpr double PeakGoalMiB = 200;
constexpr double ImportGoalMicroseconds = 100;

// Peak memory is per process, so additions and the import each run in a child process of their own.
constexpr const char* ChildVariable = "VELMORA_BENCH_GUI_CHILD";
constexpr const char* ListFileVariable = "VELMORA_BENCH_GUI_LIST";
constexpr const char* ChildResultTag = "VELMORA_GUI_RESULT";

const std::string GenerateShown = "Generate10000/WindowShown";
const std::string GenerateSha1sum = "Generate10000/Sha1sum";
const std::string GenerateHashLoop = "Generate10000/FileChecksumTextLoop";
const std::string AddShown = "Add100000/WindowShown";
const std::string AddModelOnly = "Add100000/ModelOnly";
const std::string ImportShown = "Import100000/WindowShown";
const std::string ImportDecode = "Import100000/ReadAndDecode";

QString photoPath(int number)
{
  return QStringLiteral("/data/photos/2024/IMG_%1.jpg").arg(number, 6, 10, QLatin1Char('0'));
}

// One case in this process, its figures on one line of standard output: seconds, peak KiB before and after, rows.
int runChildCase(const QString& caseName, int argc, char** argv)
{
  QApplication app(argc, argv);
  double seconds = 0;
  long before = 0;
  long rows = -1;
  QString failure;
  if (caseName == QLatin1String("model")) {
    TChecksumListModel model;
    before = PeakResidentKiB();
    const std::int64_t start = MonotonicNanoseconds();
    for (int i = 1; i <= ListLineCount; ++i) {
      const QString path = photoPath(i);
      if (model.Find(path) == nullptr)
        model.Append(path, QString());
    }
    seconds = SecondsSince(start);
    rows = model.Count();
  } else {
    TAnsweringPlatform platform;
    const auto form = ShowForm(platform);
    if (!Exposed(*form))
      failure = QStringLiteral("the window was never exposed");
    before = PeakResidentKiB();
    // Add Files calls AddFileItem once per chosen path, inside a command as every caller does.
    QAction* command = form->AddFilesMenuItem;
    if (caseName == QLatin1String("add")) {
      for (int i = 1; i <= ListLineCount; ++i)
        platform.OpenAnswer.append(photoPath(i));
    } else {
      platform.OpenAnswer = QStringList{qEnvironmentVariable(ListFileVariable)};
      command = form->ImportMenuItem;
    }
    const std::int64_t start = MonotonicNanoseconds();
    command->trigger();
    seconds = SecondsSince(start);
    rows = form->ListModel()->Count();
    if (!platform.Shown.isEmpty())
      failure = platform.Shown.join(QLatin1String("; "));
  }
  const long after = PeakResidentKiB();
  if (!failure.isEmpty()) {
    std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
    return 1;
  }
  std::printf("%s %.6f %ld %ld %ld\n", ChildResultTag, seconds, before, after, rows);
  return 0;
}

// The files and the list file that the cases work on, in a temporary folder removed at the end.
struct TFixture {
  QTemporaryDir Dir;
  QStringList Files;
  QStringList Checksums; // of Files, from FileChecksumText
  QString FileList;      // the same files, NUL-separated, for xargs
  QString ListFile;

  bool Create()
  {
    if (!Dir.isValid())
      return false;
    std::mt19937 random(2024);
    QByteArray content(GenerateFileSize, '\0');
    QByteArray names;
    for (int i = 0; i < GenerateFileCount; ++i) {
      for (char& c : content)
        c = static_cast<char>(random());
      const QString path = Dir.filePath(QStringLiteral("file_%1.bin").arg(i, 5, 10, QLatin1Char('0')));
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
      Files.append(path);
      names += QFile::encodeName(path) + '\0';
    }
    FileList = Dir.filePath(QStringLiteral("files.txt"));
    QFile list(FileList);
    if (!list.open(QIODevice::WriteOnly) || list.write(names) != names.size())
      return false;
    list.close();

    QList<TListFileLine> lines;
    lines.reserve(ListLineCount);
    for (int i = 1; i <= ListLineCount; ++i) {
      const QByteArray digest =
          QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha1).toHex().toUpper();
      lines.append({photoPath(i), QString::fromLatin1(digest)});
    }
    ListFile = Dir.filePath(QStringLiteral("photos.sha1"));
    QFile listFile(ListFile);
    const QByteArray bytes = EncodeListFile(lines);
    return listFile.open(QIODevice::WriteOnly) && listFile.write(bytes) == bytes.size();
  }

  // Reads every file once, so that every case finds them in the page cache.
  bool Warm()
  {
    for (const QString& path : Files) {
      Checksums.append(FileChecksumText(path));
      if (Checksums.last().size() != 40)
        return false;
    }
    QFile list(ListFile);
    return list.open(QIODevice::ReadOnly) && !list.readAll().isEmpty();
  }
};

void generateWindowShown(benchmark::State& state, TSHA1Form& form, TAnsweringPlatform& platform,
                         const TFixture& fixture)
{
  double seconds = 0;
  for (auto _ : state) {
    FillList(form, platform, fixture.Files);
    seconds = TimedGenerate(form);
    state.SetIterationTime(seconds);
  }
  const bool right = CheckResults(form, fixture.Checksums).isEmpty();
  if (!platform.Shown.isEmpty())
    state.SkipWithError(platform.Shown.join(QLatin1String("; ")).toStdString().c_str());
  else if (!right)
    state.SkipWithError("the run left wrong checksums");
  state.counters["seconds"] = seconds;
}

void generateSha1sum(benchmark::State& state, const TFixture& fixture)
{
  double seconds = 0;
  const std::string fileList = QFile::encodeName(fixture.FileList).toStdString();
  for (auto _ : state) {
    const std::int64_t start = MonotonicNanoseconds();
    const TChildResult child = RunChild("sh", {"-c", "exec xargs -0 -a \"$1\" sha1sum > /dev/null", "sh", fileList});
    seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    if (!child.Exited || child.ExitCode != 0) {
      state.SkipWithError("sha1sum failed");
      break;
    }
  }
  state.counters["seconds"] = seconds;
}

void generateHashLoop(benchmark::State& state, const TFixture& fixture)
{
  double seconds = 0;
  for (auto _ : state) {
    int errors = 0;
    const std::int64_t start = MonotonicNanoseconds();
    for (const QString& path : fixture.Files)
      errors += FileChecksumText(path).size() != 40 ? 1 : 0;
    seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    if (errors != 0) {
      state.SkipWithError("a file did not hash");
      break;
    }
  }
  state.counters["seconds"] = seconds;
}

void childCase(benchmark::State& state, const std::string& caseName, const TFixture& fixture)
{
  double seconds = 0;
  long before = 0;
  long after = 0;
  const std::vector<std::string> environment{std::string(ChildVariable) + "=" + caseName,
                                             std::string(ListFileVariable) + "=" +
                                                 QFile::encodeName(fixture.ListFile).toStdString()};
  for (auto _ : state) {
    const TChildResult child = RunChild(SelfExecutable(), {}, environment);
    std::istringstream output = ChildFigures(child.Output, ChildResultTag);
    std::string tag;
    long rows = -1;
    output >> tag >> seconds >> before >> after >> rows;
    if (!child.Exited || child.ExitCode != 0 || tag != ChildResultTag) {
      state.SkipWithError("the child run failed");
      return;
    }
    if (rows != ListLineCount) {
      state.SkipWithError("the child run left a wrong number of entries");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["seconds"] = seconds;
  state.counters["peak_MiB"] = static_cast<double>(after) / 1024;
  state.counters["growth_MiB"] = static_cast<double>(after - before) / 1024;
}

void importReadAndDecode(benchmark::State& state, const TFixture& fixture)
{
  double seconds = 0;
  for (auto _ : state) {
    const std::int64_t start = MonotonicNanoseconds();
    QFile file(fixture.ListFile);
    if (!file.open(QIODevice::ReadOnly)) {
      state.SkipWithError("cannot open the list file");
      break;
    }
    const QList<TListFileLine> lines = DecodeListFile(file.readAll());
    seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    if (lines.size() != ListLineCount) {
      state.SkipWithError("the list file decoded to a wrong number of lines");
      break;
    }
  }
  state.counters["seconds"] = seconds;
}

const char* verdict(bool met)
{
  return met ? "met" : "MISSED";
}

void printSummary(const TRateCollector& results, const QString& platformName)
{
  const auto value = [&](const std::string& name, const char* counter = "seconds") {
    return results.Rate(name, counter);
  };
  std::printf("\nWindow benchmarks: medians, window shown on platform \"%s\"\n",
              platformName.toLocal8Bit().constData());

  std::printf("\n1. Generate over %d files of %d bytes, page cache warm\n", GenerateFileCount, GenerateFileSize);
  const auto generate = value(GenerateShown);
  const auto sha1sum = value(GenerateSha1sum);
  const auto hashLoop = value(GenerateHashLoop);
  if (generate && sha1sum && hashLoop) {
    const double beyond = (*generate - *hashLoop) / GenerateFileCount * 1e6;
    std::printf("   Generate run %.3f s; sha1sum %.3f s; FileChecksumText loop %.3f s\n", *generate, *sha1sum,
                *hashLoop);
    std::printf("   ratio Generate / sha1sum: %.2f; ratio Generate / FileChecksumText loop: %.2f\n",
                *generate / *sha1sum, *generate / *hashLoop);
    std::printf("   beyond hashing: %.1f us per entry (goal at most %.0f): %s\n", beyond, GenerateGoalMicroseconds,
                verdict(beyond <= GenerateGoalMicroseconds));
  } else {
    std::printf("   not measured in this run\n");
  }

  std::printf("\n2. %d paths added one by one through AddFileItem (Add Files)\n", ListLineCount);
  const auto add = value(AddShown);
  const auto addPeak = value(AddShown, "peak_MiB");
  const auto addGrowth = value(AddShown, "growth_MiB");
  const auto model = value(AddModelOnly);
  const auto modelGrowth = value(AddModelOnly, "growth_MiB");
  if (add && addPeak && addGrowth && model && modelGrowth) {
    std::printf("   window shown %.3f s, peak %.1f MiB (%.1f MiB above the shown empty window)\n", *add, *addPeak,
                *addGrowth);
    std::printf("   list model alone %.3f s, %.1f MiB; ratio window / model alone: %.1f\n", *model, *modelGrowth,
                *add / *model);
    std::printf("   %.1f us per path; goal at most %.0f s: %s; peak goal at most %.0f MiB: %s\n",
                *add / ListLineCount * 1e6, AddGoalSeconds, verdict(*add <= AddGoalSeconds), PeakGoalMiB,
                verdict(*addPeak <= PeakGoalMiB));
  } else {
    std::printf("   not measured in this run\n");
  }

  std::printf("\n3. Import of a %d-line list file into an empty list\n", ListLineCount);
  const auto import = value(ImportShown);
  const auto importPeak = value(ImportShown, "peak_MiB");
  const auto importGrowth = value(ImportShown, "growth_MiB");
  const auto decode = value(ImportDecode);
  if (import && importPeak && importGrowth && decode) {
    const double beyond = (*import - *decode) / ListLineCount * 1e6;
    std::printf("   window shown %.3f s, peak %.1f MiB (%.1f MiB above the shown empty window)\n", *import, *importPeak,
                *importGrowth);
    std::printf("   read and DecodeListFile alone %.3f s; ratio import / decoding: %.1f\n", *decode, *import / *decode);
    std::printf("   beyond decoding: %.1f us per line (goal at most %.0f): %s\n", beyond, ImportGoalMicroseconds,
                verdict(beyond <= ImportGoalMicroseconds));
  } else {
    std::printf("   not measured in this run\n");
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

  TArgumentsWithDefaults arguments(argc, argv, WindowBenchDefaults);
  benchmark::Initialize(&arguments.Argc(), arguments.Argv());
  QApplication app(arguments.Argc(), arguments.Argv());
  if (benchmark::ReportUnrecognizedArguments(arguments.Argc(), arguments.Argv()))
    return 1;

  TFixture fixture;
  if (!fixture.Create() || !fixture.Warm()) {
    std::fprintf(stderr, "Cannot create the files to measure on\n");
    return 1;
  }
  TAnsweringPlatform platform;
  const auto form = ShowExposedForm(platform);
  if (!form)
    return 1;

  RunOnce(benchmark::RegisterBenchmark(
      GenerateShown.c_str(), [&](benchmark::State& state) { generateWindowShown(state, *form, platform, fixture); }));
  RunOnce(benchmark::RegisterBenchmark(GenerateSha1sum.c_str(),
                                       [&](benchmark::State& state) { generateSha1sum(state, fixture); }));
  RunOnce(benchmark::RegisterBenchmark(GenerateHashLoop.c_str(),
                                       [&](benchmark::State& state) { generateHashLoop(state, fixture); }));
  RunOnce(benchmark::RegisterBenchmark(AddShown.c_str(),
                                       [&](benchmark::State& state) { childCase(state, "add", fixture); }));
  RunOnce(benchmark::RegisterBenchmark(AddModelOnly.c_str(),
                                       [&](benchmark::State& state) { childCase(state, "model", fixture); }));
  RunOnce(benchmark::RegisterBenchmark(ImportShown.c_str(),
                                       [&](benchmark::State& state) { childCase(state, "import", fixture); }));
  RunOnce(benchmark::RegisterBenchmark(ImportDecode.c_str(),
                                       [&](benchmark::State& state) { importReadAndDecode(state, fixture); }));

  TWindowReporter results;
  benchmark::RunSpecifiedBenchmarks(&results);
  benchmark::Shutdown();
  printSummary(results, QGuiApplication::platformName());
  return 0;
}
