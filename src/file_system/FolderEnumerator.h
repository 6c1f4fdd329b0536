#pragma once

#include "file_system/FileStatus.h"

#include <QByteArrayView>
#include <QString>

#include <dirent.h>

// What a folder's entry is, links followed: told by the listing itself where the file system gives
// it, else by one look at the entry relative to the open folder.
enum class TEntryKind { Regular, Folder, Other, Missing };

// Yields the names of one folder in the file system's own order, "." and ".." and hidden names
// included; closed by Close() or when it goes out of scope. Names come back as escaped text
// (text/EscapedUtf8.h), as the folder's path goes in.
class TFolderEnumerator {
public:
  TFolderEnumerator() = default;
  ~TFolderEnumerator();
  TFolderEnumerator(const TFolderEnumerator&) = delete;
  TFolderEnumerator& operator=(const TFolderEnumerator&) = delete;

  // False when the folder cannot be read; an enumeration already open is closed first. A path
  // longer than the system takes whole is opened all the same.
  bool Open(const QString& folder);
  // Opens the folder that Parent's last Next yielded, by its name in Parent's open folder: a tree
  // is walked to any depth without a path ever being looked up. False when it cannot be read.
  bool OpenEntry(const TFolderEnumerator& parent);
  // False at the end of the folder, or when nothing is open.
  bool Next(QString& name);
  bool Next(QString& name, TEntryKind& kind);
  // The name as the system gives its bytes, valid until the next call: a scan of a million names
  // makes no text of any of them it does not need.
  bool NextBytes(QByteArrayView& name, TEntryKind& kind);
  void Close();

  // Why the last Open failed, why the last Next ended before the end of the folder, or why the
  // entry it gave as Missing could not be looked at: an errno value, 0 when there was no failure.
  int Error() const { return FError; }
  // True when the entry the last Next gave is a link itself, whatever it leads to.
  bool EntryIsLink() const;
  // The open folder's device and inode; false when nothing is open.
  bool Identity(TFolderIdentity& id) const;

private:
  bool adopt(int fd);

  DIR* FHandle = nullptr;
  const dirent* FEntry = nullptr;
  int FError = 0;
};
