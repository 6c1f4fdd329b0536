#pragma once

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

  // False when the folder cannot be read; an enumeration already open is closed first.
  bool Open(const QString& folder);
  // False at the end of the folder, or when nothing is open.
  bool Next(QString& name);
  bool Next(QString& name, TEntryKind& kind);
  void Close();

private:
  DIR* FHandle = nullptr;
};
