#include "file_system/RegularFile.h"

#include "file_system/PathText.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

TFileResult TRegularFileReader::Open(const QString& path)
{
  FFile.Close();
  const std::optional<QByteArray> name = SystemPath(path);
  struct stat info;
  const int error = name ? OpenRegularFile(name->constData(), FFile, info) : ENOENT;
  if (error == 0)
    FSize = static_cast<qsizetype>(info.st_size);
  return FileResultOf(error);
}

TFileResult TRegularFileReader::Read(QByteArray& block, qsizetype size)
{
  block.resize(size);
  for (;;) {
    const ssize_t n = ::read(FFile.Fd(), block.data(), static_cast<std::size_t>(size));
    if (n >= 0) {
      block.truncate(static_cast<qsizetype>(n));
      return {};
    }
    if (errno != EINTR) {
      const int error = errno;
      block.clear();
      return FileResultOf(error);
    }
  }
}

TFileResult ReadRegularFile(const QString& path, QByteArray& bytes, qsizetype limit)
{
  TRegularFileReader file;
  if (TFileResult opened = file.Open(path); !opened)
    return opened;
  QByteArray data;
  data.reserve(limit < 0 ? file.Size() : std::min(limit, file.Size()));
  QByteArray block;
  while (limit < 0 || data.size() < limit) {
    const qsizetype asked = limit < 0 ? 64 * 1024 : std::min<qsizetype>(64 * 1024, limit - data.size());
    if (TFileResult read = file.Read(block, asked); !read)
      return read;
    if (block.isEmpty())
      break;
    data.append(block);
  }
  bytes = std::move(data);
  return {};
}
