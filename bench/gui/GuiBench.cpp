// The window's long commands with the window shown on an X server, each beside a reference from the same run:
// Generate over 10,000 small files against sha1sum and a plain hashing loop, 100,000 additions against the list
// model alone, and an import of 100,000 lines against reading and decoding the file alone.
#include "BenchSupport.h"
#include "WindowBenchSupport.h"
#include "checksum_list/ChecksumListModel.h"
#include "checksum_list/FileChecksum.h"
#include "list_files/ListFileCodec.h"
#include "main_window/SHA1Forms.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One program plays two roles. When ChildCase gives a name, runChildCase does that one case and
// prints its figures; otherwise main makes the fixture, shows a window, registers seven cases and
// ends with printSummary. Generate and the in-process references run in the parent, while
// childCase starts the program again for the additions, the list model and the import, and reads
// their figures back by name. Cases pass results on only as counters, which printSummary looks up
// by case and counter name.
constexpr int GenerateFileCount = 10000;
constexpr int GenerateFileSize = 4096;
constexpr int ListLineCount = 100000;

// Units differ: the first and last are microseconds per entry beyond the reference, the second is
// the whole command and the third the process's peak. printSummary spells the same limits out as
// text, so a change here needs one there.
constexpr double GenerateGoalMicroseconds = 200;
constexpr double AddGoalSeconds = 10;
constexpr double PeakGoalMiB = 200;
constexpr double ImportGoalMicroseconds = 100;

// Peak memory is per process, so additions and the import each run in a child process of their own.
constexpr const char* ListFileVariable = "VELMORA_BENCH_GUI_LIST";

// Each name both registers a case in main and finds its counters in printSummary, so the two must
// stay the same string.
const std::string GenerateShown = "Generate10000/WindowShown";
const std::string GenerateSha1sum = "Generate10000/Sha1sum";
const std::string GenerateHashLoop = "Generate10000/FileChecksumTextLoop";
const std::string AddShown = "Add100000/WindowShown";
const std::string AddModelOnly = "Add100000/ModelOnly";
const std::string ImportShown = "Import100000/WindowShown";
const std::string ImportDecode = "Import100000/ReadAndDecode";

QString photoPath(int number)
{
  // Padding to six digits keeps all paths equally long and distinct: 1 gives IMG_000001.jpg and
  // 100000 gives IMG_100000.jpg.
  return QStringLiteral("/data/photos/2024/IMG_%1.jpg").arg(number, 6, 10, QLatin1Char('0'));
}

// One case in this process, its figures reported to the parent: seconds, peak KiB before and after, rows.
int runChildCase(const std::string& caseName, int argc, char** argv)
{
  QApplication app(argc, argv);
  double seconds = 0;
  long before = 0;
  long rows = -1;
  QString failure;
  if (caseName == "model") {
    TChecksumListModel model;
    // Read once the empty model exists, so the growth reported later comes from the entries and
    // the strings made for them.
    before = PeakResidentKiB();
    const std::int64_t start = MonotonicNanoseconds();
    for (int i = 1; i <= ListLineCount; ++i) {
      const QString path = photoPath(i);
      // The lookup before each addition is part of the reference time. No path repeats, so every
      // one is appended and the count reaches the 100,000 that childCase asks for.
      if (model.Find(path) == nullptr)
        model.Append(path, QString());
    }
    seconds = SecondsSince(start);
    rows = model.Count();
  } else {
    // Declared before the window so that it is destroyed after it.
    TAnsweringPlatform platform;
    const auto form = ShowForm(platform);
    if (!Exposed(*form))
      failure = QStringLiteral("the window was never exposed");
    // Taken with the window already up, so that growth leaves out what Qt and the empty window
    // need.
    before = PeakResidentKiB();
    // Add Files calls AddFileItem once per chosen path, inside a command as every caller does.
    QAction* command = form->AddFilesMenuItem;
    if (caseName == "add") {
      // The answer is filled after the memory reading but before the clock starts: these paths
      // count towards growth, not towards time.
      for (int i = 1; i <= ListLineCount; ++i)
        platform.OpenAnswer.append(photoPath(i));
    } else {
      // Every name other than "model" and "add" ends up here. The parent's childCase puts the list
      // file's path in this variable.
      platform.OpenAnswer = QStringList{qEnvironmentVariable(ListFileVariable)};
      command = form->ImportMenuItem;
    }
    const std::int64_t start = MonotonicNanoseconds();
    // The clock stops when trigger() returns; events still waiting in the queue by then are not
    // timed.
    command->trigger();
    seconds = SecondsSince(start);
    rows = form->ListModel()->Count();
    // The measured commands should finish without a message, so any text the platform collected
    // fails the run.
    if (!platform.Shown.isEmpty())
      failure = platform.Shown.join(QLatin1String("; "));
  }
  // A peak does not fall again, so it still covers the model or window that was destroyed at the
  // end of its branch.
  const long after = PeakResidentKiB();
  // Leaving before the first ReportFigure means a failed run hands the parent no numbers that
  // could pass for a result.
  if (!failure.isEmpty()) {
    std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
    return 1;
  }
  ReportFigure("seconds", seconds);
  ReportFigure("before_kib", static_cast<double>(before));
  ReportFigure("after_kib", static_cast<double>(after));
  ReportFigure("rows", static_cast<double>(rows));
  return 0;
}

