#include "file_system/FileStatus.h"

#include "file_system/RegularFileOpen.h"
#include "file_system/FolderEnumerator.h"
#include "file_system/PathText.h"

#include <QByteArray>

#include <cerrno>

namespace {

// What is at a path that could not be looked at: nothing, a folder, or something else.
enum class TPresence { Nothing, Folder, Other };

// A folder that may be listed but not searched hides its entries' attributes, not their names: the
// name is looked up in the folder's listing. A folder that cannot be listed either tells nothing,
// and what may be in it is taken to be there.
TPresence presenceInListing(const QString& path)
{
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString name = path.mid(slash + 1);
  if (name.isEmpty() || name == u"." || name == u"..")
    return TPresence::Folder;
  TFolderEnumerator names;
  if (!names.Open(slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash)))
    return TPresence::Other;
  QString listed;
  TEntryKind kind;
  while (names.Next(listed, kind)) {
    if (listed == name)
      return kind == TEntryKind::Folder ? TPresence::Folder : TPresence::Other;
  }
  return names.Error() == 0 ? TPresence::Nothing : TPresence::Other;
}

TPresence presenceAfter(const QString& path, int error)
{
  if (error == ENOENT || error == ENOTDIR || path.isEmpty() || path.contains(QChar(u'\0')))
    return TPresence::Nothing;
  return error == EACCES ? presenceInListing(path) : TPresence::Other;
}

} // namespace

bool StatPath(const QString& path, struct stat& info)
{
  const std::optional<QByteArray> encoded = SystemPath(path);
  if (!encoded) {
    errno = ENOENT;
    return false;
  }
  // FileExists reads why from errno, as after stat itself.
  errno = StatAnyPath(encoded->constData(), info);
  return errno == 0;
}

bool FileExists(const QString& path)
{
  struct stat info;
  if (StatPath(path, info))
    return !S_ISDIR(info.st_mode);
  return presenceAfter(path, errno) == TPresence::Other;
}

bool NamesNothing(const QString& path, int error)
{
  return presenceAfter(path, error) == TPresence::Nothing;
}

bool IsRegularFile(const QString& path)
{
  struct stat info;
  return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool FolderExists(const QString& path)
{
  struct stat info;
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool GetFolderIdentity(const QString& path, TFolderIdentity& id)
{
  struct stat info;
  if (!StatPath(path, info) || !S_ISDIR(info.st_mode))
    return false;
  id.Device = info.st_dev;
  id.Inode = info.st_ino;
  return true;
}

std::optional<std::uint64_t> RegularFileSize(const QString& path)
{
  struct stat info;
  if (!StatPath(path, info) || !S_ISREG(info.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}
