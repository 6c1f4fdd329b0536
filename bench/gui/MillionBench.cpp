// A million entries with the window shown: Add Folder against find, Add Folder then Generate against
// rhash -r, Import against reading and decoding alone, removing every other entry, peak memory and
// what Clear All gives back. Each window case runs in a child process of its own, for its peak memory.
//   xvfb-run -a build/bench/gui/velmora_bench_million [entries]
#include "WindowBenchSupport.h"
#include "checksum_list/ChecksumListModel.h"
#include "checksum_list/ChecksumListView.h"
#include "list_files/ListFileCodec.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* ChildVariable = "VELMORA_BENCH_MILLION_CHILD";
constexpr const char* TreeVariable = "VELMORA_BENCH_MILLION_TREE";
constexpr const char* ResultTag = "VELMORA_MILLION_RESULT";
constexpr int FilesPerFolder = 1000;

QString folderOf(const QString& tree, int i)
{
  return tree + QStringLiteral("/d%1").arg(i / FilesPerFolder, 4, 10, QLatin1Char('0'));
}

QString fileOf(const QString& tree, int i)
{
  return folderOf(tree, i) + QStringLiteral("/f%1").arg(i, 7, 10, QLatin1Char('0'));
}

bool createTree(const QString& tree, int count)
{
  for (int i = 0; i < count; ++i) {
    if (i % FilesPerFolder == 0 && ::mkdir(QFile::encodeName(folderOf(tree, i)).constData(), 0755) != 0)
      return false;
    const int fd = ::open(QFile::encodeName(fileOf(tree, i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
      return false;
    ::close(fd);
  }
  return true;
}

// Seconds of a shell command, its output thrown away.
double shellSeconds(const QString& command)
{
  const std::int64_t start = MonotonicNanoseconds();
  const int status = std::system((command + QStringLiteral(" >/dev/null 2>&1")).toLocal8Bit().constData());
  return status == 0 ? SecondsSince(start) : -1;
}

// The figures of one child: named values on one line.
void report(const char* name, double value)
{
  std::printf("%s %s %.6f\n", ResultTag, name, value);
  std::fflush(stdout);
}

int runChild(const QString& which, int argc, char** argv)
{
  QApplication app(argc, argv);
  TAnsweringPlatform platform;
  const auto form = ShowExposedForm(platform);
  if (!form)
    return 1;
  PumpFor(200);
  const long idle = ResidentKiB();
  const QString tree = qEnvironmentVariable(TreeVariable);
  report("idle_rss_kib", idle);
  if (which == QLatin1String("scan")) {
    platform.FolderAnswer = tree;
    std::int64_t start = MonotonicNanoseconds();
    form->AddFolderMenuItem->trigger();
    report("scan_s", SecondsSince(start));
    report("rows", form->ListModel()->Count());
    start = MonotonicNanoseconds();
    form->CalculateMenuItem->trigger();
    report("generate_s", SecondsSince(start));
    report("peak_kib", PeakResidentKiB());
    std::vector<int> odd;
    for (int row = 1; row < form->ListModel()->Count(); row += 2)
      odd.push_back(row);
    form->ListView->SelectExactly(odd);
    start = MonotonicNanoseconds();
    form->RemoveFilesMenuItem->trigger();
    report("remove_s", SecondsSince(start));
    report("rows_left", form->ListModel()->Count());
  } else {
    const QString list = tree + QStringLiteral("/../list.sha1");
    platform.OpenAnswer = QStringList{list};
    std::int64_t start = MonotonicNanoseconds();
    form->ImportMenuItem->trigger();
    report("import_s", SecondsSince(start));
    report("rows", form->ListModel()->Count());
    report("peak_kib", PeakResidentKiB());
    // Verifying: Generate over the imported list, every file unchanged.
    start = MonotonicNanoseconds();
    form->CalculateMenuItem->trigger();
    report("verify_s", SecondsSince(start));
    report("verified_rss_kib", ResidentKiB());
  }
  form->ClearAllMenuItem->trigger();
  PumpFor(200);
  report("cleared_rss_kib", ResidentKiB());
  if (!platform.Shown.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(platform.Shown.join(QLatin1String("; "))));
    return 1;
  }
  return 0;
}

std::map<std::string, double> childFigures(const char* program, const char* which, const QString& tree)
{
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(ChildVariable, which);
  environment.insert(TreeVariable, tree);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(program, {});
  child.waitForFinished(-1);
  std::map<std::string, double> figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() == 3 && parts[0] == ResultTag)
      figures[parts[1].toStdString()] = parts[2].toDouble();
  }
  if (child.exitCode() != 0)
    figures.clear();
  return figures;
}

