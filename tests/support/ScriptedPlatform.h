// A platform that answers boxes and dialogs from queues and records what the user was shown.
#pragma once

#include "file_system/FileStatus.h"
#include "platform/Platform.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

// An error thrown from inside a command, as a failing system call would; it reaches the standard error box.
class EVelmoraError : public std::runtime_error {
public:
  explicit EVelmoraError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct TShownBox {
  TMsgKind Kind;
  QString Text;
  TMsgButtons Buttons;
};

class TScriptedPlatform : public TPlatform {
public:
  // Answers, taken in order. A box without a queued answer is closed (Cancel); a dialog is cancelled.
  std::deque<TMsgResult> BoxAnswers;
  std::deque<std::optional<QStringList>> OpenAnswers;
  std::deque<std::optional<QString>> SaveAnswers;
  // The filter the save dialogs end with, 1 for the first; none keeps the one each offered.
  std::optional<int> SaveFilterIndex;
  std::deque<std::optional<QString>> FolderAnswers;
  // The index each choice among items takes; none cancels it.
  std::deque<std::optional<int>> ChoiceAnswers;
  // Makes the file tests fail with an error for this path.
  QString FailingPath;

  // What happened.
  std::vector<TShownBox> Boxes;
  QStringList ErrorReports;
  QStringList OpenedUrls;
  QMap<QString, QString> Settings;
  std::vector<TFileDialogSettings> OpenDialogsShown;
  std::vector<TFileDialogSettings> SaveDialogsShown;
  QStringList FolderChooserStarts;
  // The items of each choice shown, in order.
  std::vector<QStringList> ChoicesShown;
  QString Clipboard;
  bool Busy = false;
  std::vector<bool> CursorHistory;

  TMsgResult MessageBox(QWidget*, TMsgKind kind, const QString& text, TMsgButtons buttons) override
  {
    Boxes.push_back({kind, text, buttons});
    if (BoxAnswers.empty())
      return TMsgResult::Cancel;
    const TMsgResult answer = BoxAnswers.front();
    BoxAnswers.pop_front();
    return answer;
  }

  void ErrorReport(QWidget*, const QString& text) override { ErrorReports.append(ErrorReportText(text)); }

  bool ExecuteOpenDialog(QWidget*, TFileDialogSettings& settings, QStringList& files) override
  {
    OpenDialogsShown.push_back(settings);
    const auto answer = take(OpenAnswers);
    if (!answer || answer->isEmpty())
      return false;
    files = *answer;
    settings.FileName = files.first();
    return true;
  }

  bool ExecuteSaveDialog(QWidget*, TFileDialogSettings& settings, QString& file) override
  {
    SaveDialogsShown.push_back(settings);
    const auto answer = take(SaveAnswers);
    if (!answer)
      return false;
    file = *answer;
    settings.FileName = file;
    settings.FilterIndex = SaveFilterIndex.value_or(settings.FilterIndex);
    return true;
  }

  bool ChooseFolder(QWidget*, const QString&, QString& folder) override
  {
    if (!::FolderExists(folder))
      folder.clear();
    FolderChooserStarts.append(folder);
    const auto answer = take(FolderAnswers);
    if (!answer)
      return false;
    folder = *answer;
    return true;
  }

  bool ChooseItem(QWidget*, const QString&, const QStringList& items, int& index) override
  {
    ChoicesShown.push_back(items);
    const auto answer = take(ChoiceAnswers);
    if (!answer || *answer < 0 || *answer >= items.size())
      return false;
    index = *answer;
    return true;
  }

  QString ClipboardText() override { return Clipboard; }
  void SetClipboardText(const QString& text) override { Clipboard = text; }

  void SetBusyCursor(bool busy) override
  {
    Busy = busy;
    CursorHistory.push_back(busy);
  }

  void OpenUrl(const QString& url) override { OpenedUrls.append(url); }

  QString Setting(const QString& key) override { return Settings.value(key); }
  void SetSetting(const QString& key, const QString& value) override { Settings[key] = value; }

  bool FileExists(const QString& path) override
  {
    failIfAsked(path);
    return ::FileExists(path);
  }
  bool IsRegularFile(const QString& path) override
  {
    failIfAsked(path);
    return ::IsRegularFile(path);
  }
  bool FolderExists(const QString& path) override
  {
    failIfAsked(path);
    return ::FolderExists(path);
  }

  QStringList BoxTexts() const
  {
    QStringList texts;
    for (const auto& box : Boxes)
      texts.append(box.Text);
    return texts;
  }

private:
  template <typename T>
  static std::optional<T> take(std::deque<std::optional<T>>& queue)
  {
    std::optional<T> answer;
    if (!queue.empty()) {
      answer.swap(queue.front());
      queue.pop_front();
    }
    return answer;
  }

  void failIfAsked(const QString& path) const
  {
    if (!FailingPath.isEmpty() && path == FailingPath)
      throw EVelmoraError(QStringLiteral("Access denied"));
  }
};
