// The desktop as the program sees it: boxes, dialogs, clipboard, cursor, shell and file tests.
// The program uses the Qt implementation; tests use a scripted one.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

enum class TMsgKind { Information, Error, Confirmation };
enum class TMsgButtons { Ok, YesNo, YesNoCancel };
enum class TMsgResult { Ok, Yes, No, Cancel };

// The settings of one file dialog component, and the file it offers at its next use.
struct TFileDialogSettings {
  QString Filter;     // "description|pattern", repeated for each filter; empty for none
  QString DefaultExt; // added with a dot to a typed name without an extension (by the first filter)
  QString FileName;   // the file chosen at the previous use
  bool MultiSelect = false;
  int FilterIndex = 1; // the filter offered first, and the one in use when the dialog closed
  // A typed name without an extension that is taken as it stands, given no extension (SHA256SUMS).
  std::function<bool(const QString& name)> KeepsTypedName;
};

class TPlatform {
public:
  virtual ~TPlatform() = default;

  // A modal box with the caption of its kind and the fixed button captions; closing it gives Cancel.
  virtual TMsgResult MessageBox(QWidget* owner, TMsgKind kind, const QString& text, TMsgButtons buttons) = 0;
  // The standard report of an error that no command handled: the application title as caption, OK.
  virtual void ErrorReport(QWidget* owner, const QString& text) = 0;

  // Modal file dialogs; false when the user cancels. On success Settings.FileName holds the choice.
  virtual bool ExecuteOpenDialog(QWidget* owner, TFileDialogSettings& settings, QStringList& files) = 0;
  virtual bool ExecuteSaveDialog(QWidget* owner, TFileDialogSettings& settings, QString& file) = 0;
  // The folder chooser: Folder is its start folder in and the chosen folder out.
  virtual bool ChooseFolder(QWidget* owner, const QString& prompt, QString& folder) = 0;
  // A modal choice of one of the items (owner, prompt, items, index): the index offered first in, the
  // one chosen out; false when the user cancels. A desktop that cannot ask cancels.
  virtual bool ChooseItem(QWidget*, const QString&, const QStringList&, int&) { return false; }

  virtual QString ClipboardText() = 0;
  virtual void SetClipboardText(const QString& text) = 0;

  // The application-wide cursor: busy (hourglass) or the default one.
  virtual void SetBusyCursor(bool busy) = 0;
  // The shell's "open" of a web address; the result is not looked at.
  virtual void OpenUrl(const QString& url) = 0;

  // A choice of the user's kept between runs of the program; empty when never made.
  virtual QString Setting(const QString& key) = 0;
  virtual void SetSetting(const QString& key, const QString& value) = 0;

  // The file tests are also called from the workers of a Generate run, at the same time as others.
  virtual bool FileExists(const QString& path) = 0;
  virtual bool IsRegularFile(const QString& path) = 0;
  virtual bool FolderExists(const QString& path) = 0;
};

std::unique_ptr<TPlatform> CreateQtPlatform();
// The file in which the Qt platform keeps the user's settings.
QString SettingsFileName();

// The caption of the box of each kind.
QString MessageCaption(TMsgKind kind);
// The standard error report's text: a full stop is added behind a last character above '.'.
QString ErrorReportText(const QString& message);
