#include "platform/DiskKind.h"

#include "hashing/RegularFileOpen.h"
#include "platform/FileStatus.h"
#include "platform/PathText.h"
#include "text/EscapedUtf8.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>

namespace {

// A small file costs one seek whatever the order; only long reads must not take turns.
constexpr off_t SmallFileSize = 1024 * 1024;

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
        StatPath(folder.isEmpty() ? QStringLiteral(".") : folder, folderInfo) && onRotatingDisk(folderInfo.st_dev);
  }
  if (!lastFolderRotating)
    return false;
  struct stat info;
  if (!StatPath(path, info) || !S_ISREG(info.st_mode) || info.st_size < SmallFileSize || !onRotatingDisk(info.st_dev))
    return false;
  // A read that may not wait tells whether the start of the file is in memory already.
  TFileDescriptor file;
  if (OpenRegularFile(EncodeEscapedUtf8(path).constData(), file, info) != 0)
    return false;
  static thread_local char probe[128 * 1024];
  const auto wanted = static_cast<ssize_t>(std::min<off_t>(info.st_size, sizeof probe));
  iovec buffer{probe, static_cast<std::size_t>(wanted)};
  return ::preadv2(file.Fd(), &buffer, 1, 0, RWF_NOWAIT) != wanted;
}
