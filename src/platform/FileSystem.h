#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <dirent.h>
#include <functional>
#include <optional>
#include <sys/types.h>

// File-system tests and folder enumeration. A path is text in which each byte of a name that is not
// UTF-8 is an escape (text/EscapedUtf8.h); it goes to the system as the exact bytes it stands for,
// and names come back the same way. A path holding a NUL character names nothing.

// True for an existing entry that is not a folder, links followed: FIFOs, sockets and devices included.
// Where the entry's attributes cannot be read (its folder may be listed, not searched), the folder's
// listing tells.
bool FileExists(const QString& path);

// True for a regular file or a link to one: the only entries the folder scan adds.
bool IsRegularFile(const QString& path);

// True for an existing folder, links followed.
bool FolderExists(const QString& path);

struct TFolderIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;

  bool operator==(const TFolderIdentity&) const = default;
};

// The folder's device and inode, links followed, so a scan can tell a link that leads back up
// its own path. False when the path names no folder.
bool GetFolderIdentity(const QString& path, TFolderIdentity& id);

// What a folder's entry is, links followed: told by the listing itself where the file system gives
// it, else by one look at the entry relative to the open folder.
enum class TEntryKind { Regular, Folder, Other, Missing };

// Yields the names of one folder in the file system's own order, "." and ".." and hidden names
// included; closed by Close() or when it goes out of scope.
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

// A path as Qt's file dialogs give it back: they read names as plain UTF-8 and show each byte that
// is not as U+FFFD. Each part of the path that holds U+FFFD and names nothing as it stands is looked
// up in its folder's listing and replaced by the first name that reads the same there.
QString ExactDialogPath(const QString& path);

// The file an open dialog's typed name stands for. A name that names an existing entry is taken as
// typed. A name without an extension gets the default one, with a dot: as written when that file
// exists, else the one existing file whose extension differs from it only in letter case, else as written.
QString OpenDialogFileName(const QString& typed, const QString& defaultExt);

// A path made absolute against the current folder, with "." and ".." parts and doubled slashes
// taken out as text (links are not followed).
QString AbsolutePath(const QString& path);

// The text up to and including the last '/', or empty when there is none.
QString FolderPart(const QString& path);

// Owns one POSIX descriptor, -1 when empty, and closes it when it goes out of scope.
class TFileDescriptor {
public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor();
  TFileDescriptor(TFileDescriptor&& other) noexcept : FFd(other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Fd() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }
  // Hands the descriptor to the caller, who must close it; this one is left empty.
  int Release();
  void Close();

private:
  int FFd = -1;
};

// A list file read block by block, so that a list of a million lines is never held whole. FIFOs,
// devices and folders fail at Open, at once.
class TRegularFileReader {
public:
  bool Open(const QString& path);
  // The next bytes of the file, at most Size of them; empty at its end. False when reading fails.
  bool Read(QByteArray& block, qsizetype size);
  // The file's size when it was opened.
  qsizetype Size() const { return FSize; }

private:
  TFileDescriptor FFile;
  qsizetype FSize = 0;
};

// A list file is read whole, or its first Limit bytes when Limit is not negative; FIFOs, devices
// and folders fail at once, and a failure leaves bytes as it was.
bool ReadRegularFile(const QString& path, QByteArray& bytes, qsizetype limit = -1);

// Writes a file whole, or reports failure. An existing regular file is replaced atomically: the bytes
// go to a new file beside it, which keeps the old one's permissions and is renamed over it, so a failed
// write leaves the old file whole; a link is written through to its target. Where the folder forbids
// new files but the file itself may be written, it is written in place. Anything else that exists
// (a device, a FIFO) is written as it is.
bool ReplaceFile(const QString& path, const QByteArray& bytes);
// As above, the bytes given block by block: Blocks returns the next bytes, and an empty block once
// all are given. A list of a million lines is written without being held whole.
bool ReplaceFile(const QString& path, const std::function<QByteArray()>& blocks);

// True when reading the file alongside others would make a rotating disk (or a partition of one)
// seek between them: a file of 1 MiB or more on such a disk whose start is not in the page cache.
// False for solid-state disks, memory and network file systems, cached or small files and paths
// that name no regular file. A size already known (of a moment ago) saves asking for it when it is
// small. Safe from any thread.
bool WaitsForRotatingDisk(const QString& path, std::optional<std::uint64_t> knownSize = std::nullopt);

// The size of a regular file, links followed; none for anything else.
std::optional<std::uint64_t> RegularFileSize(const QString& path);
