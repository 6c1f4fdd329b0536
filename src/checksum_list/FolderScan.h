// The folder scan of Add Folder, of dropped folders and of the shell's audit: every file of a folder
// tree, in the order the file system lists it.
#pragma once

#include "platform/FileStatus.h"

#include <QByteArray>
#include <QByteArrayView>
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
  // A file the scan found, valid only during the call that gives it: its path as the name's bytes
  // (text/EscapedUtf8.h) and as text, each made only when asked for, so a million files cost no
  // allocation each.
  class TFoundFile {
  public:
    QByteArrayView Bytes() const;
    const QString& Path() const;

  private:
    friend class TFolderScan;
    explicit TFoundFile(TFolderScan& scan) : FScan(scan) {}

    TFolderScan& FScan;
    QByteArrayView FName;
    mutable bool FBytesMade = false;
    mutable bool FPathMade = false;
  };

  using TAddFile = std::function<void(const QString& path)>;
  using TFound = std::function<void(const TFoundFile& file)>;
  using TStopped = std::function<bool()>;

  // AddFile is called once for every regular file found. The scan ends early, keeping what it
  // added, once Stopped says so after an added file.
  TFolderScan(TAddFile addFile, TStopped stopped);
  // As above, for a caller that takes the path's bytes or keeps only some of the paths.
  TFolderScan(TFound found, TStopped stopped);

  // Scans the folder and all its sub-folders; false, with nothing added, when no such folder exists.
  bool Run(const QString& folder);
  // What the last run could not read, in the order it was met.
  const QList<TUnreadEntry>& Unreadable() const { return FUnreadable; }
  // What the last run passed over without a word, in the order it was met: pipes, sockets, devices
  // and links that lead nowhere (Folder false). A list that must name all it leaves out needs them.
  const QList<TUnreadEntry>& Skipped() const { return FSkipped; }

private:
  void scanFolder(const TFolderEnumerator* parent);
  // The path of the named entry of the folder being scanned, as text.
  QString entryPath(QByteArrayView name) const;

  TFound FFound;
  TStopped FStopped;
  bool FStopping = false;
  QList<TUnreadEntry> FUnreadable;
  QList<TUnreadEntry> FSkipped;
  // The folders this scan is inside, so that a link leading back up ends instead of looping.
  std::vector<TFolderIdentity> FTrail;
  // The folder being scanned with its separator, as bytes and as text; an entry's path is either
  // with the entry's name after it.
  QByteArray FFolderBytes;
  QString FFolderText;
  QString FTopFolder;
  // The path of the file last found, made when asked for.
  QByteArray FFileBytes;
  QString FFilePath;
};
