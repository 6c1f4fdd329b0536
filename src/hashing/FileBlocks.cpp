#include "FileBlocks.h"

#include "FileParts.h"
#include "ProcessorFeatures.h"
#include "SmallFileBatch.h"
#include "file_system/ReadBuffer.h"
#include "file_system/RegularFileOpen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Files at least this large are read on a second thread while the first one hashes, so the copy
// out of the page cache no longer takes turns with the hash.
constexpr std::uint64_t ReadAheadSize = 4 * 1024 * 1024;
// The reading thread, faster than the hash in the page cache, mostly waits for room: it is woken
// once half the blocks (ReadAheadBlocks) are free and fills them in a row, not once for every block
// (a wake-up is a system call on the hashing thread's path).
// How far ahead of its reads the read-ahead thread asks for the file, and in steps of how much.
constexpr std::uint64_t AskAheadBytes = 16 * 1024 * 1024;
constexpr std::uint64_t AskStepBytes = 2 * 1024 * 1024;

// A thread starts with the registers of the thread that started it. The window's thread leaves the
// upper halves of the vector registers in use after it draws, and the SHA instructions, which have
// only the older encoding, then wait on halves they never use: on some processors a file hashed a
// third slower. Each file is handed to the hash with them cleared.
#if defined(__x86_64__)
__attribute__((target("avx"))) void zeroUpperHalves()
{
  _mm256_zeroupper();
}

void clearUpperVectorHalves()
{
  if (ProcessorFeatures().Avx)
    zeroUpperHalves();
}
#else
void clearUpperVectorHalves()
{
}
#endif

// Reads up to Size bytes: the count, 0 at the end of the file, or -1 on a read error.
ssize_t readSome(int Fd, std::uint8_t* Buffer, std::size_t Size)
{
  for (;;) {
    const ssize_t n = ::read(Fd, Buffer, Size);
    if (n >= 0 || errno != EINTR)
      return n;
  }
}

// Why this thread's last ReadFileBlocks failed, for the caller to tell the user.
thread_local int lastReadFailure = 0;

// Files from this size on are read in parts at once: below it, waking the helpers costs about what they save.
constexpr std::uint64_t SplitFileSize = 4 * 1024 * 1024;
std::atomic<std::uint64_t> splitSmallestFile{SplitFileSize};
std::atomic<int> splitThreads{0};
thread_local bool readInOrder = false;

bool failed(int error)
{
  lastReadFailure = error;
  return false;
}

// One buffer per thread: small files come by the thousand.
std::uint8_t* threadBuffer()
{
  thread_local const TReadBuffer buffer(ReadBlockSize);
  return buffer.Data();
}

// Every block to the end of the file; false on a read error or when Consume stops.
bool readBlocks(int Fd, const TBlockConsumer& Consume)
{
  std::uint8_t* const buffer = threadBuffer();
  for (;;) {
    const ssize_t read = readSome(Fd, buffer, ReadBlockSize);
    if (read <= 0)
      return read == 0 || failed(errno);
    if (!Consume(buffer, static_cast<std::size_t>(read)))
      return false;
  }
}

// A file that fits one block, opened on the strength of the look before the open: mostly one
// read and one look at the open file after it. The first read stops at a block's size whatever was
// opened, so nothing put in the file's place can be read without end.
bool readSmallFile(int Fd, const struct stat& Looked, const TBlockConsumer& Consume)
{
  std::uint8_t* const buffer = threadBuffer();
  const ssize_t read = readSome(Fd, buffer, ReadBlockSize);
  if (read < 0)
    return failed(errno);
  if (read != Looked.st_size) {
    // Not the bytes the look promised: a file that changed, one put in its place, one that a file
    // system hands over in pieces, or one of the kernel's whose size says nothing of its bytes
    // (/proc, /sys). Only the regular file looked at is read on.
    struct stat opened;
    if (::fstat(Fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != Looked.st_dev ||
        opened.st_ino != Looked.st_ino)
      return failed(FileChangedError);
    if (read > 0 && !(Consume(buffer, static_cast<std::size_t>(read)) && readBlocks(Fd, Consume)))
      return false;
  } else if (read > 0 && !Consume(buffer, static_cast<std::size_t>(read))) {
    return false;
  }
  // A file written while it was read gives bytes that never existed together: no checksum for them.
  return IsOpenFileUnchanged(Fd, Looked) || failed(FileChangedError);
}

// As readBlocks, with the reading done on a thread of its own a few blocks ahead of Consume.
bool readBlocksAhead(int Fd, const TBlockConsumer& Consume, const TBlockPrepare& Prepare)
{
  struct TSlot {
    TReadBuffer Bytes{ReadBlockSize};
    ssize_t Size = 0;
    int Error = 0;
    bool Full = false;
  };
  std::array<TSlot, ReadAheadBlocks> slots;
  std::mutex lock;
  std::condition_variable changed;
  std::size_t full = 0;
  bool stop = false;

  std::thread reader([&] {
    // The kernel is asked for the bytes well ahead of the reads, so that a disk read cold has many
    // requests in flight rather than the few of its own read-ahead; in the page cache this costs a look.
    std::uint64_t offset = 0;
    std::uint64_t asked = 0;
    for (std::size_t i = 0;; i = (i + 1) % ReadAheadBlocks) {
      if (asked < offset + AskAheadBytes) {
        ::posix_fadvise(Fd, static_cast<off_t>(asked), static_cast<off_t>(AskStepBytes), POSIX_FADV_WILLNEED);
        asked += AskStepBytes;
      }
      {
        std::unique_lock<std::mutex> guard(lock);
        // Both threads go round the slots in turn: when this one is full, all are.
        if (slots[i].Full)
          changed.wait(guard, [&] { return stop || full <= ReadAheadBlocks / 2; });
        if (stop)
          return;
      }
      const ssize_t read = readSome(Fd, slots[i].Bytes.Data(), ReadBlockSize);
      const int error = read < 0 ? errno : 0;
      if (read > 0 && Prepare)
        Prepare(slots[i].Bytes.Data(), static_cast<std::size_t>(read), offset);
      offset += read > 0 ? static_cast<std::uint64_t>(read) : 0;
      {
        const std::lock_guard<std::mutex> guard(lock);
        slots[i].Size = read;
        slots[i].Error = error;
        slots[i].Full = true;
        ++full;
      }
      changed.notify_all();
      if (read <= 0)
        return;
    }
  });

  bool complete = false;
  for (std::size_t i = 0;; i = (i + 1) % ReadAheadBlocks) {
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return slots[i].Full; });
    }
    if (slots[i].Size <= 0) {
      complete = slots[i].Size == 0 || failed(slots[i].Error);
      break;
    }
    if (!Consume(slots[i].Bytes.Data(), static_cast<std::size_t>(slots[i].Size)))
      break;
    bool wake = false;
    {
      const std::lock_guard<std::mutex> guard(lock);
      slots[i].Full = false;
      wake = --full == ReadAheadBlocks / 2;
    }
    if (wake)
      changed.notify_all();
  }
  {
    const std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  changed.notify_all();
  reader.join();
  return complete;
}

} // namespace

