#include "platform/FileSystem.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Embedded NULs would silently cut the path short at the system call.
bool statPath(const QString& path, struct stat& info)
{
  if (path.isEmpty() || path.contains(QChar(u'\0')))
    return false;
  const QByteArray encoded = QFile::encodeName(path);
  return ::stat(encoded.constData(), &info) == 0;
}

// A folder that may be listed but not searched hides its entries' attributes, not their names:
// the name is looked up in the folder's listing, and counts when it is not a folder there.
bool listedAsNonFolder(const QString& path)
{
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString name = path.mid(slash + 1);
  if (name.isEmpty() || name == u"." || name == u"..")
    return false;
  const QByteArray folder = QFile::encodeName(slash < 0    ? QStringLiteral(".")
                                              : slash == 0 ? QStringLiteral("/")
                                                           : path.left(slash));
  const QByteArray wanted = QFile::encodeName(name);
  DIR* handle = ::opendir(folder.constData());
  if (handle == nullptr)
    return false;
  bool found = false;
  while (const dirent* entry = ::readdir(handle)) {
    if (wanted == entry->d_name) {
      found = entry->d_type != DT_DIR;
      break;
    }
  }
  ::closedir(handle);
  return found;
}

} // namespace

bool FileExists(const QString& path)
{
  struct stat info;
  if (statPath(path, info))
    return !S_ISDIR(info.st_mode);
  return errno == EACCES && !path.contains(QChar(u'\0')) && listedAsNonFolder(path);
}

bool IsRegularFile(const QString& path)
{
  struct stat info;
  return statPath(path, info) && S_ISREG(info.st_mode);
}

bool FolderExists(const QString& path)
{
  struct stat info;
  return statPath(path, info) && S_ISDIR(info.st_mode);
}

bool GetFolderIdentity(const QString& path, TFolderIdentity& id)
{
  struct stat info;
  if (!statPath(path, info) || !S_ISDIR(info.st_mode))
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

TFileDescriptor::~TFileDescriptor()
{
  Close();
}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept
{
  if (this != &other) {
    Close();
    FFd = other.Release();
  }
  return *this;
}

int TFileDescriptor::Release()
{
  return std::exchange(FFd, -1);
}

void TFileDescriptor::Close()
{
  // No retry on EINTR: Linux has released the descriptor already, and a second close could hit a reused number.
  if (FFd >= 0)
    ::close(std::exchange(FFd, -1));
}

bool ReadRegularFile(const QString& path, QByteArray& bytes)
{
  const QByteArray name = QFile::encodeName(path);
  if (name.isEmpty() || name.contains('\0'))
    return false;
  // O_NONBLOCK so that opening a FIFO with no writer returns at once, to be refused by the type check.
  const TFileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen())
    return false;
  struct stat info;
  if (::fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;

  QByteArray data;
  data.reserve(static_cast<qsizetype>(info.st_size));
  char block[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.Fd(), block, sizeof block);
    if (n > 0)
      data.append(block, static_cast<qsizetype>(n));
    else if (n == 0)
      break;
    else if (errno != EINTR)
      return false;
  }
  bytes = std::move(data);
  return true;
}
