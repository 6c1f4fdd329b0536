// The folder scan of Add Folder and of dropped folders: every file of a folder tree, in the order
// the file system lists it.
#pragma once

#include "platform/FileStatus.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TFolderScan {
public:
  using TAddFile = std::function<void(const QString& path)>;
  using TStopped = std::function<bool()>;

  // AddFile is called once for every regular file found. The scan ends early, keeping what it
  // added, once Stopped says so after an added file.
  TFolderScan(TAddFile addFile, TStopped stopped);

  // Scans the folder and all its sub-folders; false, with nothing added, when no such folder exists.
  bool Run(const QString& folder);
  // The folders of the last run that could not be opened: their files are not in the list.
  const QStringList& UnreadableFolders() const { return FUnreadable; }

private:
  void scanFolder(const QString& folder);

  TAddFile FAddFile;
  TStopped FStopped;
  bool FStopping = false;
  QStringList FUnreadable;
  // The folders this scan is inside, so that a link leading back up ends instead of looping.
  std::vector<TFolderIdentity> FTrail;
};