bool ReadFileBlocks(const std::string& FileName, const TReadProgress& Progress, const TBlockConsumer& Consume,
                    const TBlockPrepare& Prepare, const TDigestMade& TakeBlake3, const TFileParts* Parts)
{
  lastReadFailure = 0;
  if (FileName.empty() || FileName.find('\0') != std::string::npos)
    return failed(ENOENT);
  clearUpperVectorHalves();

  std::uint64_t total = 0;
  const TBlockConsumer consume = [&](const std::uint8_t* Block, std::size_t Size) {
    total += Size;
    if (Progress && !Progress(total))
      return false;
    return Consume(Block, Size);
  };
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  const std::uint8_t* blake3 = nullptr;
  if (TakeFileReadAhead(FileName, bytes, size, blake3)) {
    if (blake3 == nullptr || !TakeBlake3)
      return size == 0 || consume(bytes, size);
    // Hashed already with its batch: its bytes count as read.
    if (size > 0 && Progress && !Progress(size))
      return false;
    TakeBlake3(blake3);
    return true;
  }

  TFileDescriptor file;
  struct stat info;
  if (const int error = OpenLookedAtFile(FileName.c_str(), file, info))
    return failed(error);
  // Most files are small, and for them the look at the open file is the one after the read.
  if (static_cast<std::uint64_t>(info.st_size) < ReadBlockSize)
    return readSmallFile(file.Fd(), info, consume);

  // A larger file is read block after block: first the open file must be a regular one.
  if (::fstat(file.Fd(), &info) != 0)
    return failed(errno);
  if (!S_ISREG(info.st_mode))
    return failed(FileChangedError);
  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  if (Parts && !readInOrder && fileSize >= splitSmallestFile.load(std::memory_order_relaxed)) {
    const int forced = splitThreads.load(std::memory_order_relaxed);
    const int threads = forced > 0 ? forced : UsableProcessors();
    const std::uint64_t partBytes = threads > 1 ? Parts->Plan(fileSize, threads) : fileSize;
    if (partBytes < fileSize) {
      const int error = ReadFileParts(file.Fd(), fileSize, partBytes, threads, *Parts, Progress, threadBuffer());
      if (error == PartsStopped)
        return false;
      if (error != 0)
        return failed(error);
      return IsOpenFileUnchanged(file.Fd(), info) || failed(FileChangedError);
    }
  }
  ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const bool complete = static_cast<std::uint64_t>(info.st_size) >= ReadAheadSize
                            ? readBlocksAhead(file.Fd(), consume, Prepare)
                            : readBlocks(file.Fd(), consume);
  // A file written while it was read gives bytes that never existed together: no checksum for them.
  return complete && (IsOpenFileUnchanged(file.Fd(), info) || failed(FileChangedError));
}

int LastReadFailure()
{
  return lastReadFailure;
}

int UsableProcessors()
{
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
             ? CPU_COUNT(&allowed)
             : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

TReadInOrder::TReadInOrder(bool InOrder) : FBefore(readInOrder)
{
  readInOrder = InOrder || readInOrder;
}

TReadInOrder::~TReadInOrder()
{
  readInOrder = FBefore;
}

TSplitReading SetSplitReading(const TSplitReading& Settings)
{
  return {splitSmallestFile.exchange(Settings.SmallestFile), splitThreads.exchange(Settings.Threads)};
}
