// How long the shown window stops answering during commands that handle one huge text, a million
// entries or a file of gigabytes at once: a 10 ms timer of the window's thread, and the longest gap
// between its ticks from the command's start until the window has handled what it set off, against
// the whole command's time.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/gui/velmora_bench_freeze [entries] [megabytes] [rounds]
#include "BenchSupport.h"
#include "WindowBenchSupport.h"
#include "checksum_list/ChecksumListModel.h"
#include "list_files/ListFileCodec.h"
#include "main_window/ChecksumListView.h"
#include "main_window/SHA1Forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The longest a user may wait for the window to answer.
constexpr double GoalSeconds = 0.5;
constexpr int TickMilliseconds = 10;
constexpr std::uint64_t LargeFileBytes = std::uint64_t(4) << 30;

struct TGaps {
  // The longest gap between two ticks, the tick's own interval taken off, and the whole command, in seconds.
  double Longest = 0;
  double Whole = 0;
};

// The gaps of a timer on the window's thread while Action runs, and until the events it posted have been handled.
TGaps gapsDuring(const std::function<void()>& action)
{
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(TickMilliseconds);
  const std::int64_t start = MonotonicNanoseconds();
  std::int64_t last = start;
  std::int64_t longest = 0;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const std::int64_t now = MonotonicNanoseconds();
    longest = std::max(longest, now - last);
    last = now;
  });
  ticker.start();
  action();
  QCoreApplication::processEvents();
  const std::int64_t now = MonotonicNanoseconds();
  longest = std::max(longest, now - last);
  return {std::max(0.0, longest / 1e9 - TickMilliseconds / 1000.0), (now - start) / 1e9};
}

