#include "platform/RegularFile.h"

#include "text/EscapedUtf8.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

bool TRegularFileReader::Open(const QString& path)
{
  FFile.Close();
  const QByteArray name = EncodeEscapedUtf8(path);
  if (name.isEmpty() || name.contains('\0'))
    return false;
  struct stat info;
  if (OpenRegularFile(name.constData(), FFile, info) != 0)
    return false;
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
