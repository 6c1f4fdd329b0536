// The folder scan of Add Folder, of dropped folders and of the shell's audit: every file of a folder
// tree, in the order the file system lists it.
#pragma once

#include "file_system/FileStatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class TFolderEnumerator;

// What a scan could not read, so it is not in the list: a folder, with every file in it, or an
// entry that could not be looked at (a link that cannot be followed).
struct TUnreadEntry {
  QString Path;
  // The system's words for why, such as "Permission denied".
  QString Reason;
  bool Folder = true;
  // A link that leads nowhere: what it names does not exist.
  bool DanglingLink = false;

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
    // The folder that holds its entry, however the scan reached it.
    const TFolderIdentity& Folder() const { return FScan.FTrail.back(); }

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

  // Gone is called with the path of a folder, listed in the folder above, that is gone (or is a folder
  // no more) when its own scan begins; the scan of the folder above goes on, unless Gone throws.
  void OnGoneFolder(std::function<void(const QString& path)> gone) { FGone = std::move(gone); }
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
  std::function<void(const QString& path)> FGone;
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

// Paths held as their bytes, for telling whether a file a scan found is one of them without making
// its text: a million paths take their bytes and a word or two each, not a text and a node.
class TPathSet {
public:
  void insert(QStringView path);
  // Holds the Folder's path with Relative under it, cleaned as QDir::cleanPath cleans a path; the
  // Folder's path is clean. A clean Relative makes no path of its own on the way.
  void insertUnder(const QString& folder, QStringView relative);
  bool contains(QByteArrayView pathBytes) const;
  bool contains(QStringView path) const;
  qsizetype size() const { return FCount; }
  // Visit(bytes) for each path held, in the order they were added.
  template <typename TVisit>
  void forEach(TVisit visit) const
  {
    for (qsizetype offset = 0; offset < FBytes.size();) {
      const QByteArrayView bytes = pathAt(std::uint64_t(offset));
      visit(bytes);
      offset += qsizetype(sizeof(TLength)) + bytes.size();
    }
  }
  void clear();

private:
  // The paths' bytes one after another, each behind its length.
  using TLength = std::uint32_t;
  static std::size_t hashOf(QByteArrayView bytes);
  // Holds the parts' bytes one after another as one path.
  void insertParts(std::initializer_list<QStringView> parts);
  QByteArrayView pathAt(std::uint64_t offset) const;
  // The slot that holds the path, or the empty one where it would go.
  std::size_t slotOf(QByteArrayView bytes, std::size_t hash) const;
  void rehash(std::size_t slotCount);

  QByteArray FBytes;
  // Each slot holds one more than its path's offset in the low bits, and bits of its hash above them
  // so that a probe reads another path's bytes only when those agree; 0 is an empty slot.
  std::vector<std::uint64_t> FSlots;
  qsizetype FCount = 0;
};
