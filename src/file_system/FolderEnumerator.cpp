#include "file_system/FolderEnumerator.h"

#include "file_system/RegularFileOpen.h"
#include "file_system/PathText.h"
#include "text/EscapedUtf8.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As opendir opens a folder: never waiting, and not handed on to programs this one starts.
constexpr int FolderOpenFlags = O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC;

} // namespace

TFolderEnumerator::~TFolderEnumerator()
{
  Close();
}

bool TFolderEnumerator::Open(const QString& folder)
{
  Close();
  const std::optional<QByteArray> encoded = SystemPath(folder);
  if (!encoded) {
    FError = ENOENT;
    return false;
  }
  FHandle = ::opendir(encoded->constData());
  if (FHandle || errno != ENAMETOOLONG) {
    FError = FHandle ? 0 : errno;
    return FHandle != nullptr;
  }
  TFileDescriptor parent;
  const char* name = nullptr;
  if ((FError = OpenFolderOfPath(encoded->constData(), parent, name)) != 0)
    return false;
  return adopt(::openat(parent.Fd(), name, FolderOpenFlags));
}

bool TFolderEnumerator::OpenEntry(const TFolderEnumerator& parent)
{
  Close();
  if (!parent.FHandle || !parent.FEntry) {
    FError = EBADF;
    return false;
  }
  return adopt(::openat(::dirfd(parent.FHandle), parent.FEntry->d_name, FolderOpenFlags));
}

bool TFolderEnumerator::adopt(int fd)
{
  TFileDescriptor folder(fd);
  if (folder.IsOpen())
    FHandle = ::fdopendir(folder.Fd());
  if (!FHandle) {
    FError = errno;
    return false;
  }
  // The listing owns the descriptor now; closedir closes it.
  folder.Release();
  FError = 0;
  return true;
}

bool TFolderEnumerator::Next(QString& name)
{
  TEntryKind ignored;
  return Next(name, ignored);
}

bool TFolderEnumerator::Next(QString& name, TEntryKind& kind)
{
  QByteArrayView bytes;
  if (!NextBytes(bytes, kind))
    return false;
  name = DecodeEscapedUtf8(bytes);
  return true;
}

bool TFolderEnumerator::NextBytes(QByteArrayView& name, TEntryKind& kind)
{
  if (!FHandle)
    return false;
  // readdir tells an error from the end of the folder by errno alone.
  errno = 0;
  FEntry = ::readdir(FHandle);
  FError = FEntry ? 0 : errno;
  if (!FEntry)
    return false;
  name = QByteArrayView(FEntry->d_name, qsizetype(std::strlen(FEntry->d_name)));
  switch (FEntry->d_type) {
  case DT_REG:
    kind = TEntryKind::Regular;
    return true;
  case DT_DIR:
    kind = TEntryKind::Folder;
    return true;
  case DT_LNK:
  case DT_UNKNOWN:
    break;
  default:
    kind = TEntryKind::Other;
    return true;
  }
  // A link is followed; a file system that does not type its entries is asked about this one.
  struct stat info;
  if (::fstatat(::dirfd(FHandle), FEntry->d_name, &info, 0) != 0) {
    FError = errno;
    kind = TEntryKind::Missing;
  } else {
    kind = S_ISREG(info.st_mode) ? TEntryKind::Regular : S_ISDIR(info.st_mode) ? TEntryKind::Folder : TEntryKind::Other;
  }
  return true;
}

void TFolderEnumerator::Close()
{
  FEntry = nullptr;
  if (FHandle) {
    ::closedir(FHandle);
    FHandle = nullptr;
  }
}

bool TFolderEnumerator::Identity(TFolderIdentity& id) const
{
  struct stat info;
  if (!FHandle || ::fstat(::dirfd(FHandle), &info) != 0)
    return false;
  id.Device = info.st_dev;
  id.Inode = info.st_ino;
  return true;
}

bool TFolderEnumerator::EntryIsLink() const
{
  if (!FHandle || !FEntry)
    return false;
  if (FEntry->d_type != DT_UNKNOWN)
    return FEntry->d_type == DT_LNK;
  struct stat info;
  return ::fstatat(::dirfd(FHandle), FEntry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}
