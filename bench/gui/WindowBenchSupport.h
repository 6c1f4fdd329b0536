// What the window benchmarks share: an unattended desktop, the shown main window and Generate timed in it.
#pragma once

#include "BenchSupport.h"
#include "main_window/SHA1Forms.h"
#include "platform/Platform.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// The desktop, except that nobody sits at it: every question is answered Yes and an open dialog gives OpenAnswer.
class TAnsweringPlatform : public TPlatform {
public:
  QStringList OpenAnswer;
  // The folder the folder chooser gives; empty cancels it.
  QString FolderAnswer;
  // Texts of the boxes and error reports that were not questions: a measured command shows none.
  QStringList Shown;

  TMsgResult MessageBox(QWidget*, TMsgKind kind, const QString& text, TMsgButtons) override;
  void ErrorReport(QWidget*, const QString& text) override;
  bool ExecuteOpenDialog(QWidget*, TFileDialogSettings& settings, QStringList& files) override;
  bool ExecuteSaveDialog(QWidget*, TFileDialogSettings&, QString&) override { return false; }
  bool ChooseFolder(QWidget*, const QString&, QString& folder) override
  {
    folder = FolderAnswer;
    return !FolderAnswer.isEmpty();
  }
  QString ClipboardText() override { return FDesktop->ClipboardText(); }
  void SetClipboardText(const QString& text) override { FDesktop->SetClipboardText(text); }
  void SetBusyCursor(bool busy) override { FDesktop->SetBusyCursor(busy); }
  void OpenUrl(const QString&) override {}
  QString Setting(const QString&) override { return QString(); }
  void SetSetting(const QString&, const QString&) override {}
  bool FileExists(const QString& path) override { return FDesktop->FileExists(path); }
  bool IsRegularFile(const QString& path) override { return FDesktop->IsRegularFile(path); }
  bool FolderExists(const QString& path) override { return FDesktop->FolderExists(path); }

private:
  std::unique_ptr<TPlatform> FDesktop = CreateQtPlatform();
};

// The console table, without colour codes when the output goes to a file.
class TWindowReporter : public TRateCollector {
public:
  TWindowReporter();
};

// Each case runs for seconds on its own; a few repetitions in random order give a median on a shared machine.
inline const std::vector<std::string> WindowBenchDefaults = {"--benchmark_repetitions=3",
                                                             "--benchmark_enable_random_interleaving=true",
                                                             "--benchmark_report_aggregates_only=true"};

// False, with how to run the program, when there is no display for the window to be shown on.
bool HasDisplay(const char* program);

bool Exposed(const TSHA1Form& form);

// Lets the event loop run for the given time, so that pending paints and timers are done.
void PumpFor(int milliseconds);

// The main window shown, mapped and painted, as the user has it before choosing a command.
std::unique_ptr<TSHA1Form> ShowForm(TPlatform& platform);
// The same, or null after saying so on standard error when the window was never exposed.
std::unique_ptr<TSHA1Form> ShowExposedForm(TPlatform& platform);

// Puts exactly Files in the list through Add Files, as the user would before choosing Generate.
void FillList(TSHA1Form& form, TAnsweringPlatform& platform, const QStringList& files);

// Empty when every row holds the expected checksum, else what is wrong.
QString CheckResults(const TSHA1Form& form, const QStringList& expected);

// Generate over what is in the list, timed from the trigger until the command returns.
double TimedGenerate(TSHA1Form& form);

// Texts in the local encoding, such as the paths and checksums of a TFileSet, as Qt takes them.
QStringList QtStrings(const std::vector<std::string>& texts);

// Generate in the shown window over Files, each run's checksums checked, with its time and rate.
void GenerateWindowShown(benchmark::State& state, TSHA1Form& form, TAnsweringPlatform& platform, const TFileSet& files);
