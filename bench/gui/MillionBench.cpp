// A million entries with the window shown: Add Folder against find, Add Folder then Generate against
// rhash -r, Import against reading and decoding alone, removing every other entry, peak memory and
// what Clear All gives back. Each window case runs in a child process of its own, for its peak memory.
//   xvfb-run -a build/bench/gui/velmora_bench_million [entries]
#include "BenchSupport.h"
#include "WindowBenchSupport.h"
#include "checksum_list/ChecksumListModel.h"
#include "main_window/ChecksumListView.h"
#include "list_files/ListFileCodec.h"
#include "main_window/SHA1Forms.h"
#include "file_system/RegularFile.h"
#include "file_system/ReplaceFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Makes a tree of empty files and a matching list, times find, rhash and plain decoding on them,
// then starts this program again twice and prints all figures against their goals. The "scan"
// child adds the folder, generates and removes every other entry; the "import" child imports the
// list and verifies it; both end with Clear All. Children find the tree through the environment
// and the list beside it. Their figures come back by name, so a name in runAsChild must match the
// one main reads.
constexpr const char* TreeVariable = "VELMORA_BENCH_MILLION_TREE";
constexpr int FilesPerFolder = 1000;

// Makes Count empty files in folders of FilesPerFolder under Tree, and the list Import reads naming each of them.
bool createTree(TBenchFolder& folder, const std::string& tree, int count, std::string& list)
{
  QList<TListFileLine> lines;
  lines.reserve(count);
  // A count of 2500 gives d0000 and d0001 with 1000 files each and d0002 with the remaining 500.
  for (int first = 0; first < count; first += FilesPerFolder) {
    char subfolder[32];
    std::snprintf(subfolder, sizeof subfolder, "/d%04d", first / FilesPerFolder);
    TFileSet files;
    if (!folder.MakeFiles(tree + subfolder, std::min(FilesPerFolder, count - first), 0, files))
      return false;
    for (std::size_t i = 0; i < files.Paths.size(); ++i)
      lines.append({QFile::decodeName(files.Paths[i].c_str()), QString::fromLatin1(files.Checksums[i].c_str())});
  }
  const QByteArray bytes = EncodeListFile(lines);
  // The list goes beside the tree, not into it, so find, rhash and Add Folder do not meet an extra
  // file. runAsChild relies on this place and name.
  list = folder.WriteFile("list.sha1", std::string_view(bytes.constData(), bytes.size()));
  return !list.empty();
}

// Seconds of a shell command on the tree, its output thrown away.
double shellSeconds(const std::string& script, const std::string& tree)
{
  // The redirection is appended to the script's end, so the script should be a single command.
  const TChildResult child = RunShell(script + " >/dev/null 2>&1", {tree});
  // A command that fails, as rhash does where it is not installed, gives NotMeasured and the
  // remaining measurements go on.
  return child.Succeeded() ? child.Seconds : NotMeasured;
}