double median(std::vector<double> values)
{
  if (values.empty() || std::any_of(values.begin(), values.end(), [](double value) { return std::isnan(value); }))
    return NotMeasured;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A list of Count lines naming files that do not exist, each with a checksum.
QByteArray missingFilesList(const QString& folder, int count)
{
  QList<TListFileLine> lines;
  lines.reserve(count);
  for (int i = 0; i < count; ++i)
    lines.append({QStringLiteral("%1/gone/%2.bin").arg(folder).arg(i),
                  QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D")});
  return EncodeListFile(lines);
}

} // namespace

int main(int argc, char** argv)
{
  // As the program itself starts.
  ::mallopt(M_ARENA_MAX, 1);
  if (!HasDisplay(argv[0]))
    return 2;
  const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
  const int megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  TBenchFolder work;
  std::string failure;
  if (!work.Create(QDir::tempPath().toStdString(), 0, failure)) {
    std::fprintf(stderr, "cannot make the folder: %s\n", failure.c_str());
    return 1;
  }
  const QString folder = QFile::decodeName(work.Path().c_str());
  // One line of Megabytes: a checksum text no file has behind a short path, or a path that long.
  const QByteArray longText(qsizetype(megabytes) * 1000 * 1000, 'A');
  const QByteArray longChecksum = "/data/long.bin," + longText + "\r\n";
  const QByteArray longPath = "/data/" + longText + ",A9993E364706816ABA3E25717850C26C9CD0D89D\r\n";
  const std::string longList =
      work.WriteFile("long.sha1", std::string_view(longChecksum.constData(), longChecksum.size()));
  const std::string longPathList = work.WriteFile("path.sha1", std::string_view(longPath.constData(), longPath.size()));
  const QByteArray million = missingFilesList(folder, entries);
  const std::string millionList = work.WriteFile("million.sha1", std::string_view(million.constData(), million.size()));
  // A file of gigabytes, all holes: it takes no disk, and is read as fast as memory is.
  const std::string large = work.WriteFile("large.iso", "");
  if (longList.empty() || longPathList.empty() || millionList.empty() || large.empty() ||
      ::truncate(large.c_str(), off_t(LargeFileBytes)) != 0) {
    std::fprintf(stderr, "cannot write the lists and the large file\n");
    return 1;
  }

  TAnsweringPlatform platform;
  const auto form = ShowExposedForm(platform);
  if (!form)
    return 1;
  std::vector<TGaps> importLong, importPath, generate, select, compare;
  std::vector<double> compareStops;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& [list, gaps] : {std::pair(&longList, &importLong), std::pair(&longPathList, &importPath)}) {
      form->ListModel()->RemoveAll();
      PumpFor(100);
      platform.OpenAnswer = QStringList{QFile::decodeName(list->c_str())};
      gaps->push_back(gapsDuring([&] { form->ImportMenuItem->trigger(); }));
      if (form->ListModel()->Count() != 1) {
        std::fprintf(stderr, "the long line was not imported\n");
        return 1;
      }
    }

    form->ListModel()->RemoveAll();
    platform.OpenAnswer = QStringList{QFile::decodeName(millionList.c_str())};
    form->ImportMenuItem->trigger();
    PumpFor(100);
    generate.push_back(gapsDuring([&] { form->CalculateMenuItem->trigger(); }));
    const QString summary = form->RunSummaryLabel->text();
    if (form->ListModel()->Count() != entries || !summary.contains(QStringLiteral("not-found"))) {
      std::fprintf(stderr, "Generate did not find every file gone: %s\n", qPrintable(summary.left(200)));
      return 1;
    }
    PumpFor(100);
    select.push_back(gapsDuring([&] { emit form->RunSummaryLabel->linkActivated(QStringLiteral("not-found")); }));
    if (form->ListView->selectionModel()->selectedRows().size() != entries) {
      std::fprintf(stderr, "the link did not select every entry\n");
      return 1;
    }
    PumpFor(100);

    // Compare with a digest of another length than the entry's: the file is hashed with SHA-256, then BLAKE3.
    form->ListModel()->RemoveAll();
    form->AddFileItem(QFile::decodeName(large.c_str()), QString(), THashAlgorithm::SHA1);
    PumpFor(100);
    form->VerifySHA1Edit->SetWholeText(QString(64, u'0'));
    compare.push_back(gapsDuring([&] { form->CompareButton->click(); }));
    if (platform.Shown.size() != 1 || !platform.Shown.first().contains(QStringLiteral("BLAKE3"))) {
      std::fprintf(stderr, "Compare said: %s\n", qPrintable(platform.Shown.join(QLatin1String("; "))));
      return 1;
    }
    platform.Shown.clear();
    // Esc a second into it: how long until the command has ended.
    std::int64_t pressed = 0;
    QTimer::singleShot(1000, form.get(), [&] {
      pressed = MonotonicNanoseconds();
      form->StopAction->trigger();
    });
    form->VerifySHA1Edit->SetWholeText(QString(64, u'0'));
    form->CompareButton->click();
    compareStops.push_back(pressed != 0 ? SecondsSince(pressed) : NotMeasured);
    PumpFor(100);
  }
  if (!platform.Shown.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(platform.Shown.join(QLatin1String("; "))));
    return 1;
  }

  const auto row = [&](const std::string& what, const std::vector<TGaps>& runs) {
    std::vector<double> longest, whole;
    for (const TGaps& run : runs) {
      longest.push_back(run.Longest);
      whole.push_back(run.Whole);
    }
    const double gap = median(longest);
    const double command = median(whole);
    return TSummaryRow{what + Shown(" %.3f s", gap), "whole command " + Shown("%.3f s", command),
                       Shown("%.2f", Ratio(gap, command)), "<= 0.5 s", AtMost(gap, GoalSeconds)};
  };
  const std::string count = QLocale(QLocale::English).toString(entries).toStdString();
  const std::vector<TSummaryRow> rows{
      row("Import of a checksum of " + std::to_string(megabytes) + " MB", importLong),
      row("Import of a path of " + std::to_string(megabytes) + " MB", importPath),
      row("Generate over " + count + " entries", generate),
      row("A click on \"" + count + " not found\"", select),
      row("Compare on a file of " + std::to_string(LargeFileBytes >> 30) + " GiB", compare),
      {"Esc during that Compare, until it has ended " + Shown("%.3f s", median(compareStops)), "", "", "<= 0.2 s",
       AtMost(median(compareStops), 0.2)}};
  PrintSummary("The longest the window does not answer, medians of " + std::to_string(rounds) + ", platform \"" +
                   QGuiApplication::platformName().toStdString() + "\"",
               rows);
  return 0;
}
