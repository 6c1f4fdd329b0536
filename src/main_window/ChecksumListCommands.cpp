// The commands of the checksum list: adding files and folders, drops, removing, clearing and Generate.
#include "main_window/ChecksumListView.h"
#include "checksum_list/FolderScan.h"
#include "checksum_list/GenerateRun.h"
#include "main_window/SHA1Forms.h"
#include "file_system/FileStatus.h"
#include "file_system/PathText.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>

void TSHA1Form::FormCreate(QObject*)
{
  FLastFolder.clear();
  const std::optional<THashAlgorithm> remembered =
      AlgorithmFromCksumName(FPlatform.Setting(QStringLiteral("algorithm")).toStdString());
  setAlgorithm(remembered.value_or(THashAlgorithm::SHA1));
}

TEntryRef TSHA1Form::AddFileItem(const QString& path, const QString& checksum)
{
  return AddFileItem(path, checksum, FAlgorithm);
}

TEntryRef TSHA1Form::AddFileItem(const QString& path, const QString& checksum, THashAlgorithm algorithm)
{
  const int count = FListModel->Count();
  const int row = ListView->AddOrSelectEntry(path, checksum, algorithm);
  // Taken before the pump, in which a nested command may remove it.
  TEntryRef added = FListModel->Count() > count ? FListModel->Entry(row) : TEntryRef();
  processMessages();
  return added;
}

void TSHA1Form::setAlgorithm(THashAlgorithm algorithm)
{
  FAlgorithm = algorithm;
  for (QAction* action : std::as_const(AlgorithmMenuItems))
    action->setChecked(action->data().toInt() == static_cast<int>(algorithm));
  FListModel->SetEmptyListAlgorithm(algorithm);
  if (!FPanelEntry)
    showPanelAlgorithm(algorithm);
}

void TSHA1Form::AlgorithmMenuItemClick(QObject* Sender)
{
  const auto* action = qobject_cast<const QAction*>(Sender);
  if (action == nullptr)
    return;
  const auto algorithm = static_cast<THashAlgorithm>(action->data().toInt());
  setAlgorithm(algorithm);
  FPlatform.SetSetting(QStringLiteral("algorithm"), QString::fromLatin1(AlgorithmInfo(algorithm).CksumName));
  bool others = false;
  for (int row = 0; row < FListModel->Count() && !others; ++row)
    others = FListModel->Entry(row)->Algorithm() != algorithm;
  if (!others)
    return;
  const QString name = QString::fromLatin1(AlgorithmInfo(algorithm).DisplayName);
  // A run that went on would only give checksums the change then empties; the user is told it ends.
  const bool running = FActiveRun != nullptr;
  if (FPlatform.MessageBox(this, TMsgKind::Confirmation,
                           QStringLiteral("Should the files in the list take %1 too? Their checksums are emptied: a "
                                          "checksum of another algorithm cannot be compared with a %1 one.")
                                   .arg(name) +
                               (running ? QStringLiteral(" Yes also stops the Generate run.") : QString()),
                           TMsgButtons::YesNo) != TMsgResult::Yes)
    return;
  // The run this pump belongs to stops when the pump returns, as Esc would stop it.
  if (running)
    FStopRun = true;
  // Entries a nested command removes meanwhile are gone from the list: the loop asks the list each time.
  for (int row = 0; row < FListModel->Count(); ++row)
    FListModel->SetAlgorithm(row, algorithm);
  // The counts told of checksums that are gone now.
  hideRunSummary();
  ListViewSelectItem(Sender, ListView->FirstSelectedEntry(), true);
}

void TSHA1Form::AddFilesMenuItemClick(QObject*)
{
  QStringList files;
  if (!FPlatform.ExecuteOpenDialog(this, OpenDialog, files))
    return;
  const auto stopped = stopCheck();
  for (const QString& file : std::as_const(files)) {
    if (FLastFolder.isEmpty())
      FLastFolder = FolderPart(file);
    AddFileItem(file, QString());
    if (stopped())
      return;
  }
}

void TSHA1Form::AddFolderMenuItemClick(QObject*)
{
  if (!FPlatform.ChooseFolder(this, QStringLiteral("Select folder (include all files in sub-folders)"), FLastFolder))
    return;
  runWorking([this] { AddFolderFiles(FLastFolder); });
}

