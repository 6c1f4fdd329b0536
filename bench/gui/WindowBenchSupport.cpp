#include "WindowBenchSupport.h"

#include "checksum_list/ChecksumListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <time.h>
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

void RunOnce(benchmark::internal::Benchmark* benchmark)
{
  benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

std::int64_t MonotonicNanoseconds()
{
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double SecondsSince(std::int64_t startNs)
{
  return static_cast<double>(MonotonicNanoseconds() - startNs) / 1e9;
}

namespace {

long statusKiB(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ':';
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0)
      return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

} // namespace

long PeakResidentKiB()
{
  return statusKiB("VmHWM");
}

long ResidentKiB()
{
  return statusKiB("VmRSS");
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

std::istringstream ChildFigures(const std::string& output, const std::string& tag)
{
  return std::istringstream(output.substr(std::min(output.find(tag), output.size())));
}