// The files and the list file that the cases work on, in a temporary folder removed at the end.
struct TFixture {
  TBenchFolder Folder;
  TFileSet Files;
  std::string FileList; // the same files, NUL-separated, for xargs
  std::string ListFile;

  bool Create()
  {
    std::string failure;
    if (!Folder.Create(QDir::tempPath().toStdString(), 0, failure) ||
        !Folder.MakeFiles("small", GenerateFileCount, GenerateFileSize, Files))
      return false;
    FileList = Folder.WriteNameList("files.txt", Files.Paths);
    QList<TListFileLine> lines;
    lines.reserve(ListLineCount);
    for (int i = 1; i <= ListLineCount; ++i) {
      // Each checksum is that of the line number written as text, not of a file. It only has to
      // look real: 40 upper-case hexadecimal digits that differ from line to line.
      const QByteArray digest =
          QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha1).toHex().toUpper();
      lines.append({photoPath(i), QString::fromLatin1(digest)});
    }
    const QByteArray bytes = EncodeListFile(lines);
    ListFile = Folder.WriteFile("photos.sha1", std::string_view(bytes.constData(), bytes.size()));
    // Every case finds them in the page cache.
    std::vector<std::string> all = Files.Paths;
    // Added to a copy, because Files.Paths is what the Generate cases hash and must hold the small
    // files only.
    all.push_back(ListFile);
    // A name list or list file that could not be written shows up here as an empty path.
    return !FileList.empty() && !ListFile.empty() && WarmPageCache(all);
  }
};

