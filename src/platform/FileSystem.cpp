#include "platform/FileSystem.h"

#include "text/EscapedUtf8.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace {

// A small file costs one seek whatever the order; only long reads must not take turns.
constexpr off_t SmallFileSize = 1024 * 1024;

// Embedded NULs would silently cut the path short at the system call.
bool statPath(const QString& path, struct stat& info)
{
  if (path.isEmpty() || path.contains(QChar(u'\0')))
    return false;
  const QByteArray encoded = EncodeEscapedUtf8(path);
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
  TFolderEnumerator names;
  if (!names.Open(slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash)))
    return false;
  QString listed;
  TEntryKind kind;
  while (names.Next(listed, kind)) {
    if (listed == name)
      return kind != TEntryKind::Folder;
  }
  return false;
}

// "1" in the queue's rotational flag; a partition has its queue in its disk's folder.
bool readRotational(dev_t device)
{
  const std::string base =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/";
  for (const char* queue : {"queue/rotational", "../queue/rotational"}) {
    if (FILE* file = std::fopen((base + queue).c_str(), "re")) {
      const int flag = std::fgetc(file);
      std::fclose(file);
      return flag == '1';
    }
  }
  return false;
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
  const QByteArray encoded = EncodeEscapedUtf8(folder);
  FHandle = ::opendir(encoded.constData());
  return FHandle != nullptr;
}

bool TFolderEnumerator::Next(QString& name)
{
  TEntryKind ignored;
  return Next(name, ignored);
}

bool TFolderEnumerator::Next(QString& name, TEntryKind& kind)
{
  if (!FHandle)
    return false;
  const dirent* entry = ::readdir(FHandle);
  if (!entry)
    return false;
  name = DecodeEscapedUtf8(entry->d_name);
  switch (entry->d_type) {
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
  if (::fstatat(::dirfd(FHandle), entry->d_name, &info, 0) != 0)
    kind = TEntryKind::Missing;
  else
    kind = S_ISREG(info.st_mode) ? TEntryKind::Regular : S_ISDIR(info.st_mode) ? TEntryKind::Folder : TEntryKind::Other;
  return true;
}

void TFolderEnumerator::Close()
{
  if (FHandle) {
    ::closedir(FHandle);
    FHandle = nullptr;
  }
}

namespace {

// The escaped name in folder that Qt reads as shown, or none.
std::optional<QString> listedNameReadAs(const QString& folder, const QString& shown)
{
  TFolderEnumerator names;
  if (!names.Open(folder))
    return std::nullopt;
  QString name;
  while (names.Next(name)) {
    if (QFile::decodeName(EncodeEscapedUtf8(name)) == shown)
      return name;
  }
  return std::nullopt;
}

} // namespace

QString ExactDialogPath(const QString& path)
{
  if (!path.contains(QChar::ReplacementCharacter))
    return path;
  const QStringList parts = path.split(u'/');
  QString exact = parts.first();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString folder = exact.isEmpty() ? QStringLiteral("/") : exact;
    exact += u'/';
    const QString& part = parts[i];
    struct stat info;
    if (part.contains(QChar::ReplacementCharacter) && !statPath(exact + part, info))
      exact += listedNameReadAs(folder, part).value_or(part);
    else
      exact += part;
  }
  return exact;
}

QString OpenDialogFileName(const QString& typed, const QString& defaultExt)
{
  struct stat info;
  const QString name = typed.mid(typed.lastIndexOf(u'/') + 1);
  // A leading dot marks a hidden name, not an extension.
  if (defaultExt.isEmpty() || name.isEmpty() || name.lastIndexOf(u'.') > 0 || statPath(typed, info))
    return typed;
  const QString withExt = typed + u'.' + defaultExt;
  if (statPath(withExt, info))
    return withExt;
  // File names are case-sensitive here, so "list.sha1" is looked for by its folder's listing.
  const QString folder = FolderPart(typed);
  const QString wanted = name + u'.' + defaultExt;
  TFolderEnumerator names;
  QString found;
  if (names.Open(folder.isEmpty() ? QStringLiteral(".") : folder)) {
    QString entry;
    while (names.Next(entry)) {
      if (entry.compare(wanted, Qt::CaseInsensitive) != 0 || !FileExists(folder + entry))
        continue;
      if (!found.isEmpty())
        return withExt;
      found = folder + entry;
    }
  }
  return found.isEmpty() ? withExt : found;
}

QString AbsolutePath(const QString& path)
{
  QString absolute = path;
  if (!path.startsWith(u'/')) {
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
      if (errno != ERANGE)
        return path;
      folder.resize(folder.size() * 2);
    }
    absolute = DecodeEscapedUtf8(QByteArrayView(folder.c_str())) + u'/' + path;
  }
  return QDir::cleanPath(absolute);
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

bool TRegularFileReader::Open(const QString& path)
{
  FFile.Close();
  const QByteArray name = EncodeEscapedUtf8(path);
  if (name.isEmpty() || name.contains('\0'))
    return false;
  // O_NONBLOCK so that opening a FIFO with no writer returns at once, to be refused by the type check.
  TFileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen())
    return false;
  struct stat info;
  if (::fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  FFile = std::move(file);
  FSize = static_cast<qsizetype>(info.st_size);
  return true;
}

bool TRegularFileReader::Read(QByteArray& block, qsizetype size)
{
  block.resize(size);
  for (;;) {
    const ssize_t n = ::read(FFile.Fd(), block.data(), static_cast<std::size_t>(size));
    if (n >= 0) {
      block.truncate(static_cast<qsizetype>(n));
      return true;
    }
    if (errno != EINTR) {
      block.clear();
      return false;
    }
  }
}

