#include "file_system/DiskKind.h"

#include "file_system/ReadBuffer.h"
#include "file_system/RegularFileOpen.h"
#include "file_system/FileStatus.h"
#include "file_system/PathText.h"
#include "text/EscapedUtf8.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <utility>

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

// Whether a disk that says it rotates behaves so: reaching a block that no cache holds takes it
// milliseconds (a seek and a turn), where a solid-state or virtual disk that only says so, as many
// virtual machines' disks do, answers in a fraction of one. Measured by reads of a few blocks of the
// file, past the page cache; none when the file cannot be read so.
std::optional<bool> seeksSlowly(const QString& path, off_t size)
{
  using namespace std::chrono;
  constexpr off_t Block = 4096;
  const std::optional<QByteArray> name = SystemPath(path);
  if (!name)
    return std::nullopt;
  const int fd = ::open(name->constData(), O_RDONLY | O_DIRECT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  TFileDescriptor file(fd);
  // On the heap, made by the threads that measure: every thread's own storage is cleared when it starts.
  static thread_local const TReadBuffer block(Block);
  std::uint8_t* const buffer = block.Data();
  const off_t last = std::max<off_t>(0, (size - 1) / Block * Block);
  const off_t offsets[] = {0, last / 2 / Block * Block, last};
  steady_clock::duration slowest{};
  for (std::size_t i = 0; i < std::size(offsets); ++i) {
    if (i > 0 && offsets[i] == offsets[i - 1])
      continue;
    const auto start = steady_clock::now();
    if (::pread(file.Fd(), buffer, Block, offsets[i]) < 0)
      return std::nullopt;
    slowest = std::max(slowest, steady_clock::now() - start);
  }
  return slowest >= 2ms;
}

// What is known of a disk: what it says, and once measured, what it does.
struct TDisk {
  bool SaysRotating = false;
  std::optional<bool> SeeksSlowly;
  bool SmallFileMet = false;
  bool Rotating() const { return SaysRotating && SeeksSlowly.value_or(true); }
};

std::mutex disksLock;
std::map<dev_t, TDisk> disks;

TDisk diskOf(dev_t device)
{
  const std::lock_guard<std::mutex> guard(disksLock);
  auto it = disks.find(device);
  if (it == disks.end())
    it = disks.emplace(device, TDisk{readRotational(device), std::nullopt}).first;
  return it->second;
}

// True the first time only: a disk not yet measured is spared the measurement for its first small file.
bool firstSmallFile(dev_t device)
{
  const std::lock_guard<std::mutex> guard(disksLock);
  return !std::exchange(disks[device].SmallFileMet, true);
}

void measured(dev_t device, bool slowly)
{
  const std::lock_guard<std::mutex> guard(disksLock);
  disks[device].SeeksSlowly = slowly;
}

} // namespace

bool WaitsForRotatingDisk(const QString& path, std::optional<std::uint64_t> knownSize)
{
  if (knownSize && *knownSize < static_cast<std::uint64_t>(SmallFileSize))
    return false;
  // A file lies on its folder's disk (links and mount points aside, where a wrong guess costs only
  // seeks), so a list of many files in few folders asks the system once per folder, not per file.
  thread_local std::optional<QString> lastFolder;
  thread_local dev_t lastDevice = 0;
  thread_local bool lastFolderRotating = false;
  const QString folder = FolderPart(path);
  if (folder != lastFolder) {
    struct stat folderInfo;
    lastFolder = folder;
    lastFolderRotating = StatPath(folder.isEmpty() ? QStringLiteral(".") : folder, folderInfo);
    lastDevice = lastFolderRotating ? folderInfo.st_dev : 0;
  }
  // A disk taken to rotate is asked again each time: it may have been measured since. One that does
  // not stays so.
  lastFolderRotating = lastFolderRotating && diskOf(lastDevice).Rotating();
  if (!lastFolderRotating)
    return false;
  struct stat info;
  if (!StatPath(path, info) || !S_ISREG(info.st_mode))
    return false;
  TDisk disk = diskOf(info.st_dev);
  // A small file never waits, whatever the disk; a check of one small file would spend a good part of
  // its time measuring the disk, which the next file measures if there is one.
  if (disk.SaysRotating && !disk.SeeksSlowly && info.st_size < SmallFileSize && firstSmallFile(info.st_dev))
    return false;
  if (disk.SaysRotating && !disk.SeeksSlowly) {
    if (const std::optional<bool> slowly = seeksSlowly(path, info.st_size)) {
      measured(info.st_dev, *slowly);
      disk.SeeksSlowly = slowly;
    }
  }
  if (info.st_size < SmallFileSize || !disk.Rotating())
    return false;
  // A read that may not wait tells whether the start of the file is in memory already.
  TFileDescriptor file;
  if (OpenRegularFile(EncodeEscapedUtf8(path).constData(), file, info) != 0)
    return false;
  constexpr std::size_t ProbeSize = 128 * 1024;
  static thread_local const TReadBuffer probe(ProbeSize);
  const auto wanted = static_cast<ssize_t>(std::min<off_t>(info.st_size, ProbeSize));
  iovec buffer{probe.Data(), static_cast<std::size_t>(wanted)};
  return ::preadv2(file.Fd(), &buffer, 1, 0, RWF_NOWAIT) != wanted;
}
