// A checksum text of 50 MB (an imported list may hold any text behind a path's last comma) in the
// shown window: selecting its entry, Copy, Paste and Compare, each timed until the window has
// handled what it set off, painting included. Paste takes the same text as another program would
// have copied it, in memory of its own, so Compare goes through every character. Beside them: the
// same actions on an entry with a 40-digit checksum, and one copy of the text in memory; and the
// memory the actions add at their peak.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/gui/velmora_bench_long_text [megabytes]
#include "BenchSupport.h"
#include "WindowBenchSupport.h"
#include "main_window/ChecksumListView.h"
#include "main_window/SHA1Forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

// The longest a user may wait for the window after any action on an entry.
constexpr double GoalSeconds = 0.1;
// The most memory the actions may add, in multiples of the text's size.
constexpr double GoalMemoryRatio = 4;
constexpr int Rounds = 3;
const QString Equal = QStringLiteral("Yes, two SHA1 checksums are equal.");

struct TActionTimes {
  double Select = NotMeasured;
  double Copy = NotMeasured;
  double Paste = NotMeasured;
  double Compare = NotMeasured;
};

// Seconds from the action until the window has handled the events it posted, its paints among them.
double timed(const std::function<void()>& action)
{
  const std::int64_t start = MonotonicNanoseconds();
  action();
  QCoreApplication::processEvents();
  return SecondsSince(start);
}

double median(std::vector<double> values)
{
  if (values.empty() || std::any_of(values.begin(), values.end(), [](double value) { return std::isnan(value); }))
    return NotMeasured;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The actions on the entry at Row, each the median of Rounds; another entry is selected before each
// round, and Pasted is on the clipboard before each Paste.
TActionTimes measureActions(TSHA1Form& form, TAnsweringPlatform& platform, int row, int otherRow, const QString& pasted,
                            QString& failure)
{
  std::vector<double> select, copy, paste, compare;
  for (int round = 0; round < Rounds; ++round) {
    form.ListView->SelectExactly({otherRow});
    PumpFor(100);
    platform.Shown.clear();
    select.push_back(timed([&] { form.ListView->SelectExactly({row}); }));
    copy.push_back(timed([&] { form.CopyButton->click(); }));
    if (platform.ClipboardText() != form.ListModel()->Entry(row)->SubItem(CurrentSubItem))
      failure = QStringLiteral("Copy put another text on the clipboard");
    platform.SetClipboardText(pasted);
    paste.push_back(timed([&] { form.PasteButton->click(); }));
    compare.push_back(timed([&] { form.CompareButton->click(); }));
    if (platform.Shown != QStringList{Equal})
      failure = QStringLiteral("Compare after Copy and Paste said: ") + platform.Shown.join(QLatin1String("; "));
  }
  return {median(select), median(copy), median(paste), median(compare)};
}

// Text of Size characters that no checksum has: hexadecimal digits, blanks and punctuation.
QByteArray longText(qsizetype size)
{
  static const char Pattern[] = "0123456789ABCDEF 0123456789abcdef-0123456789ABCDEF.";
  QByteArray text(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i)
    text[i] = Pattern[i % (sizeof Pattern - 1)];
  return text;
}

} // namespace

int main(int argc, char** argv)
{
  // As the program itself starts.
  ::mallopt(M_ARENA_MAX, 1);
  if (!HasDisplay(argv[0]))
    return 2;
  const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  const QByteArray text = longText(qsizetype(megabytes) * 1000 * 1000);
  const QByteArray list = "/data/short.bin,A9993E364706816ABA3E25717850C26C9CD0D89D\r\n/data/long.bin," + text +
                          "\r\n/data/other.bin,84983E441C3BD26EBAAE4AA1F95129E5E54670F1\r\n";
  TBenchFolder work;
  std::string failure;
  const std::string file = work.Create(QDir::tempPath().toStdString(), 0, failure)
                               ? work.WriteFile("long.sha1", std::string_view(list.constData(), list.size()))
                               : std::string();
  if (file.empty()) {
    std::fprintf(stderr, "cannot write the list: %s\n", failure.c_str());
    return 1;
  }

  TAnsweringPlatform platform;
  const auto form = ShowExposedForm(platform);
  if (!form)
    return 1;
  platform.OpenAnswer = QStringList{QFile::decodeName(file.c_str())};
  const double import = timed([&] { form->ImportMenuItem->trigger(); });
  if (form->ListModel()->Count() != 3 || form->ListModel()->Entry(1)->SubItem(CurrentSubItem).size() != text.size()) {
    std::fprintf(stderr, "the list was not imported whole\n");
    return 1;
  }
  PumpFor(200);

  // One copy of the text in memory, as a command that takes it whole at least makes.
  const QString whole = form->ListModel()->Entry(1)->SubItem(CurrentSubItem);
  std::vector<double> copies;
  for (int round = 0; round < Rounds; ++round)
    copies.push_back(timed([&] { QString(whole.constData(), whole.size()).squeeze(); }));
  const double inMemory = median(copies);
  const QString digitsCopied(form->ListModel()->Entry(0)->SubItem(CurrentSubItem));
  const QString textCopied(whole.constData(), whole.size());

  QString actionFailure;
  const TActionTimes digits = measureActions(*form, platform, 0, 2, digitsCopied, actionFailure);
  PumpFor(200);
  const long residentBefore = ResidentKiB();
  ResetPeakResident();
  const TActionTimes longer = measureActions(*form, platform, 1, 2, textCopied, actionFailure);
  const double addedMiB = (PeakResidentKiB() - residentBefore) / 1024.0;
  if (!actionFailure.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(actionFailure));
    return 1;
  }

  const double textMiB = text.size() / 1048576.0;
  const auto row = [&](const char* action, double seconds, double reference) {
    return TSummaryRow{std::string(action) + Shown(" %.3f s", seconds),
                       "40 digits " + Shown("%.4f s", reference) + ", copy in memory " + Shown("%.3f s", inMemory),
                       Shown("%.1f", Ratio(seconds, inMemory)), "<= 0.1 s", AtMost(seconds, GoalSeconds)};
  };
  const std::vector<TSummaryRow> rows{
      row("Select the entry", longer.Select, digits.Select),
      row("Copy", longer.Copy, digits.Copy),
      row("Paste", longer.Paste, digits.Paste),
      row("Compare", longer.Compare, digits.Compare),
      {"Peak memory the four add " + Shown("%.0f MiB", addedMiB), "the text " + Shown("%.0f MiB", textMiB),
       Shown("%.1f", Ratio(addedMiB, textMiB)), "<= 4 x the text", AtMost(Ratio(addedMiB, textMiB), GoalMemoryRatio)},
      {"Import of the list " + Shown("%.2f s", import), "", "", "", ""}};
  PrintSummary("A checksum text of " + std::to_string(megabytes) + " MB, medians of " + std::to_string(Rounds) +
                   ", window shown on platform \"" + QGuiApplication::platformName().toStdString() + "\"",
               rows);
  return 0;
}
