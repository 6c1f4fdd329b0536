#include "SmallFileBatch.h"

#include "FileBlocks.h"
#include "file_system/RegularFileOpen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef VELMORA_HAVE_IO_URING
#include <fcntl.h>
#include <liburing.h>
#include <sys/sysmacros.h>
#endif

std::function<void()> SmallFileBatchLookedAt;

namespace {

std::atomic<bool> readAheadEnabled{true};

struct TReadAheadFile {
  std::string Name;
  std::size_t Offset;
  std::size_t Size;
};

// What ReadSmallFilesAhead read on this thread, kept until its next call.
struct TReadAheadStore {
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::size_t Capacity = 0;
  std::size_t Used = 0;
  std::vector<TReadAheadFile> Files;
  // Files are taken in the order they were read: the search for the next one starts here.
  std::size_t Next = 0;

  void Clear()
  {
    Used = 0;
    Files.clear();
    Next = 0;
  }
  // Room for Size more bytes; what is kept already moves with it.
  void Reserve(std::size_t Size)
  {
    if (Used + Size <= Capacity)
      return;
    const std::size_t capacity = std::max(Used + Size, 2 * Capacity);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[capacity]);
    if (Used > 0)
      std::copy(Bytes.get(), Bytes.get() + Used, bytes.get());
    Bytes = std::move(bytes);
    Capacity = capacity;
  }
};

thread_local TReadAheadStore store;

#ifdef VELMORA_HAVE_IO_URING

// Set once the kernel or a container refused io_uring: no thread asks again.
std::atomic<bool> uringRefused{false};

// This thread's ring, made when it is first wanted, with the three operations a batch needs.
class TRing {
public:
  TRing()
  {
    if (uringRefused.load(std::memory_order_relaxed))
      return;
    if (io_uring_queue_init(SmallFileBatchSize, &FRing, 0) != 0) {
      uringRefused = true;
      return;
    }
    io_uring_probe* probe = io_uring_get_probe_ring(&FRing);
    FReady = probe && io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
             io_uring_opcode_supported(probe, IORING_OP_READ) && io_uring_opcode_supported(probe, IORING_OP_CLOSE);
    FStatx = FReady && io_uring_opcode_supported(probe, IORING_OP_STATX);
    if (probe)
      io_uring_free_probe(probe);
    if (!FReady) {
      io_uring_queue_exit(&FRing);
      uringRefused = true;
    }
  }
  ~TRing()
  {
    if (FReady)
      io_uring_queue_exit(&FRing);
  }
  TRing(const TRing&) = delete;
  TRing& operator=(const TRing&) = delete;

  bool Ready() const { return FReady; }
  // Whether the looks at a batch's files go through the ring too, one call for all of them.
  bool Statx() const { return FStatx; }
  io_uring* Get() { return &FRing; }
  // After a failure the ring's state is unknown: it is not used again on this thread.
  void Break() { FBroken = true; }
  bool Broken() const { return FBroken; }

private:
  io_uring FRing{};
  bool FReady = false;
  bool FStatx = false;
  bool FBroken = false;
};

// Submits the Count entries prepared and hands each completion to Done(index, result). False when
// the ring failed; the ring is then broken, and memory the kernel may still write into is never freed.
template <typename TDone>
bool submitAndWait(TRing& ring, unsigned count, TDone done)
{
  unsigned submitted = 0;
  while (submitted < count) {
    const int n = io_uring_submit(ring.Get());
    if (n == -EINTR)
      continue;
    if (n <= 0)
      break;
    submitted += static_cast<unsigned>(n);
  }
  for (unsigned i = 0; i < submitted; ++i) {
    io_uring_cqe* completion = nullptr;
    int error;
    while ((error = io_uring_wait_cqe(ring.Get(), &completion)) == -EINTR) {
    }
    if (error != 0) {
      ring.Break();
      // The reads still in flight write into the store's bytes: those are let go of, never freed.
      (void)store.Bytes.release();
      store.Capacity = 0;
      store.Clear();
      return false;
    }
    done(static_cast<std::size_t>(completion->user_data), completion->res);
    io_uring_cqe_seen(ring.Get(), completion);
  }
  if (submitted < count) {
    ring.Break();
    return false;
  }
  return true;
}