double median3(const std::function<double()>& measure)
{
  double values[3] = {measure(), measure(), measure()};
  std::sort(std::begin(values), std::end(values));
  return values[1];
}

} // namespace

int main(int argc, char** argv)
{
  // As the program itself starts.
  UseOneMemoryArena();
  if (qEnvironmentVariableIsSet(ChildVariable))
    return runChild(qEnvironmentVariable(ChildVariable), argc, argv);
  if (!HasDisplay(argv[0]))
    return 1;
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
  QTemporaryDir work;
  const QString tree = work.filePath(QStringLiteral("tree"));
  std::printf("Making %d empty files in folders of %d...\n", count, FilesPerFolder);
  std::fflush(stdout);
  if (::mkdir(QFile::encodeName(tree).constData(), 0755) != 0 || !createTree(tree, count))
    return 1;
  // The list Import reads: every file with the checksum of an empty file.
  {
    QList<TListFileLine> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
      lines.append({fileOf(tree, i), QStringLiteral("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709")});
    if (!ReplaceFile(work.filePath(QStringLiteral("list.sha1")), EncodeListFile(lines)))
      return 1;
  }
  const QString quotedTree = QStringLiteral("'") + tree + QStringLiteral("'");
  shellSeconds(QStringLiteral("find ") + quotedTree + QStringLiteral(" -type f"));
  const double find =
      median3([&] { return shellSeconds(QStringLiteral("find ") + quotedTree + QStringLiteral(" -type f")); });
  const double rhash = shellSeconds(QStringLiteral("rhash -r --sha1 ") + quotedTree);

  // Reading and decoding the list alone, here: the window's child measures its own peak memory.
  const double decode = median3([&] {
    QByteArray bytes;
    const std::int64_t start = MonotonicNanoseconds();
    if (!ReadRegularFile(work.filePath(QStringLiteral("list.sha1")), bytes) || DecodeListFile(bytes).size() != count)
      return -1.0;
    return SecondsSince(start);
  });

  auto scan = childFigures(argv[0], "scan", tree);
  auto import = childFigures(argv[0], "import", tree);
  if (scan.empty() || import.empty()) {
    std::fprintf(stderr, "a window case failed\n");
    return 1;
  }
  const double mib = 1024;
  std::printf("\n%d entries, window shown\n", count);
  std::printf("%-36s %10s %14s %10s\n", "case", "seconds", "reference", "ratio");
  std::printf("%-36s %10.2f %9.2f find %10.1f   goal <= 10 s and <= 20 x find\n", "Add Folder", scan["scan_s"], find,
              scan["scan_s"] / find);
  std::printf("%-36s %10.2f %8.2f rhash %10.2f   goal <= 1.5 x rhash -r\n", "Add Folder + Generate",
              scan["scan_s"] + scan["generate_s"], rhash, (scan["scan_s"] + scan["generate_s"]) / rhash);
  std::printf("%-36s %10.2f %7.2f decode %10s   %.1f us a line beyond decoding (goal <= 15; <= 10 s)\n", "Import",
              import["import_s"], decode, "", (import["import_s"] - decode) * 1e6 / std::max(1.0, import["rows"]));
  std::printf("%-36s %10.2f %14s %10s   goal <= 1 s\n", "Remove every other entry", scan["remove_s"], "", "");
  std::printf("%-36s %10.2f s, then %.0f MiB resident\n", "Generate after Import (all unchanged)", import["verify_s"],
              import["verified_rss_kib"] / 1024);
  std::printf("%-36s %10.0f MiB (scan + Generate), %.0f MiB (Import)   goal <= 250 MiB\n", "Peak memory",
              scan["peak_kib"] / mib, import["peak_kib"] / mib);
  std::printf("%-36s %10.0f MiB above idle (scan), %.0f MiB (Import)   goal <= 50 MiB\n", "Resident after Clear All",
              (scan["cleared_rss_kib"] - scan["idle_rss_kib"]) / mib,
              (import["cleared_rss_kib"] - import["idle_rss_kib"]) / mib);
  std::printf("rows: scan %.0f, left after removal %.0f, import %.0f of %d lines\n", scan["rows"], scan["rows_left"],
              import["rows"], count);
  std::printf("idle window: %.0f MiB resident\n", scan["idle_rss_kib"] / mib);
  return 0;
}
