#include "WindowBenchSupport.h"

#include "checksum_list/ChecksumListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

TMsgResult TAnsweringPlatform::MessageBox(QWidget*, TMsgKind kind, const QString& text, TMsgButtons)
{
  if (kind == TMsgKind::Confirmation)
    return TMsgResult::Yes;
  Shown.append(text);
  return TMsgResult::Ok;
}

void TAnsweringPlatform::ErrorReport(QWidget*, const QString& text)
{
  Shown.append(text);
}

bool TAnsweringPlatform::ExecuteOpenDialog(QWidget*, TFileDialogSettings& settings, QStringList& files)
{
  if (OpenAnswer.isEmpty())
    return false;
  files = OpenAnswer;
  settings.FileName = OpenAnswer.first();
  return true;
}

TWindowReporter::TWindowReporter()
{
  output_options_ = ::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular;
}

bool HasDisplay(const char* program)
{
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fprintf(stderr, "No X display: run it as xvfb-run -a -s \"-screen 0 1280x1024x24\" %s\n", program);
    return false;
  }
  return true;
}

bool Exposed(const TSHA1Form& form)
{
  return form.windowHandle() != nullptr && form.windowHandle()->isExposed();
}

void PumpFor(int milliseconds)
{
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::unique_ptr<TSHA1Form> ShowForm(TPlatform& platform)
{
  auto form = std::make_unique<TSHA1Form>(platform);
  form->show();
  QElapsedTimer waited;
  waited.start();
  while (!Exposed(*form) && waited.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The first paints are done before anything is measured.
  PumpFor(300);
  return form;
}

std::unique_ptr<TSHA1Form> ShowExposedForm(TPlatform& platform)
{
  auto form = ShowForm(platform);
  if (Exposed(*form))
    return form;
  std::fprintf(stderr, "The window was never exposed\n");
  return nullptr;
}

void FillList(TSHA1Form& form, TAnsweringPlatform& platform, const QStringList& files)
{
  form.ListModel()->RemoveAll();
  platform.OpenAnswer = files;
  form.AddFilesMenuItem->trigger();
  platform.OpenAnswer.clear();
  platform.Shown.clear();
}

QString CheckResults(const TSHA1Form& form, const QStringList& expected)
{
  const TChecksumListModel& model = *form.ListModel();
  if (model.Count() != expected.size())
    return QStringLiteral("the list holds %1 entries instead of %2").arg(model.Count()).arg(expected.size());
  for (int row = 0; row < model.Count(); ++row) {
    if (model.Entry(row)->SubItem(CurrentSubItem) != expected[row])
      return QStringLiteral("row %1 has %2 instead of %3")
          .arg(row)
          .arg(model.Entry(row)->SubItem(CurrentSubItem), expected[row]);
  }
  return QString();
}

double TimedGenerate(TSHA1Form& form)
{
  const std::int64_t start = MonotonicNanoseconds();
  form.CalculateMenuItem->trigger();
  return SecondsSince(start);
}

QStringList QtStrings(const std::vector<std::string>& texts)
{
  QStringList strings;
  for (const std::string& text : texts)
    strings.append(QFile::decodeName(text.c_str()));
  return strings;
}

void GenerateWindowShown(benchmark::State& state, TSHA1Form& form, TAnsweringPlatform& platform, const TFileSet& files)
{
  const QStringList paths = QtStrings(files.Paths);
  const QStringList checksums = QtStrings(files.Checksums);
  double seconds = 0;
  QString failure;
  for (auto _ : state) {
    FillList(form, platform, paths);
    if (!ReadFilesWhole(files.Paths)) {
      state.SkipWithError("cannot read the files to warm the page cache");
      return;
    }
    seconds = TimedGenerate(form);
    state.SetIterationTime(seconds);
    failure = platform.Shown.isEmpty() ? CheckResults(form, checksums) : platform.Shown.join(QLatin1String("; "));
  }
  if (!failure.isEmpty()) {
    state.SkipWithError(failure.toStdString().c_str());
    return;
  }
  state.counters["seconds"] = seconds;
  state.counters["bytes_per_second"] = static_cast<double>(files.Bytes) / seconds;
}