// What a look through the ring needs of a file, and what a look by stat gives.
constexpr unsigned LookMask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME;

struct stat lookOf(const struct statx& looked)
{
  struct stat out{};
  out.st_mode = looked.stx_mode;
  out.st_dev = makedev(looked.stx_dev_major, looked.stx_dev_minor);
  out.st_ino = looked.stx_ino;
  out.st_size = static_cast<off_t>(looked.stx_size);
  out.st_mtim = {static_cast<time_t>(looked.stx_mtime.tv_sec), static_cast<long>(looked.stx_mtime.tv_nsec)};
  return out;
}

// As IsOpenFileUnchanged compares an open file with its look.
bool isSameLook(const struct stat& after, const struct stat& before)
{
  return S_ISREG(after.st_mode) && after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
         after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

// One batch of at most SmallFileBatchSize names into the store; false when the ring failed.
bool readBatch(TRing& ring, const std::string* names, std::size_t count, std::vector<bool>::iterator read)
{
  struct TCandidate {
    std::size_t Index;
    const std::string* Name;
    struct stat Looked;
    std::size_t Offset = 0;
    int Fd = -1;
    bool Whole = false;
  };
  io_uring* const uring = ring.Get();
  // The looks before the opens: through the ring, one call for the batch, where the kernel can.
  std::array<struct statx, SmallFileBatchSize> looks;
  std::array<int, SmallFileBatchSize> lookResults;
  lookResults.fill(-1);
  bool ok = true;
  if (ring.Statx()) {
    unsigned asked = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (names[i].find('\0') != std::string::npos)
        continue;
      io_uring_sqe* entry = io_uring_get_sqe(uring);
      io_uring_prep_statx(entry, AT_FDCWD, names[i].c_str(), 0, LookMask, &looks[i]);
      io_uring_sqe_set_data64(entry, i);
      ++asked;
    }
    ok = submitAndWait(ring, asked, [&](std::size_t i, int result) { lookResults[i] = result; });
  }
  std::vector<TCandidate> candidates;
  candidates.reserve(count);
  std::size_t room = 0;
  for (std::size_t i = 0; ok && i < count; ++i) {
    TCandidate candidate{i, &names[i], {}};
    // What is no regular file is never opened; a path too long for one call is left to the caller,
    // as is one with a NUL inside, which names no file.
    if (names[i].find('\0') != std::string::npos)
      continue;
    if (ring.Statx()) {
      if (lookResults[i] != 0)
        continue;
      candidate.Looked = lookOf(looks[i]);
    } else if (::stat(names[i].c_str(), &candidate.Looked) != 0) {
      continue;
    }
    if (!S_ISREG(candidate.Looked.st_mode) || static_cast<std::uint64_t>(candidate.Looked.st_size) > SmallFileLimit)
      continue;
    candidate.Offset = room;
    // One byte more than the look found: a file that grew meanwhile reads long.
    room += static_cast<std::size_t>(candidate.Looked.st_size) + 1;
    candidates.push_back(std::move(candidate));
  }
  if (!ok)
    return false;
  if (candidates.empty())
    return true;
  if (SmallFileBatchLookedAt)
    SmallFileBatchLookedAt();
  store.Reserve(room);
  std::uint8_t* const bytes = store.Bytes.get() + store.Used;

  for (std::size_t i = 0; i < candidates.size(); ++i) {
    io_uring_sqe* entry = io_uring_get_sqe(uring);
    // Non-blocking, so that whatever replaced the file since cannot make the open wait.
    io_uring_prep_openat(entry, AT_FDCWD, candidates[i].Name->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    io_uring_sqe_set_data64(entry, i);
  }
  ok = submitAndWait(ring, static_cast<unsigned>(candidates.size()),
                          [&](std::size_t i, int result) { candidates[i].Fd = result >= 0 ? result : -1; });

  unsigned reads = 0;
  for (std::size_t i = 0; ok && i < candidates.size(); ++i) {
    if (candidates[i].Fd < 0)
      continue;
    io_uring_sqe* entry = io_uring_get_sqe(uring);
    io_uring_prep_read(entry, candidates[i].Fd, bytes + candidates[i].Offset,
                       static_cast<unsigned>(candidates[i].Looked.st_size) + 1, 0);
    io_uring_sqe_set_data64(entry, i);
    ++reads;
  }
  ok = ok && submitAndWait(ring, reads, [&](std::size_t i, int result) {
         candidates[i].Whole = result == candidates[i].Looked.st_size;
       });

  // The look after the read: the descriptor must be the regular file looked at, unchanged.
  if (ok && ring.Statx()) {
    unsigned asked = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (!candidates[i].Whole)
        continue;
      io_uring_sqe* entry = io_uring_get_sqe(uring);
      io_uring_prep_statx(entry, candidates[i].Fd, "", AT_EMPTY_PATH, LookMask, &looks[i]);
      io_uring_sqe_set_data64(entry, i);
      ++asked;
    }
    ok = submitAndWait(ring, asked, [&](std::size_t i, int result) {
      candidates[i].Whole = result == 0 && isSameLook(lookOf(looks[i]), candidates[i].Looked);
    });
  } else {
    for (TCandidate& candidate : candidates)
      candidate.Whole = candidate.Whole && IsOpenFileUnchanged(candidate.Fd, candidate.Looked);
  }

  unsigned closes = 0;
  for (TCandidate& candidate : candidates) {
    if (candidate.Fd < 0)
      continue;
    if (!ok) {
      ::close(candidate.Fd);
      continue;
    }
    io_uring_sqe* entry = io_uring_get_sqe(uring);
    io_uring_prep_close(entry, candidate.Fd);
    io_uring_sqe_set_data64(entry, 0);
    ++closes;
  }
  // A close that fails has released its descriptor all the same.
  ok = ok && submitAndWait(ring, closes, [](std::size_t, int) {});
  if (!ok)
    return false;

  for (const TCandidate& candidate : candidates) {
    if (candidate.Whole) {
      store.Files.push_back(
          {*candidate.Name, store.Used + candidate.Offset, static_cast<std::size_t>(candidate.Looked.st_size)});
      read[static_cast<std::ptrdiff_t>(candidate.Index)] = true;
    }
  }
  store.Used += room;
  return true;
}

