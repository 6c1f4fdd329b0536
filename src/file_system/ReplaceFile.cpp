#include "file_system/ReplaceFile.h"

#include "file_system/RegularFileOpen.h"
#include "file_system/PathText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Each step below gives 0 or the errno value of the call that failed.
namespace {

int writeAll(int fd, const QByteArray& bytes)
{
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR)
      continue;
    // A write that takes nothing sets no errno, and trying again would never end.
    if (n <= 0)
      return n < 0 ? errno : EIO;
    data += n;
    left -= n;
  }
  return 0;
}

// Every block, in order; Written counts the bytes.
int writeBlocks(int fd, const std::function<QByteArray()>& blocks, qsizetype& written)
{
  written = 0;
  for (QByteArray block = blocks(); !block.isEmpty(); block = blocks()) {
    if (const int error = writeAll(fd, block))
      return error;
    written += block.size();
  }
  return 0;
}

// Opens an existing file for writing; a FIFO without a reader fails at once instead of waiting.
int writeInPlace(const QByteArray& target, const std::function<QByteArray()>& blocks, bool truncate)
{
  TFileDescriptor file(::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen())
    return errno;
  const int flags = ::fcntl(file.Fd(), F_GETFL);
  if (flags < 0 || ::fcntl(file.Fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return errno;
  qsizetype written = 0;
  if (const int error = writeBlocks(file.Fd(), blocks, written))
    return error;
  if (truncate && ::ftruncate(file.Fd(), written) != 0)
    return errno;
  return ::close(file.Release()) == 0 ? 0 : errno;
}

mode_t newFileMode()
{
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

int replaceFile(const QString& path, const std::function<QByteArray()>& blocks)
{
  const std::optional<QByteArray> encoded = SystemPath(path);
  if (!encoded)
    return ENOENT;
  QByteArray target = *encoded;
  struct stat old;
  const bool exists = ::stat(target.constData(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode))
    return S_ISDIR(old.st_mode) ? EISDIR : writeInPlace(target, blocks, false);
  // The new file goes beside the link's target, so the rename replaces the target, not the link.
  struct stat link;
  if (exists && ::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(target.constData(), nullptr);
    if (resolved == nullptr)
      return errno;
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
    return errno;
  }
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Only root may give the file back to its owner; anyone else makes it their own, as a new file would be.
    [[maybe_unused]] const int ignored = ::fchown(file.Fd(), old.st_uid, old.st_gid);
  }
  qsizetype size = 0;
  int error = writeBlocks(file.Fd(), blocks, size);
  if (error == 0 && ::fchmod(file.Fd(), exists ? old.st_mode & 07777 : newFileMode()) != 0)
    error = errno;
  if (error == 0 && ::fsync(file.Fd()) != 0)
    error = errno;
  if (::close(file.Release()) != 0 && error == 0)
    error = errno;
  if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
    error = errno;
  if (error != 0)
    ::unlink(temporary.constData());
  return error;
}

} // namespace

TFileResult ReplaceFile(const QString& path, const QByteArray& bytes)
{
  bool given = false;
  return ReplaceFile(path, [&bytes, &given] { return std::exchange(given, true) ? QByteArray() : bytes; });
}

TFileResult ReplaceFile(const QString& path, const std::function<QByteArray()>& blocks)
{
  return FileResultOf(replaceFile(path, blocks));
}
