// Verify Folder: a folder checked against the checksum list at its top, the files the list does not
// name added as new, and gone files found again under another name shown there as moved.
#include "checksum_list/Audit.h"
#include "checksum_list/FolderScan.h"
#include "checksum_list/Verdict.h"
#include "file_system/FolderEnumerator.h"
#include "file_system/PathText.h"
#include "list_files/ListFileCodec.h"
#include "main_window/ChecksumListView.h"
#include "main_window/SHA1Forms.h"
#include "text/EscapedUtf8.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>

namespace {

// The scan lets the window answer this often: a tree of a million files takes seconds.
constexpr qint64 ScanPumpMilliseconds = 40;

// The files at the folder's top named as lists, in the byte order of their names.
QStringList topListNames(const QString& folder)
{
  std::vector<std::pair<QByteArray, QString>> found;
  TFolderEnumerator listing;
  if (listing.Open(folder)) {
    QString name;
    TEntryKind kind = TEntryKind::Missing;
    while (listing.Next(name, kind)) {
      if (kind == TEntryKind::Regular && IsChecksumListName(name))
        found.emplace_back(EncodeEscapedUtf8(name), name);
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList names;
  for (auto& [bytes, name] : found)
    names.append(std::move(name));
  return names;
}

// The box after a scan that could not look into everything: files there were not verified.
QString unreadText(const QList<TUnreadEntry>& unreadable)
{
  const TUnreadEntry& first = unreadable.first();
  if (unreadable.size() == 1)
    return first.Folder
               ? QStringLiteral("The folder \"%1\" could not be read (%2); the files in it were not verified.")
                     .arg(first.Path, first.Reason)
               : QStringLiteral("\"%1\" could not be read (%2); it was not verified.").arg(first.Path, first.Reason);
  return QStringLiteral("%1 entries could not be read; they and the files in the folders among them were not "
                        "verified. The first of them: \"%2\" (%3).")
      .arg(unreadable.size())
      .arg(first.Path, first.Reason);
}

} // namespace

void TSHA1Form::VerifyFolderMenuItemClick(QObject* Sender)
{
  // Its own folder, starting where Add Folder's chooser starts: Add Folder's is Add Folder's alone.
  QString chosen = FVerifyFolder.isEmpty() ? FLastFolder : FVerifyFolder;
  if (!FPlatform.ChooseFolder(this, QStringLiteral("Select the folder to verify against the checksum list at its top"),
                              chosen))
    return;
  FVerifyFolder = chosen;
  const QString folder = AbsolutePath(chosen);
  if (!FPlatform.FolderExists(folder)) {
    showFolderGone(chosen);
    return;
  }
  const std::optional<QString> list = chooseFolderList(folder);
  if (!list)
    return;
  const std::optional<bool> clear = askClearBeforeImport();
  if (!clear)
    return;
  // A run inside a run would verify nothing: the work waits for the run's command to end.
  if (FActiveRun != nullptr) {
    FWaitingVerifies.push_back({folder, *list, *clear});
    return;
  }
  verifyFolder(Sender, folder, *list, *clear);
}

void TSHA1Form::verifyFolder(QObject* Sender, const QString& folder, const QString& list, bool clear)
{
  TListFileRead read;
  if (!importListFile(list, clear, &read))
    return;
  FExportOffer = TExportOffer{list, read};
  verifyFolderFiles(Sender, folder, list, read);
}

std::optional<QString> TSHA1Form::chooseFolderList(const QString& folder)
{
  const QStringList names = topListNames(folder);
  if (names.isEmpty()) {
    if (FPlatform.MessageBox(this, TMsgKind::Confirmation,
                             QStringLiteral("The folder \"%1\" holds no checksum list at its top (such as SHA256SUMS, "
                                            "*.sha256, *.sha1, *.md5, B2SUMS or *.cksum). Do you add its files to "
                                            "the list, as Add Folder does?")
                                 .arg(folder),
                             TMsgButtons::YesNo) == TMsgResult::Yes)
      runWorking([this, &folder] { AddFolderFiles(folder); });
    return std::nullopt;
  }
  int chosen = 0;
  if (names.size() > 1 &&
      !FPlatform.ChooseItem(
          this,
          QStringLiteral("The folder \"%1\" holds several checksum lists. Which one do you verify it against?")
              .arg(folder),
          names, chosen))
    return std::nullopt;
  return (folder.endsWith(u'/') ? folder : folder + u'/') + names[chosen];
}

void TSHA1Form::verifyFolderFiles(QObject* Sender, const QString& folder, const QString& list,
                                  const TListFileRead& read)
{
  // A list without a checksum gives its new files the algorithm its name tells.
  const THashAlgorithm algorithm = read.NewFilesAlgorithm.Most(read.NameAlgorithm.value_or(THashAlgorithm::SHA1));
  const auto stopped = stopCheck();
  // The entries this command added, in the byte order of their paths as the pairing wants them.
  std::vector<TEntryRef> added;
  runWorking([&] {
    // The entries' paths, held as bytes: a list of a million files makes no copy of each as text, and
    // the scan keeps only the files none names. One outside the folder may name a file in it through a link.
    TPathSet named;
    for (int row = 0; row < FListModel->Count(); ++row)
      named.insert(AbsolutePath(FListModel->Entry(row)->Caption()));
    // Other lists in the tree are no files of the folder's: a list is never new.
    std::vector<QString> scanned;
    std::vector<TFolderIdentity> folders;
    QElapsedTimer sincePump;
    sincePump.start();
    TFolderScan scan(
        [&](const TFolderScan::TFoundFile& file) {
          if (!named.contains(file.Bytes()) && !IsChecksumListName(file.Path())) {
            scanned.push_back(file.Path());
            folders.push_back(file.Folder());
          }
          if (sincePump.elapsed() >= ScanPumpMilliseconds) {
            processMessages();
            sincePump.start();
          }
        },
        stopped);
    scan.OnGoneFolder([this](const QString& gone) { showFolderGone(gone); });
    if (!scan.Run(folder) || stopped())
      return;
    LeaveOutListedFiles(scanned, folders, named);
    for (const QString& path : UnlistedFiles(scanned, list)) {
      if (TEntryRef entry = AddFileItem(path, QString(), algorithm))
        added.push_back(std::move(entry));
      if (stopped())
        return;
    }
    // Files left out silently would make the folder look verified.
    if (!scan.Unreadable().isEmpty())
      FPlatform.MessageBox(this, TMsgKind::Information, unreadText(scan.Unreadable()), TMsgButtons::Ok);
  });
  if (stopped())
    return;
  // The entries whose bare digits may be of another algorithm of their size, with the one tried first.
  std::vector<std::pair<TEntryRef, THashAlgorithm>> ambiguous;
  for (int row = 0; row < FListModel->Count(); ++row) {
    if (const TEntryRef entry = FListModel->Entry(row); entry->Otherwise())
      ambiguous.emplace_back(entry, entry->Algorithm());
  }
  const std::optional<std::vector<TEntryRef>> results = generate(Sender);
  if (!results)
    return;
  // The list's bare digits are of the algorithm their files were verified as (a b3sum list under any
  // name): the new files are hashed again with it, as the list is to hold them.
  TAuditAlgorithm counted = read.NewFilesAlgorithm;
  for (const auto& [entry, first] : ambiguous) {
    if (FListModel->RowOf(entry.get()) >= 0 && EntryVerdict(*entry) == TVerdict::Unchanged)
      counted.Verified(first, entry->Algorithm());
  }
  const THashAlgorithm verified = counted.Most(read.NameAlgorithm.value_or(THashAlgorithm::SHA1));
  if (verified != algorithm) {
    std::vector<TEntryRef> again;
    for (const TEntryRef& entry : added) {
      const int row = FListModel->RowOf(entry.get());
      if (row >= 0 && entry->Algorithm() == algorithm) {
        FListModel->SetAlgorithm(row, verified);
        again.push_back(entry);
      }
    }
    if (!again.empty() && !generate(Sender, std::move(again)))
      return;
  }

  // Gone entries of the new files' algorithm, and the new files, as the pairing rule takes them.
  std::vector<TAuditLine> gone;
  std::vector<TEntryRef> goneEntries;
  for (const TEntryRef& entry : *results) {
    const int row = FListModel->RowOf(entry.get());
    if (row >= 0 && EntryVerdict(*entry) == TVerdict::NotFound) {
      // A gone file's bare digits are of the algorithm the others' were verified as.
      if (entry->Otherwise())
        FListModel->SettleAlgorithm(row, counted.Resolved(entry->Algorithm()));
      gone.push_back(
          {QString(), entry->Checksum(ReferenceSubItem), entry->Algorithm(), entry->Checksum(CurrentSubItem)});
      goneEntries.push_back(entry);
    }
  }
  std::vector<TAuditFile> files;
  std::vector<TEntryRef> fileEntries;
  for (const TEntryRef& entry : added) {
    if (FListModel->RowOf(entry.get()) >= 0 && EntryVerdict(*entry) == TVerdict::New) {
      files.push_back({QString(), entry->Checksum(CurrentSubItem)});
      fileEntries.push_back(entry);
    }
  }
  const std::vector<TMovedPair> pairs = PairMoved(gone, files, verified);
  // A moved file keeps the checksum its old entry held, as its reference; the old entry goes.
  std::vector<int> goneRows;
  std::vector<const TChecksumEntry*> moved;
  for (const TMovedPair& pair : pairs) {
    const TEntryRef& file = fileEntries[pair.File];
    FListModel->SetChecksum(FListModel->RowOf(file.get()), ReferenceSubItem,
                            goneEntries[pair.Line]->Checksum(ReferenceSubItem));
    goneRows.push_back(FListModel->RowOf(goneEntries[pair.Line].get()));
    moved.push_back(file.get());
  }
  if (!goneRows.empty()) {
    std::sort(goneRows.begin(), goneRows.end());
    FListModel->RemoveRowSet(goneRows);
    ListViewSelectItem(Sender, ListView->FirstSelectedEntry(), true);
  }
  // Set once the list no longer changes: any change hides the summary and forgets them.
  FMovedEntries.insert(moved.begin(), moved.end());
  showRunSummary(*results, true);
}
