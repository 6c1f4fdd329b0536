#include "platform/BlockDevices.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr off_t SmallFileSize = 1024 * 1024;

bool statPath(const QString& path, struct stat& info)
{
  if (path.isEmpty() || path.contains(QChar(u'\0')))
    return false;
  return ::stat(QFile::encodeName(path).constData(), &info) == 0;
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

bool WaitsForRotatingDisk(const QString& path)
{
  struct stat info;
  // A small file costs one seek whatever the order; only long reads must not take turns.
  if (!statPath(path, info) || !S_ISREG(info.st_mode) || info.st_size < SmallFileSize)
    return false;
  {
    static std::mutex lock;
    static std::map<dev_t, bool> rotating;
    const std::lock_guard<std::mutex> guard(lock);
    auto it = rotating.find(info.st_dev);
    if (it == rotating.end())
      it = rotating.emplace(info.st_dev, readRotational(info.st_dev)).first;
    if (!it->second)
      return false;
  }
  // A read that may not wait tells whether the start of the file is in memory already.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  static thread_local char probe[128 * 1024];
  const auto wanted = static_cast<ssize_t>(std::min<off_t>(info.st_size, sizeof probe));
  iovec buffer{probe, static_cast<std::size_t>(wanted)};
  const ssize_t got = ::preadv2(fd, &buffer, 1, 0, RWF_NOWAIT);
  ::close(fd);
  return got != wanted;
}

std::optional<std::uint64_t> RegularFileSize(const QString& path)
{
  struct stat info;
  if (!statPath(path, info) || !S_ISREG(info.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}