void TSHA1Form::AddFolderFiles(QString Folder)
{
  // The files found since the last pump, as their paths' bytes one after another: a million files
  // make no entry, selection and pump each. The pump is by time, as Generate's.
  QByteArray found;
  std::vector<qsizetype> ends;
  QElapsedTimer sincePump;
  sincePump.start();
  const auto addFound = [&] {
    std::vector<QByteArrayView> captions;
    captions.reserve(ends.size());
    qsizetype start = 0;
    for (const qsizetype end : ends) {
      captions.emplace_back(found.constData() + start, end - start);
      start = end;
    }
    int row = -1;
    {
      // What failed to be added is not tried again with the next files.
      const auto emptied = qScopeGuard([&] {
        found.truncate(0);
        ends.clear();
      });
      row = FListModel->AppendNewCaptionBytes(captions, FAlgorithm);
    }
    // As if each had been added in turn: the last is the one selected and shown.
    if (row >= 0) {
      ListView->SelectOnly(row);
      ListView->RequestRowVisible(row);
    }
    processMessages();
    sincePump.start();
  };
  // Each scan keeps its own trail of the folders it is inside, so a nested scan starts afresh.
  TFolderScan scan(
      [&](const TFolderScan::TFoundFile& file) {
        found.append(file.Bytes());
        ends.push_back(found.size());
        // The clock is read every few files only: a file costs less than reading it.
        constexpr std::size_t FilesPerLook = 16;
        if ((ShortestPumpInterval.count() == 0 || ends.size() % FilesPerLook == 0) &&
            sincePump.nsecsElapsed() >= ShortestPumpInterval.count())
          addFound();
      },
      stopCheck());
  // A sub-folder gone since its folder was listed: the files found before it are in first.
  scan.OnGoneFolder([&](const QString& gone) {
    if (!ends.empty())
      addFound();
    showFolderGone(gone);
  });
  const bool exists = scan.Run(Folder);
  if (!ends.empty())
    addFound();
  if (!exists) {
    showFolderGone(Folder);
    return;
  }
  // Files left out silently would make the list look complete: the user is told once, after the scan,
  // of what could not be read and of links that lead nowhere, each with the system's reason.
  QList<TUnreadEntry> leftOut = scan.Unreadable();
  for (const TUnreadEntry& skipped : scan.Skipped()) {
    if (skipped.DanglingLink)
      leftOut.append(skipped);
  }
  if (leftOut.isEmpty())
    return;
  const TUnreadEntry& first = leftOut.first();
  const auto folders =
      std::count_if(leftOut.begin(), leftOut.end(), [](const TUnreadEntry& entry) { return entry.Folder; });
  QString text;
  if (leftOut.size() == 1 && first.Folder)
    text = QStringLiteral("The folder \"%1\" could not be read (%2); the files in it are not in the list.")
               .arg(first.Path, first.Reason);
  else if (leftOut.size() == 1 && first.DanglingLink)
    text = QStringLiteral("The link \"%1\" leads nowhere (%2); it is not in the list.").arg(first.Path, first.Reason);
  else if (leftOut.size() == 1)
    text = QStringLiteral("\"%1\" could not be read (%2); it is not in the list.").arg(first.Path, first.Reason);
  else if (folders == leftOut.size())
    text = QStringLiteral("%1 folders could not be read; the files in them are not in the list. The first of them: "
                          "\"%2\" (%3).")
               .arg(leftOut.size())
               .arg(first.Path, first.Reason);
  else if (folders == 0)
    text = QStringLiteral("%1 entries could not be read; they are not in the list. The first of them: \"%2\" (%3).")
               .arg(leftOut.size())
               .arg(first.Path, first.Reason);
  else
    text = QStringLiteral("%1 entries could not be read; they are not in the list, nor are the files in the folders "
                          "among them. The first of them: \"%2\" (%3).")
               .arg(leftOut.size())
               .arg(first.Path, first.Reason);
  FPlatform.MessageBox(this, TMsgKind::Information, text, TMsgButtons::Ok);
}

void TSHA1Form::showFolderGone(const QString& folder)
{
  FPlatform.MessageBox(this, TMsgKind::Information,
                       QStringLiteral("The folder \"") + folder + QStringLiteral("\" do not exists."), TMsgButtons::Ok);
}

void TSHA1Form::ListViewDragDrop(QObject*, const QStringList& Paths)
{
  const auto stopped = stopCheck();
  for (const QString& path : Paths) {
    if (FPlatform.FolderExists(path))
      runWorking([this, &path] { AddFolderFiles(path); });
    else
      AddFileItem(path, QString());
    if (stopped())
      return;
  }
}

