// The folder scan of Add Folder and of dropped folders: every file of a folder tree, in the order
// the file system lists it.
#pragma once

#include "platform/FileStatus.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

class TFolderEnumerator;

// What a scan could not read, so it is not in the list: a folder, with every file in it, or an
// entry that could not be looked at (a link that cannot be followed).
struct TUnreadEntry {
  QString Path;
  // The system's words for why, such as "Permission denied".
  QString Reason;
  bool Folder = true;

  bool operator==(const TUnreadEntry&) const = default;
};

class TFolderScan {
public:
  using TAddFile = std::function<void(const QString& path)>;
  using TStopped = std::function<bool()>;

  // AddFile is called once for every regular file found. The scan ends early, keeping what it
  // added, once Stopped says so after an added file.
  TFolderScan(TAddFile addFile, TStopped stopped);

  // Scans the folder and all its sub-folders; false, with nothing added, when no such folder exists.
  bool Run(const QString& folder);
  // What the last run could not read, in the order it was met.
  const QList<TUnreadEntry>& Unreadable() const { return FUnreadable; }
  // What the last run passed over without a word, in the order it was met: pipes, sockets, devices
  // and links that lead nowhere (Folder false). A list that must name all it leaves out needs them.
  const QList<TUnreadEntry>& Skipped() const { return FSkipped; }

private:
  void scanFolder(const QString& folder, const TFolderEnumerator* parent);

  TAddFile FAddFile;
  TStopped FStopped;
  bool FStopping = false;
  QList<TUnreadEntry> FUnreadable;
  QList<TUnreadEntry> FSkipped;
  // The folders this scan is inside, so that a link leading back up ends instead of looping.
  std::vector<TFolderIdentity> FTrail;
};
