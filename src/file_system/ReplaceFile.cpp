#include "file_system/ReplaceFile.h"

#include "file_system/PathText.h"
#include "file_system/RegularFileOpen.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>

// Each step below gives 0 or the errno value of the call that failed.
namespace {

using TOldFile = TWriteResult::TOldFile;

TWriteResult writeResult(int error, TOldFile old, int restoreError = 0)
{
  TWriteResult result;
  static_cast<TFileResult&>(result) = FileResultOf(error);
  if (error != 0) {
    result.OldFile = old;
    if (restoreError != 0)
      result.RestoreReason = FileResultOf(restoreError).Reason;
  }
  return result;
}

// The largest regular file this process may write: a write past it would end the process (SIGXFSZ).
off_t fileSizeLimit()
{
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(std::numeric_limits<off_t>::max()))
    return std::numeric_limits<off_t>::max();
  return static_cast<off_t>(limit.rlim_cur);
}

// Bytes written into a regular file at Offset, which then points past them; nothing past Limit.
int writeAt(const TWriteAt& write, int fd, QByteArrayView bytes, off_t& offset, off_t limit)
{
  if (bytes.size() > limit - offset)
    return EFBIG;
  const char* data = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, data, static_cast<std::size_t>(left), offset);
    if (n < 0 && errno == EINTR)
      continue;
    // A write that takes nothing sets no errno, and trying again would never end.
    if (n <= 0)
      return n < 0 ? errno : EIO;
    data += n;
    left -= n;
    offset += n;
  }
  return 0;
}

// Bytes written to what is no regular file, a FIFO or a device, which has no offset.
int writeAll(int fd, const QByteArray& bytes)
{
  off_t ignored = 0;
  return writeAt([](int to, const char* data, std::size_t size, off_t) { return ::write(to, data, size); }, fd, bytes,
                 ignored, std::numeric_limits<off_t>::max());
}

// The whole file from its start, or an errno value.
int readWhole(int fd, off_t size, QByteArray& bytes)
{
  bytes.resize(static_cast<qsizetype>(size));
  qsizetype done = 0;
  for (;;) {
    if (done == bytes.size())
      bytes.resize(bytes.size() + 4096);
    const ssize_t n = ::pread(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done), done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      break;
    done += n;
  }
  bytes.resize(done);
  return 0;
}