#endif

} // namespace

std::vector<bool> ReadSmallFilesAhead(const std::vector<std::string>& FileNames)
{
  store.Clear();
  std::vector<bool> read(FileNames.size(), false);
#ifdef VELMORA_HAVE_IO_URING
  if (FileNames.empty() || !readAheadEnabled.load(std::memory_order_relaxed))
    return read;
  thread_local TRing ring;
  if (!ring.Ready() || ring.Broken())
    return read;
  for (std::size_t first = 0; first < FileNames.size(); first += SmallFileBatchSize) {
    const std::size_t count = std::min<std::size_t>(SmallFileBatchSize, FileNames.size() - first);
    if (!readBatch(ring, FileNames.data() + first, count, read.begin() + static_cast<std::ptrdiff_t>(first))) {
      // What the failed batch read is not known whole: none of it is kept.
      std::fill(read.begin(), read.end(), false);
      store.Clear();
      break;
    }
  }
#endif
  return read;
}

bool SetSmallFilesReadAhead(bool Enabled)
{
  return readAheadEnabled.exchange(Enabled);
}

bool TakeFileReadAhead(const std::string& Name, const std::uint8_t*& Data, std::size_t& Size)
{
  for (std::size_t i = store.Next; i < store.Files.size(); ++i) {
    if (store.Files[i].Name == Name) {
      Data = store.Bytes.get() + store.Files[i].Offset;
      Size = store.Files[i].Size;
      store.Next = i + 1;
      return true;
    }
  }
  return false;
}