void generateHashLoop(benchmark::State& state, const TFixture& fixture)
{
  // Converted before the loop so that the clock sees hashing only.
  const QStringList paths = QtStrings(fixture.Files.Paths);
  double seconds = 0;
  for (auto _ : state) {
    int errors = 0;
    const std::int64_t start = MonotonicNanoseconds();
    // A SHA-1 in hexadecimal has 40 characters, so any other length counts as a failed file. The
    // loop still finishes, and one failure is enough to void the case.
    for (const QString& path : paths)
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

// Runs one case in a fresh process and turns its figures into counters. The list file's path is
// passed for every case, though only the import reads it.
void childCase(benchmark::State& state, const std::string& caseName, const TFixture& fixture)
{
  TChildResult child;
  for (auto _ : state) {
    child = RunChildCase(caseName, {}, {std::string(ListFileVariable) + "=" + fixture.ListFile});
    if (!child.Succeeded()) {
      state.SkipWithError("the child run failed");
      // Returning instead of breaking out skips the counters below, so no figures of a failed
      // child are set.
      return;
    }
    // A child that added too few entries would look fast, so its row count has to match before its
    // time is accepted.
    if (child.Figure("rows") != ListLineCount) {
      state.SkipWithError("the child run left a wrong number of entries");
      return;
    }
    state.SetIterationTime(child.Figure("seconds"));
  }
  state.counters["seconds"] = child.Figure("seconds");
  // The child reports KiB: with 61440 before and 153600 after, the peak is 150 MiB and the growth
  // 90 MiB.
  state.counters["peak_MiB"] = child.Figure("after_kib") / 1024;
  state.counters["growth_MiB"] = (child.Figure("after_kib") - child.Figure("before_kib")) / 1024;
}

void importReadAndDecode(benchmark::State& state, const TFixture& fixture)
{
  double seconds = 0;
  for (auto _ : state) {
    const std::int64_t start = MonotonicNanoseconds();
    // Opening, reading and decoding all fall inside the timed span; freeing the decoded lines does
    // not.
    QFile file(QFile::decodeName(fixture.ListFile.c_str()));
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

void printSummary(const TRateCollector& results, const QString& platformName)
{
  // A case without a result, for example one left out by a benchmark filter, gives NotMeasured
  // instead of a zero that would meet every goal.
  const auto value = [&](const std::string& name, const char* counter = "seconds") {
    return results.Rate(name, counter).value_or(NotMeasured);
  };
  const double generate = value(GenerateShown);
  const double hashLoop = value(GenerateHashLoop);
  // With 3 s for Generate and 1 s for the loop, the remaining 2 s over 10,000 files make 200 us
  // per entry, just at the goal.
  const double beyondHashing = (generate - hashLoop) / GenerateFileCount * 1e6;
  const double add = value(AddShown);
  const double addPeak = value(AddShown, "peak_MiB");
  const double model = value(AddModelOnly);
  const double import = value(ImportShown);
  const double decode = value(ImportDecode);
  // Likewise 12 s for the import and 2 s for decoding leave 10 s over 100,000 lines, or 100 us per
  // line.
  const double beyondDecoding = (import - decode) / ListLineCount * 1e6;
  // The cells are the measurement, its reference, their ratio, the goal and the verdict; a blank
  // or indented first cell continues the numbered row above.
  const std::vector<TSummaryRow> rows{
      {"1. Generate over 10,000 x 4 KiB, cached: " + Shown("%.3f s", generate),
       "sha1sum " + Shown("%.3f s", value(GenerateSha1sum)), Shown("%.2f", Ratio(generate, value(GenerateSha1sum))), "",
       ""},
      {"", "FileChecksumText loop " + Shown("%.3f s", hashLoop), Shown("%.2f", Ratio(generate, hashLoop)), "", ""},
      {"   beyond hashing " + Shown("%.1f us per entry", beyondHashing), "", "", "<= 200 us per entry",
       AtMost(beyondHashing, GenerateGoalMicroseconds)},
      {"2. Add Files, 100,000 paths: " + Shown("%.3f s", add) + ", " +
           Shown("%.1f us per path", add / ListLineCount * 1e6),
       "list model alone " + Shown("%.3f s", model), Shown("%.1f", Ratio(add, model)), "<= 10 s",
       AtMost(add, AddGoalSeconds)},
      {"   peak " + Shown("%.1f MiB", addPeak) + ", " +
           Shown("%.1f MiB above the shown empty window", value(AddShown, "growth_MiB")),
       "list model alone " + Shown("%.1f MiB", value(AddModelOnly, "growth_MiB")), "", "<= 200 MiB",
       AtMost(addPeak, PeakGoalMiB)},
      {"3. Import of 100,000 lines: " + Shown("%.3f s", import),
       "read and DecodeListFile alone " + Shown("%.3f s", decode), Shown("%.1f", Ratio(import, decode)), "", ""},
      {"   beyond decoding " + Shown("%.1f us per line", beyondDecoding), "", "", "<= 100 us per line",
       AtMost(beyondDecoding, ImportGoalMicroseconds)},
      {"   peak " + Shown("%.1f MiB", value(ImportShown, "peak_MiB")) + ", " +
           Shown("%.1f MiB above the shown empty window", value(ImportShown, "growth_MiB")),
       "", "", "", ""}};
  PrintSummary("Window benchmarks: medians, window shown on platform \"" + platformName.toStdString() + "\"", rows);
}

} // namespace

int main(int argc, char** argv)
{
  // This has to come first: a child that went on would make a fixture of its own and start further
  // children.
  const std::string childName = ChildCase();
  if (!childName.empty())
    return runChildCase(childName, argc, argv);

  if (!HasDisplay(argv[0]))
    return 2;

  TArgumentsWithDefaults arguments(argc, argv, WindowBenchDefaults);
  // Order matters: the benchmark library takes out its own flags, QApplication then takes Qt's,
  // and only what neither knew is reported as unrecognized. QApplication keeps referring to the
  // argument count and array, so arguments must outlive app.
  benchmark::Initialize(&arguments.Argc(), arguments.Argv());
  QApplication app(arguments.Argc(), arguments.Argv());
  if (benchmark::ReportUnrecognizedArguments(arguments.Argc(), arguments.Argv()))
    return 1;

  TFixture fixture;
  if (!fixture.Create()) {
    std::fprintf(stderr, "Cannot create the files to measure on\n");
    return 1;
  }
  TAnsweringPlatform platform;
  const auto form = ShowExposedForm(platform);
  if (!form)
    return 1;

  // Registering runs nothing yet. The lambdas hold references to the fixture, platform and window,
  // which must therefore live until RunSpecifiedBenchmarks returns.
  RunOnce(benchmark::RegisterBenchmark(GenerateShown.c_str(), [&](benchmark::State& state) {
    GenerateWindowShown(state, *form, platform, fixture.Files);
  }));
  RunOnce(benchmark::RegisterBenchmark(GenerateSha1sum.c_str(), [&](benchmark::State& state) {
    // The names are separated by NUL, which -0 expects, and xargs puts many on one command line,
    // so sha1sum is not started once per file. With exec, xargs takes the shell's place.
    ShellCommandCase(state, "exec xargs -0 -a \"$1\" sha1sum > /dev/null", {fixture.FileList}, fixture.Files.Bytes,
                     fixture.Files.Paths);
  }));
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