int reserve(int fd, off_t size)
{
  int result;
  do
    result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// Puts Old back as the file's whole content.
int restore(const TWriteAt& write, int fd, const QByteArray& old, off_t limit)
{
  off_t offset = 0;
  if (const int error = writeAt(write, fd, old, offset, limit))
    return error;
  if (::ftruncate(fd, old.size()) != 0 || ::fsync(fd) != 0)
    return errno;
  return 0;
}

// Opens an existing file that is no regular file for writing; a FIFO without a reader fails at once instead of waiting.
int writeAsItIs(const QByteArray& target, const std::function<QByteArray()>& blocks)
{
  TFileDescriptor file(::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen())
    return errno;
  const int flags = ::fcntl(file.Fd(), F_GETFL);
  if (flags < 0 || ::fcntl(file.Fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return errno;
  for (QByteArray block = blocks(); !block.isEmpty(); block = blocks())
    if (const int error = writeAll(file.Fd(), block))
      return error;
  return ::close(file.Release()) == 0 ? 0 : errno;
}

mode_t newFileMode()
{
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A list in a folder that forbids new files: its new bytes are gathered whole, to be reserved before
// the first old one is given up. Opened for reading too where it may be, for the copy of its old bytes.
TWriteResult rewriteInPlace(const QByteArray& target, const std::function<QByteArray()>& blocks)
{
  constexpr int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  TFileDescriptor file(::open(target.constData(), O_RDWR | flags));
  if (!file.IsOpen() && errno == EACCES)
    file = TFileDescriptor(::open(target.constData(), O_WRONLY | flags));
  struct stat info;
  if (!file.IsOpen() || ::fstat(file.Fd(), &info) != 0)
    return writeResult(errno, TOldFile::Kept);
  // Another file put in its place in between is not written: it was never asked for.
  if (!S_ISREG(info.st_mode))
    return writeResult(NotRegularFileError, TOldFile::Kept);
  QByteArray bytes;
  for (QByteArray block = blocks(); !block.isEmpty(); block = blocks())
    bytes.append(block);
  return RewriteInPlace(file.Fd(), bytes);
}

TWriteResult replaceFile(const QString& path, const std::function<QByteArray()>& blocks)
{
  const std::optional<QByteArray> encoded = SystemPath(path);
  if (!encoded)
    return writeResult(ENOENT, TOldFile::None);
  QByteArray target = *encoded;
  struct stat old;
  const bool exists = ::stat(target.constData(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode))
    return writeResult(S_ISDIR(old.st_mode) ? EISDIR : writeAsItIs(target, blocks), TOldFile::None);
  const TOldFile kept = exists ? TOldFile::Kept : TOldFile::None;
  // The new file goes beside the link's target, so the rename replaces the target, not the link.
  struct stat link;
  if (exists && ::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(target.constData(), nullptr);
    if (resolved == nullptr)
      return writeResult(errno, kept);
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
      return rewriteInPlace(target, blocks);
    return writeResult(errno, kept);
  }
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Only root may give the file back to its owner; anyone else makes it their own, as a new file would be.
    [[maybe_unused]] const int ignored = ::fchown(file.Fd(), old.st_uid, old.st_gid);
  }
  const TWriteAt write = ::pwrite;
  const off_t limit = fileSizeLimit();
  off_t size = 0;
  int error = 0;
  for (QByteArray block = blocks(); error == 0 && !block.isEmpty(); block = blocks())
    error = writeAt(write, file.Fd(), block, size, limit);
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
  return writeResult(error, kept);
}

} // namespace

QString WriteFailureText(const TWriteResult& result)
{
  switch (result.OldFile) {
  case TOldFile::None:
    break;
  case TOldFile::Kept:
    return result.Reason + QStringLiteral("; it is left as it was");
  case TOldFile::Lost:
    return result.Reason +
           QStringLiteral("; its old bytes could not be put back (%1), so it may be damaged").arg(result.RestoreReason);
  }
  return result.Reason;
}

TWriteResult ReplaceFile(const QString& path, const QByteArray& bytes)
{
  bool given = false;
  return ReplaceFile(path, [&bytes, &given] { return std::exchange(given, true) ? QByteArray() : bytes; });
}

TWriteResult ReplaceFile(const QString& path, const std::function<QByteArray()>& blocks)
{
  return replaceFile(path, blocks);
}

TWriteResult RewriteInPlace(int fd, QByteArrayView bytes, const TWriteAt& write)
{
  struct stat info;
  if (::fstat(fd, &info) != 0)
    return writeResult(errno, TOldFile::Kept);
  std::optional<QByteArray> old;
  const int access = ::fcntl(fd, F_GETFL);
  if (access < 0)
    return writeResult(errno, TOldFile::Kept);
  if ((access & O_ACCMODE) == O_RDWR) {
    old.emplace();
    if (const int error = readWhole(fd, info.st_size, *old))
      return writeResult(error, TOldFile::Kept);
  }
  const off_t size = static_cast<off_t>(bytes.size());
  const off_t limit = fileSizeLimit();
  if (size > limit)
    return writeResult(EFBIG, TOldFile::Kept);
  if (size > 0) {
    const int error = reserve(fd, size);
    // A file system that reserves nothing still lets the copy be written back.
    if (error != 0 && (!old || (error != EOPNOTSUPP && error != ENOSYS)))
      return writeResult(error, TOldFile::Kept);
  }
  off_t offset = 0;
  int error = writeAt(write, fd, bytes, offset, limit);
  if (error == 0 && size < info.st_size && ::ftruncate(fd, size) != 0)
    error = errno;
  if (error == 0 && ::fsync(fd) != 0)
    error = errno;
  if (error == 0)
    return {};
  // Without read access no copy was kept.
  if (!old)
    return writeResult(error, TOldFile::Lost, EACCES);
  const int restoreError = restore(write, fd, *old, limit);
  return writeResult(error, restoreError == 0 ? TOldFile::Kept : TOldFile::Lost, restoreError);
}