bool ReadRegularFile(const QString& path, QByteArray& bytes, qsizetype limit)
{
  TRegularFileReader file;
  if (!file.Open(path))
    return false;
  QByteArray data;
  data.reserve(limit < 0 ? file.Size() : std::min(limit, file.Size()));
  QByteArray block;
  while (limit < 0 || data.size() < limit) {
    const qsizetype asked = limit < 0 ? 64 * 1024 : std::min<qsizetype>(64 * 1024, limit - data.size());
    if (!file.Read(block, asked))
      return false;
    if (block.isEmpty())
      break;
    data.append(block);
  }
  bytes = std::move(data);
  return true;
}

namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    left -= n;
  }
  return true;
}

// Every block, in order; Written counts the bytes.
bool writeBlocks(int fd, const std::function<QByteArray()>& blocks, qsizetype& written)
{
  written = 0;
  for (QByteArray block = blocks(); !block.isEmpty(); block = blocks()) {
    if (!writeAll(fd, block))
      return false;
    written += block.size();
  }
  return true;
}

// Opens an existing file for writing; a FIFO without a reader fails at once instead of waiting.
bool writeInPlace(const QByteArray& target, const std::function<QByteArray()>& blocks, bool truncate)
{
  TFileDescriptor file(::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen())
    return false;
  const int flags = ::fcntl(file.Fd(), F_GETFL);
  if (flags < 0 || ::fcntl(file.Fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return false;
  qsizetype written = 0;
  if (!writeBlocks(file.Fd(), blocks, written) || (truncate && ::ftruncate(file.Fd(), written) != 0))
    return false;
  return ::close(file.Release()) == 0;
}

mode_t newFileMode()
{
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

} // namespace

bool ReplaceFile(const QString& path, const QByteArray& bytes)
{
  bool given = false;
  return ReplaceFile(path, [&bytes, &given] { return std::exchange(given, true) ? QByteArray() : bytes; });
}

bool ReplaceFile(const QString& path, const std::function<QByteArray()>& blocks)
{
  QByteArray target = EncodeEscapedUtf8(path);
  if (target.isEmpty() || target.contains('\0'))
    return false;
  struct stat old;
  const bool exists = ::stat(target.constData(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode))
    return !S_ISDIR(old.st_mode) && writeInPlace(target, blocks, false);
  // The new file goes beside the link's target, so the rename replaces the target, not the link.
  struct stat link;
  if (exists && ::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(target.constData(), nullptr);
    if (resolved == nullptr)
      return false;
    target = resolved;
    std::free(resolved);
  }

  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
  QByteArray temporary = folder + '.' + target.mid(slash + 1) + ".XXXXXX";
  TFileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.IsOpen()) {
    // The folder forbids new files; the file itself may still be writable.
    if (exists && (errno == EACCES || errno == EPERM))
      return writeInPlace(target, blocks, true);
    return false;
  }
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Only root may give the file back to its owner; anyone else makes it their own, as a new file would be.
    [[maybe_unused]] const int ignored = ::fchown(file.Fd(), old.st_uid, old.st_gid);
  }
  qsizetype size = 0;
  bool written = writeBlocks(file.Fd(), blocks, size) && ::fchmod(file.Fd(), exists ? old.st_mode & 07777 : newFileMode()) == 0 &&
                 ::fsync(file.Fd()) == 0;
  written = ::close(file.Release()) == 0 && written;
  if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
    ::unlink(temporary.constData());
    return false;
  }
  return true;
}

namespace {

bool onRotatingDisk(dev_t device)
{
  static std::mutex lock;
  static std::map<dev_t, bool> rotating;
  const std::lock_guard<std::mutex> guard(lock);
  auto it = rotating.find(device);
  if (it == rotating.end())
    it = rotating.emplace(device, readRotational(device)).first;
  return it->second;
}

} // namespace

bool WaitsForRotatingDisk(const QString& path, std::optional<std::uint64_t> knownSize)
{
  if (knownSize && *knownSize < static_cast<std::uint64_t>(SmallFileSize))
    return false;
  // A file lies on its folder's disk (links and mount points aside, where a wrong guess costs only
  // seeks), so a list of many files in few folders asks the system once per folder, not per file.
  thread_local QString lastFolder;
  thread_local bool lastFolderRotating = false;
  const QString folder = FolderPart(path);
  if (folder.isEmpty() || folder != lastFolder) {
    struct stat folderInfo;
    lastFolder = folder;
    lastFolderRotating =
        statPath(folder.isEmpty() ? QStringLiteral(".") : folder, folderInfo) && onRotatingDisk(folderInfo.st_dev);
  }
  if (!lastFolderRotating)
    return false;
  struct stat info;
  if (!statPath(path, info) || !S_ISREG(info.st_mode) || info.st_size < SmallFileSize || !onRotatingDisk(info.st_dev))
    return false;
  // A read that may not wait tells whether the start of the file is in memory already.
  const TFileDescriptor file(::open(EncodeEscapedUtf8(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen())
    return false;
  static thread_local char probe[128 * 1024];
  const auto wanted = static_cast<ssize_t>(std::min<off_t>(info.st_size, sizeof probe));
  iovec buffer{probe, static_cast<std::size_t>(wanted)};
  return ::preadv2(file.Fd(), &buffer, 1, 0, RWF_NOWAIT) != wanted;
}

std::optional<std::uint64_t> RegularFileSize(const QString& path)
{
  struct stat info;
  if (!statPath(path, info) || !S_ISREG(info.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}
