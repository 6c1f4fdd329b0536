#include "HashAlgSHA1_U.h"

#include "RegularFileOpen.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The engine is fed in chunks of this size...
constexpr std::size_t ChunkSize = 1024;
// ...taken from reads of this size, so a large file costs few system calls.
constexpr std::size_t ReadBlockSize = 256 * 1024;

// Files at least this large are read on a second thread while the first one hashes, so the copy
// out of the page cache no longer takes turns with the hash.
constexpr std::uint64_t ReadAheadSize = 4 * 1024 * 1024;
constexpr std::size_t ReadAheadBlocks = 4;

// Takes the file's blocks in order; returns false to stop.
using TBlockConsumer = std::function<bool(const std::uint8_t* Block, std::size_t Size)>;

// Reads up to Size bytes: the count, 0 at the end of the file, or -1 on a read error.
ssize_t readSome(int Fd, std::uint8_t* Buffer, std::size_t Size)
{
  for (;;) {
    const ssize_t n = ::read(Fd, Buffer, Size);
    if (n >= 0 || errno != EINTR)
      return n;
  }
}

// Every block to the end of the file; false on a read error or when Consume stops. A file of
// Expected bytes that fits one block is taken in one read: whether it grew meanwhile is told by the
// caller's check of its size after the read, so no second read is needed to meet its end.
bool readBlocks(int Fd, std::uint64_t Expected, const TBlockConsumer& Consume)
{
  // One buffer per thread: small files come by the thousand.
  thread_local const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[ReadBlockSize]);
  for (;;) {
    const ssize_t read = readSome(Fd, buffer.get(), ReadBlockSize);
    if (read <= 0)
      return read == 0;
    if (!Consume(buffer.get(), static_cast<std::size_t>(read)))
      return false;
    if (static_cast<std::uint64_t>(read) == Expected && Expected < ReadBlockSize)
      return true;
  }
}

// As readBlocks, with the reading done on a thread of its own a few blocks ahead of Consume.
bool readBlocksAhead(int Fd, const TBlockConsumer& Consume)
{
  struct TSlot {
    std::unique_ptr<std::uint8_t[]> Data{new std::uint8_t[ReadBlockSize]};
    ssize_t Size = 0;
    bool Full = false;
  };
  std::array<TSlot, ReadAheadBlocks> slots;
  std::mutex lock;
  std::condition_variable changed;
  bool stop = false;

  std::thread reader([&] {
    for (std::size_t i = 0;; i = (i + 1) % ReadAheadBlocks) {
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return stop || !slots[i].Full; });
        if (stop)
          return;
      }
      const ssize_t read = readSome(Fd, slots[i].Data.get(), ReadBlockSize);
      {
        const std::lock_guard<std::mutex> guard(lock);
        slots[i].Size = read;
        slots[i].Full = true;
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
      complete = slots[i].Size == 0;
      break;
    }
    if (!Consume(slots[i].Data.get(), static_cast<std::size_t>(slots[i].Size)))
      break;
    {
      const std::lock_guard<std::mutex> guard(lock);
      slots[i].Full = false;
    }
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

THashAlgSHA1::THashAlgSHA1(TComponent* AOwner) : THashAlg(AOwner), FEngine(std::make_unique<THashAlgSHA1Engine>())
{
  FDigestSize = 160;
}

THashAlgSHA1::~THashAlgSHA1() = default;

THashDigest THashAlgSHA1::HashText(const std::u16string& Text)
{
  // Longer texts than the classic 1001 code units are hashed whole.
  std::vector<std::uint8_t> bytes(Text.size());
  for (std::size_t k = 0; k < Text.size(); ++k)
    bytes[k] = static_cast<std::uint8_t>(Text[k] & 0xFF);

  TSHA1Context context;
  THashDigest digest{};
  FEngine->SHA1Init(context);
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left != 0) {
    const auto piece = static_cast<std::uint32_t>(left < 0x40000000u ? left : 0x40000000u);
    FEngine->SHA1Update(context, data, piece);
    data += piece;
    left -= piece;
  }
  FEngine->SHA1Final(digest.data(), context);
  return digest;
}

bool THashAlgSHA1::HashFile(const std::string& FileName, THashDigest& Digest)
{
  return HashFile(FileName, Digest, TReadProgress());
}

bool THashAlgSHA1::HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress)
{
  if (FileName.empty() || FileName.find('\0') != std::string::npos)
    return false;

  TFileDescriptor file;
  struct stat info;
  if (OpenRegularFile(FileName.c_str(), file, info) != 0)
    return false;
  if (static_cast<std::uint64_t>(info.st_size) > ReadBlockSize)
    ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  TSHA1Context context;
  FEngine->SHA1Init(context);
  std::uint64_t total = 0;
  const TBlockConsumer hashBlock = [&](const std::uint8_t* Block, std::size_t Size) {
    total += Size;
    if (Progress && !Progress(total))
      return false;
    for (std::size_t offset = 0; offset < Size; offset += ChunkSize) {
      const std::size_t chunk = Size - offset < ChunkSize ? Size - offset : ChunkSize;
      FEngine->SHA1Update(context, Block + offset, static_cast<std::uint32_t>(chunk));
    }
    return true;
  };
  const bool complete = static_cast<std::uint64_t>(info.st_size) >= ReadAheadSize
                            ? readBlocksAhead(file.Fd(), hashBlock)
                            : readBlocks(file.Fd(), static_cast<std::uint64_t>(info.st_size), hashBlock);
  // A file written while it was read gives bytes that never existed together: no checksum for them.
  struct stat after;
  const bool unchanged = ::fstat(file.Fd(), &after) == 0 && after.st_size == info.st_size &&
                         after.st_mtim.tv_sec == info.st_mtim.tv_sec && after.st_mtim.tv_nsec == info.st_mtim.tv_nsec;
  if (!complete || !unchanged) {
    // A digest of the bytes before a read error would pass for the file's own checksum.
    std::uint8_t discarded[20];
    FEngine->SHA1Final(discarded, context);
    return false;
  }
  FEngine->SHA1Final(Digest.data(), context);
  return true;
}

std::string THashAlgSHA1::DigestToHex(const THashDigest& Digest) const
{
  return THashAlg::DigestToHex(Digest);
}
