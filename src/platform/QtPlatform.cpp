#include "platform/Platform.h"

#include "platform/DialogPaths.h"
#include "file_system/FileStatus.h"
#include "platform/FolderChooserDialog.h"
#include "text/EscapedUtf8.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

QString MessageCaption(TMsgKind kind)
{
  switch (kind) {
  case TMsgKind::Information:
    return QStringLiteral("Information");
  case TMsgKind::Error:
    return QStringLiteral("Error");
  case TMsgKind::Confirmation:
    return QStringLiteral("Confirm");
  }
  return QString();
}

QString ErrorReportText(const QString& message)
{
  if (!message.isEmpty() && message.back().unicode() > u'.')
    return message + u'.';
  return message;
}

namespace {

// The user's settings: velmora/velmora.ini in the configuration folder ($XDG_CONFIG_HOME, else ~/.config).
QSettings& settings()
{
  static QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmora"), QStringLiteral("velmora"));
  return store;
}

// A message box that a close or Escape without a Cancel button ends with no button pressed.
class TMessageBox : public QMessageBox {
public:
  using QMessageBox::QMessageBox;

protected:
  void keyPressEvent(QKeyEvent* event) override
  {
    if (event->key() == Qt::Key_Escape && escapeButton() == nullptr) {
      QDialog::reject();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override
  {
    if (escapeButton() == nullptr) {
      QDialog::closeEvent(event);
      return;
    }
    QMessageBox::closeEvent(event);
  }
};

// "SHA1 Files (*.sha1)|*.sha1" becomes a Qt filter whose pattern matches the extension in any case;
// each pair of description and pattern gives one.
QStringList qtNameFilters(const QString& filter)
{
  QStringList filters;
  const QStringList parts = filter.split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern;
    for (const QChar c : parts[i + 1]) {
      if (c.isLetter() && c.toLower() != c.toUpper())
        pattern += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
      else
        pattern += c;
    }
    filters.append(parts[i] + QStringLiteral(" (") + pattern + u')');
  }
  return filters;
}

// The extension a typed name gets with the filter at Index: the default one with the first filter,
// the pattern's own ("*.sha1sum") with the others.
QString defaultSuffix(const TFileDialogSettings& settings, int index)
{
  if (index <= 1 || settings.DefaultExt.isEmpty())
    return settings.DefaultExt;
  const QString pattern = settings.Filter.section(u'|', 2 * index - 1, 2 * index - 1);
  return pattern.startsWith(QStringLiteral("*.")) ? pattern.mid(2) : settings.DefaultExt;
}

void prepareFileDialog(QFileDialog& dialog, const TFileDialogSettings& settings)
{
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setSizeGripEnabled(true);
  const QStringList filters = qtNameFilters(settings.Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(settings.FilterIndex - 1, filters.first()));
  }
  // The dialog knows names only as they are shown.
  if (!settings.FileName.isEmpty())
    dialog.selectFile(ShownEscapedText(settings.FileName));
}

// The 1-based index of the filter the dialog ends with.
int chosenFilterIndex(const QFileDialog& dialog)
{
  // With the details hidden, the dialog names the filter by its description alone.
  const QString selected = dialog.selectedNameFilter();
  const QStringList filters = dialog.nameFilters();
  for (qsizetype i = 0; i < filters.size(); ++i) {
    if (!selected.isEmpty() && filters[i].startsWith(selected))
      return int(i) + 1;
  }
  return 1;
}

class TQtPlatform : public TPlatform {
public:
  TMsgResult MessageBox(QWidget* owner, TMsgKind kind, const QString& text, TMsgButtons buttons) override
  {
    TMessageBox box(owner);
    box.setWindowTitle(MessageCaption(kind));
    box.setIcon(kind == TMsgKind::Information ? QMessageBox::Information
                : kind == TMsgKind::Error     ? QMessageBox::Critical
                                              : QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setText(ShownEscapedText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    QPushButton* ok = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    if (buttons == TMsgButtons::Ok) {
      ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
      box.setDefaultButton(ok);
    } else {
      yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
      no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
      if (buttons == TMsgButtons::YesNoCancel)
        cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
      box.setDefaultButton(yes);
    }
    // Only a Cancel button may stand for Escape; otherwise Escape and the close box press nothing.
    box.setEscapeButton(cancel);
    box.exec();

    const QAbstractButton* clicked = box.clickedButton();
    if (clicked != nullptr && clicked == ok)
      return TMsgResult::Ok;
    if (clicked != nullptr && clicked == yes)
      return TMsgResult::Yes;
    if (clicked != nullptr && clicked == no)
      return TMsgResult::No;
    return TMsgResult::Cancel;
  }

  void ErrorReport(QWidget* owner, const QString& text) override
  {
    QMessageBox box(owner);
    box.setWindowTitle(QStringLiteral("Velmora"));
    box.setIcon(QMessageBox::Critical);
    box.setTextFormat(Qt::PlainText);
    box.setText(ShownEscapedText(ErrorReportText(text)));
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box.exec();
  }

  bool ExecuteOpenDialog(QWidget* owner, TFileDialogSettings& settings, QStringList& files) override
  {
    QFileDialog dialog(owner);
    prepareFileDialog(dialog, settings);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The default extension is not added to a name that already names a file; see OpenDialogFileName.
    // Several files can only be chosen among existing ones; a single name may be typed freely.
    dialog.setFileMode(settings.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return false;
    files.clear();
    for (const QString& file : dialog.selectedFiles())
      files.append(OpenDialogFileName(ExactDialogPath(file), settings.DefaultExt));
    settings.FileName = files.first();
    settings.FilterIndex = chosenFilterIndex(dialog);
    return true;
  }

  bool ExecuteSaveDialog(QWidget* owner, TFileDialogSettings& settings, QString& file) override
  {
    QFileDialog dialog(owner);
    prepareFileDialog(dialog, settings);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return false;
    const int index = chosenFilterIndex(dialog);
    const QString chosen = dialog.selectedFiles().first();
    // The name offered (a list's own, such as SHA256SUMS) is taken as it stands, and so is a typed one
    // the settings keep; any other name typed without an extension gets the chosen filter's, as Qt's
    // default suffix would add it.
    if (!settings.FileName.isEmpty() && chosen == ShownEscapedText(settings.FileName)) {
      file = settings.FileName;
    } else {
      file = ExactDialogPath(chosen);
      const QString suffix = defaultSuffix(settings, index);
      if (!suffix.isEmpty() && !file.sliced(file.lastIndexOf(u'/') + 1).contains(u'.') && !::FolderExists(file) &&
          !(settings.KeepsTypedName && settings.KeepsTypedName(file)))
        file += u'.' + suffix;
    }
    settings.FileName = file;
    settings.FilterIndex = index;
    return true;
  }

  bool ChooseFolder(QWidget* owner, const QString& prompt, QString& folder) override
  {
    return TFolderChooserDialog::Choose(owner, prompt, folder);
  }

  bool ChooseItem(QWidget* owner, const QString& prompt, const QStringList& items, int& index) override
  {
    QStringList shown;
    for (const QString& item : items)
      shown.append(ShownEscapedText(item));
    QInputDialog dialog(owner);
    dialog.setWindowTitle(MessageCaption(TMsgKind::Confirmation));
    dialog.setLabelText(ShownEscapedText(prompt));
    dialog.setComboBoxItems(shown);
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(shown.value(index));
    if (dialog.exec() != QDialog::Accepted)
      return false;
    // By position: two names that differ only in bytes that are not UTF-8 are shown alike.
    const auto* choices = dialog.findChild<const QComboBox*>();
    const int chosen = choices != nullptr ? choices->currentIndex() : int(shown.indexOf(dialog.textValue()));
    if (chosen < 0 || chosen >= items.size())
      return false;
    index = chosen;
    return true;
  }

  QString ClipboardText() override { return QGuiApplication::clipboard()->text(); }
  void SetClipboardText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }

  void SetBusyCursor(bool busy) override
  {
    // A switch, not a stack: a nested command that ends restores the default cursor.
    if (busy) {
      if (QGuiApplication::overrideCursor() == nullptr)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      else
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    } else {
      while (QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::restoreOverrideCursor();
    }
  }

  void OpenUrl(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }

  QString Setting(const QString& key) override { return settings().value(key).toString(); }
  void SetSetting(const QString& key, const QString& value) override { settings().setValue(key, value); }

  bool FileExists(const QString& path) override { return ::FileExists(path); }
  bool IsRegularFile(const QString& path) override { return ::IsRegularFile(path); }
  bool FolderExists(const QString& path) override { return ::FolderExists(path); }
};

} // namespace

std::unique_ptr<TPlatform> CreateQtPlatform()
{
  return std::make_unique<TQtPlatform>();
}

QString SettingsFileName()
{
  return settings().fileName();
}