int runAsChild(const std::string& which, int argc, char** argv)
{
  QApplication app(argc, argv);
  TAnsweringPlatform platform;
  const auto form = ShowExposedForm(platform);
  if (!form)
    return 1;
  // Lets the window settle, so that the idle figure below is a steady base for what Clear All
  // leaves behind.
  PumpFor(200);
  const QString tree = qEnvironmentVariable(TreeVariable);
  ReportFigure("idle_rss_kib", ResidentKiB());
  if (which == "scan") {
    platform.FolderAnswer = tree;
    std::int64_t start = MonotonicNanoseconds();
    form->AddFolderMenuItem->trigger();
    ReportFigure("scan_s", SecondsSince(start));
    ReportFigure("rows", form->ListModel()->Count());
    // Generate is timed apart from the scan because main compares the scan alone with find, and
    // the sum of both with rhash.
    start = MonotonicNanoseconds();
    form->CalculateMenuItem->trigger();
    ReportFigure("generate_s", SecondsSince(start));
    // Read before the removal, so that the selection and its row numbers do not add to the peak of
    // scan and Generate.
    ReportFigure("peak_kib", PeakResidentKiB());
    std::vector<int> odd;
    // Rows 1, 3, 5 and so on: of 1,000,000 entries 500,000 go, no two of them neighbours, so they
    // cannot be removed as one block. Selecting them stays outside the clock.
    for (int row = 1; row < form->ListModel()->Count(); row += 2)
      odd.push_back(row);
    form->ListView->SelectExactly(odd);
    start = MonotonicNanoseconds();
    form->RemoveFilesMenuItem->trigger();
    ReportFigure("remove_s", SecondsSince(start));
    ReportFigure("rows_left", form->ListModel()->Count());
  } else {
    // Any case name but "scan" gets here.
    const QString list = tree + QStringLiteral("/../list.sha1");
    platform.OpenAnswer = QStringList{list};
    std::int64_t start = MonotonicNanoseconds();
    form->ImportMenuItem->trigger();
    ReportFigure("import_s", SecondsSince(start));
    ReportFigure("rows", form->ListModel()->Count());
    // Read before verifying, so that the peak belongs to the import alone.
    ReportFigure("peak_kib", PeakResidentKiB());
    // Verifying: Generate over the imported list, every file unchanged.
    start = MonotonicNanoseconds();
    form->CalculateMenuItem->trigger();
    ReportFigure("verify_s", SecondsSince(start));
    ReportFigure("verified_rss_kib", ResidentKiB());
  }
  form->ClearAllMenuItem->trigger();
  // The same pause as before the idle reading, so that both are taken with the window at rest.
  PumpFor(200);
  ReportFigure("cleared_rss_kib", ResidentKiB());
  // Checked last, after the figures are out; the exit code is what makes main reject them.
  if (!platform.Shown.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(platform.Shown.join(QLatin1String("; "))));
    return 1;
  }
  return 0;
}

double median3(const std::function<double()>& measure)
{
  double values[3] = {measure(), measure(), measure()};
  // One failed measurement voids all three. NaN also has to be kept from std::sort, as it has no
  // place in an ordering.
  if (std::any_of(std::begin(values), std::end(values), [](double value) { return std::isnan(value); }))
    return NotMeasured;
  std::sort(std::begin(values), std::end(values));
  // The middle of the three: 2.1, 1.9 and 2.4 sort to 1.9, 2.1 and 2.4 and give 2.1.
  return values[1];
}

} // namespace