void TSHA1Form::ListViewCustomDrawSubItem(QObject*, const TChecksumEntry& Item, int SubItem,
                                          const QStyleOptionViewItem&, QColor& FontColor)
{
  if (Item.IsMarkedChanged() && SubItem == CurrentSubItem + 1)
    FontColor = QColor(255, 0, 0);
}

void TSHA1Form::RemoveFilesMenuItemClick(QObject* Sender)
{
  if (FListModel->Count() == 0)
    return;
  if (ListView->FirstSelectedRow() < 0) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("Please select at least one file to delete."),
                         TMsgButtons::Ok);
    return;
  }
  ListView->RemoveSelectedEntries();
  ListViewSelectItem(Sender, ListView->FirstSelectedEntry(), true);
}

void TSHA1Form::ClearAllMenuItemClick(QObject* Sender)
{
  if (FListModel->Count() == 0)
    return;
  if (FPlatform.MessageBox(this, TMsgKind::Confirmation, QStringLiteral("Do you clear all items?"),
                           TMsgButtons::YesNo) != TMsgResult::Yes)
    return;
  FListModel->RemoveAll();
  ListViewSelectItem(Sender, ListView->FirstSelectedEntry(), true);
}

void TSHA1Form::SetWorkingState(bool Finished)
{
  processMessages();
  processMessages();
  FPlatform.SetBusyCursor(!Finished);
  processMessages();
  resumePainting();
  repaint();
  processMessages();
}

void TSHA1Form::CalculateMenuItemClick(QObject* Sender)
{
  if (const std::optional<std::vector<TEntryRef>> results = generate(Sender))
    showRunSummary(*results);
}

std::optional<std::vector<TEntryRef>> TSHA1Form::generate(QObject* Sender, std::vector<TEntryRef> only)
{
  const bool all = only.empty();
  // A second run inside the first would take the first run's passing texts for the references.
  if (FActiveRun != nullptr)
    return std::nullopt;
  if (FListModel->Count() == 0) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("Please add at least one file."), TMsgButtons::Ok);
    return std::nullopt;
  }
  TGenerateRunHost host;
  // Nobody acts within a millisecond: a pump so soon after the last one would find nothing to do
  // that cannot wait for the next, at most a millisecond later and still between two entries.
  host.ProcessMessages = [this, lastPump = QElapsedTimer()]() mutable {
    if (lastPump.isValid() && lastPump.nsecsElapsed() < ShortestPumpInterval.count())
      return;
    processMessages();
    lastPump.start();
  };
  host.WaitForEvents = [this] { waitForEvents(); };
  // Any posted call ends the window's wait; posting is safe from any thread.
  host.WakeUp = [this] {
    QMetaObject::invokeMethod(
        this, [] {}, Qt::QueuedConnection);
  };
  FStopRun = false;
  const auto stopped = [this, all = stopCheck()] { return all() || FStopRun; };
  host.Stopped = stopped;
  host.FileChecksum = FFileChecksum;
  host.ReadAhead = FReadFilesAhead;
  host.FileExists = [this](const QString& path) { return FPlatform.FileExists(path); };
  host.ShowRow = [this](int row) {
    ListView->SelectOnly(row);
    ListView->RequestRowVisible(row);
  };
  host.ShowInPanel = [this, Sender](TChecksumEntry* entry) { ListViewSelectItem(Sender, entry, true); };
  TGenerateRun run(*FListModel, std::move(host));
  hideRunSummary();
  if (all)
    run.MoveChecksumsToReferences();
  FActiveRun = &run;
  followProgress(
      [&run] { return run.Progress(); },
      [](const TGenerateProgress& progress) {
        const QLocale locale = QLocale::system();
        return QStringLiteral("Entry %1 of %2").arg(locale.toString(progress.Entry), locale.toString(progress.Count));
      });
  const auto runEnd = qScopeGuard([this] {
    FActiveRun = nullptr;
    endProgress();
  });
  runWorking([&run, all, &only] { all ? run.ComputeAll() : run.Compute(std::move(only)); });
  // A run that was stopped restored what the entries showed, the panel's one too; it found nothing to tell.
  if (stopped()) {
    refreshPanelChecksum();
    return std::nullopt;
  }
  return run.Results();
}
