#include "platform/FileSystem.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Embedded NULs would silently cut the path short at the system call.
bool StatPath(const QString& path, struct stat& info)
{
  if (path.isEmpty() || path.contains(QChar(u'\0')))
    return false;
  const QByteArray encoded = QFile::encodeName(path);
  return ::stat(encoded.constData(), &info) == 0;
}

} // namespace

bool FileExists(const QString& path)
{
  struct stat info;
  return StatPath(path, info) && !S_ISDIR(info.st_mode);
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

TFolderEnumerator::~TFolderEnumerator()
{
  Close();
}

bool TFolderEnumerator::Open(const QString& folder)
{
  Close();
  if (folder.isEmpty() || folder.contains(QChar(u'\0')))
    return false;
  const QByteArray encoded = QFile::encodeName(folder);
  FHandle = ::opendir(encoded.constData());
  return FHandle != nullptr;
}

bool TFolderEnumerator::Next(QString& name)
{
  if (!FHandle)
    return false;
  const dirent* entry = ::readdir(FHandle);
  if (!entry)
    return false;
  name = QFile::decodeName(entry->d_name);
  return true;
}

void TFolderEnumerator::Close()
{
  if (FHandle) {
    ::closedir(FHandle);
    FHandle = nullptr;
  }
}

QString FolderPart(const QString& path)
{
  return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}