int main(int argc, char** argv)
{
  // As the program itself starts.
  ::mallopt(M_ARENA_MAX, 1);
  // Below mallopt, so that the children, whose memory is measured, also run with one arena; above
  // the making of the tree, which a child must not repeat.
  if (!ChildCase().empty())
    return runAsChild(ChildCase(), argc, argv);
  if (!HasDisplay(argv[0]))
    return 1;
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
  TBenchFolder work;
  std::string failure;
  std::string list;
  std::printf("Making %d empty files in folders of %d...\n", count, FilesPerFolder);
  // When the output is not a terminal, the line could otherwise stay in the buffer during the long
  // wait it announces.
  std::fflush(stdout);
  if (!work.Create(QDir::tempPath().toStdString(), 0, failure) || !createTree(work, "tree", count, list)) {
    std::fprintf(stderr, "cannot make the files: %s\n", failure.c_str());
    return 1;
  }
  const std::string tree = work.PathOf("tree");
  const std::string findScript = "exec find \"$1\" -type f";
  // This run's time is dropped: it brings the folders into the system's caches, so the timed runs
  // after it all start warm.
  shellSeconds(findScript, tree);
  const double find = median3([&] { return shellSeconds(findScript, tree); });
  const double rhash = shellSeconds("exec rhash -r --sha1 \"$1\"", tree);

  // Reading and decoding the list alone, here: the window's child measures its own peak memory.
  const double decode = median3([&] {
    QByteArray bytes;
    const std::int64_t start = MonotonicNanoseconds();
    // A list that cannot be read or decodes to another number of lines gives NotMeasured, which
    // median3 passes on.
    if (!ReadRegularFile(QFile::decodeName(list.c_str()), bytes) || DecodeListFile(bytes).size() != count)
      return NotMeasured;
    return SecondsSince(start);
  });

  const std::vector<std::string> environment{std::string(TreeVariable) + "=" + tree};
  // The children run one after the other, so they do not compete for the processor or disk.
  const TChildResult scan = RunChildCase("scan", {}, environment);
  const TChildResult import = RunChildCase("import", {}, environment);
  if (!scan.Succeeded() || !import.Succeeded()) {
    std::fprintf(stderr, "a window case failed\n");
    return 1;
  }
  const double addFolder = scan.Figure("scan_s");
  const double scanAndGenerate = addFolder + scan.Figure("generate_s");
  const double importSeconds = import.Figure("import_s");
  // An import of 12 s with 2 s of decoding over 1,000,000 rows gives 10 us a line. The lower bound
  // of 1 avoids a division by zero when no row came in.
  const double beyondDecoding = (importSeconds - decode) * 1e6 / std::max(1.0, import.Figure("rows"));
  const double scanPeak = scan.Figure("peak_kib") / 1024;
  const double importPeak = import.Figure("peak_kib") / 1024;
  // With 61440 KiB idle and 92160 KiB after Clear All, 30 MiB remain. The result is negative if
  // the window ends up smaller than it began.
  const double scanLeft = (scan.Figure("cleared_rss_kib") - scan.Figure("idle_rss_kib")) / 1024;
  const double importLeft = (import.Figure("cleared_rss_kib") - import.Figure("idle_rss_kib")) / 1024;
  // Add Folder has two goals, so a second row with blank cells carries the absolute one. "ratio <
  // 1" is tested as at most 0.999, so that a tie with rhash does not meet it. Where Shown gets
  // 1024 as well, the figure is in KiB and printed in MiB.
  const std::vector<TSummaryRow> rows{
      {"Add Folder " + Shown("%.2f s", addFolder), "find " + Shown("%.2f s", find),
       Shown("%.1f", Ratio(addFolder, find)), "ratio <= 3", AtMost(Ratio(addFolder, find), 3)},
      {"", "", "", "<= 10 s", AtMost(addFolder, 10)},
      {"Add Folder + Generate " + Shown("%.2f s", scanAndGenerate), "rhash -r " + Shown("%.2f s", rhash),
       Shown("%.2f", Ratio(scanAndGenerate, rhash)), "ratio < 1", AtMost(Ratio(scanAndGenerate, rhash), 0.999)},
      {"Import " + Shown("%.2f s", importSeconds), "read and decode " + Shown("%.2f s", decode), "", "<= 10 s",
       AtMost(importSeconds, 10)},
      {"   beyond decoding " + Shown("%.1f us a line", beyondDecoding), "", "", "<= 15 us a line",
       AtMost(beyondDecoding, 15)},
      {"Remove every other entry " + Shown("%.2f s", scan.Figure("remove_s")), "", "", "<= 1 s",
       AtMost(scan.Figure("remove_s"), 1)},
      {"Generate after Import (all unchanged) " + Shown("%.2f s", import.Figure("verify_s")),
       "then " + Shown("%.0f MiB resident", import.Figure("verified_rss_kib"), 1024), "", "", ""},
      {"Peak memory, scan + Generate " + Shown("%.0f MiB", scanPeak),
       "idle window " + Shown("%.0f MiB", scan.Figure("idle_rss_kib"), 1024), "", "<= 250 MiB", AtMost(scanPeak, 250)},
      {"Peak memory, Import " + Shown("%.0f MiB", importPeak), "", "", "<= 250 MiB", AtMost(importPeak, 250)},
      {"Resident after Clear All, scan " + Shown("%.0f MiB", scanLeft), "above the idle window", "", "<= 50 MiB",
       AtMost(scanLeft, 50)},
      {"Resident after Clear All, Import " + Shown("%.0f MiB", importLeft), "above the idle window", "", "<= 50 MiB",
       AtMost(importLeft, 50)},
      {"Entries: scan " + Shown("%.0f", scan.Figure("rows")) + ", left after removal " +
           Shown("%.0f", scan.Figure("rows_left")) + ", import " + Shown("%.0f", import.Figure("rows")),
       "of " + std::to_string(count) + " lines", "", "", ""}};
  PrintSummary(std::to_string(count) + " entries, window shown", rows);
  return 0;
}
