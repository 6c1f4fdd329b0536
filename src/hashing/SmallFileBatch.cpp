#include "SmallFileBatch.h"

#include "Blake3.h"
#include "FileBlocks.h"
#include "file_system/ReadBuffer.h"
#include "file_system/RegularFileOpen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef VELMORA_HAVE_IO_URING
#include <fcntl.h>
#include <liburing.h>
#endif

std::function<void()> SmallFileBatchLookedAt;

namespace {

std::atomic<bool> readAheadEnabled{true};

struct TReadAheadFile {
  std::string Name;
  std::size_t Offset;
  std::size_t Size;
  // Made for a file read for BLAKE3.
  std::optional<TBlake3::TDigest> Blake3;
};

// What ReadSmallFilesAhead read on this thread, kept until its next call.
struct TReadAheadStore {
  TReadBuffer Bytes;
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
  void Reserve(std::size_t Size) { Bytes.Reserve(Used + Size, Used); }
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
  io_uring* Get() { return &FRing; }
  // After a failure the ring's state is unknown: it is not used again on this thread.
  void Break() { FBroken = true; }
  bool Broken() const { return FBroken; }

private:
  io_uring FRing{};
  bool FReady = false;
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
      store.Bytes.Abandon();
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

// The BLAKE3 digests of the store's files at Files, hashed together while the batch just read is
// still in the processor's caches.
void makeBlake3Digests(const std::size_t* files, std::size_t count)
{
  if (count == 0)
    return;
  std::array<TBlake3::TInput, SmallFileBatchSize> inputs;
  std::array<TBlake3::TDigest, SmallFileBatchSize> digests;
  for (std::size_t i = 0; i < count; ++i)
    inputs[i] = {store.Bytes.Data() + store.Files[files[i]].Offset, store.Files[files[i]].Size};
  TBlake3::DigestMany({inputs.data(), count}, {digests.data(), count});
  for (std::size_t i = 0; i < count; ++i)
    store.Files[files[i]].Blake3 = digests[i];
}

// One batch of at most SmallFileBatchSize names into the store, each read for Blake3[i]; false when
// the ring failed.
bool readBatch(TRing& ring, const std::string* names, const bool* blake3, std::size_t count,
               std::vector<bool>::iterator read)
{
  struct TCandidate {
    std::size_t Index;
    const std::string* Name;
    struct stat Looked;
    std::size_t Offset = 0;
    int Fd = -1;
    bool Whole = false;
  };
  std::vector<TCandidate> candidates;
  candidates.reserve(count);
  std::size_t room = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TCandidate candidate{i, &names[i], {}};
    // What is no regular file is never opened; a path too long for one call is left to the caller,
    // as is one with a NUL inside, which names no file.
    if (names[i].find('\0') != std::string::npos || ::stat(names[i].c_str(), &candidate.Looked) != 0 ||
        !S_ISREG(candidate.Looked.st_mode) || static_cast<std::uint64_t>(candidate.Looked.st_size) > SmallFileLimit)
      continue;
    candidate.Offset = room;
    // One byte more than the look found: a file that grew meanwhile reads long. Each file's read
    // starts on a cache line, where the kernel copies fastest.
    room = AlignedReadOffset(room + static_cast<std::size_t>(candidate.Looked.st_size) + 1);
    candidates.push_back(std::move(candidate));
  }
  if (candidates.empty())
    return true;
  if (SmallFileBatchLookedAt)
    SmallFileBatchLookedAt();
  store.Reserve(room);
  std::uint8_t* const bytes = store.Bytes.Data() + store.Used;

  io_uring* const uring = ring.Get();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    io_uring_sqe* entry = io_uring_get_sqe(uring);
    // Non-blocking, so that whatever replaced the file since cannot make the open wait.
    io_uring_prep_openat(entry, AT_FDCWD, candidates[i].Name->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    io_uring_sqe_set_data64(entry, i);
  }
  bool ok = submitAndWait(ring, static_cast<unsigned>(candidates.size()),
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
  for (TCandidate& candidate : candidates)
    candidate.Whole = candidate.Whole && IsOpenFileUnchanged(candidate.Fd, candidate.Looked);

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

  std::array<std::size_t, SmallFileBatchSize> forBlake3;
  std::size_t blake3Count = 0;
  for (const TCandidate& candidate : candidates) {
    if (candidate.Whole) {
      if (blake3[candidate.Index])
        forBlake3[blake3Count++] = store.Files.size();
      store.Files.push_back(
          {*candidate.Name, store.Used + candidate.Offset, static_cast<std::size_t>(candidate.Looked.st_size), {}});
      read[static_cast<std::ptrdiff_t>(candidate.Index)] = true;
    }
  }
  store.Used += room;
  makeBlake3Digests(forBlake3.data(), blake3Count);
  return true;
}

#endif

} // namespace

std::vector<bool> ReadSmallFilesAhead(const std::vector<std::string>& FileNames,
                                      [[maybe_unused]] const std::vector<THashAlgorithm>& Algorithms)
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
    bool blake3[SmallFileBatchSize];
    for (std::size_t i = 0; i < count; ++i)
      blake3[i] = first + i < Algorithms.size() && Algorithms[first + i] == THashAlgorithm::BLAKE3;
    if (!readBatch(ring, FileNames.data() + first, blake3, count, read.begin() + static_cast<std::ptrdiff_t>(first))) {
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

bool TakeFileReadAhead(const std::string& Name, const std::uint8_t*& Data, std::size_t& Size,
                       const std::uint8_t*& Blake3)
{
  for (std::size_t i = store.Next; i < store.Files.size(); ++i) {
    if (store.Files[i].Name == Name) {
      Data = store.Bytes.Data() + store.Files[i].Offset;
      Size = store.Files[i].Size;
      Blake3 = store.Files[i].Blake3 ? store.Files[i].Blake3->data() : nullptr;
      store.Next = i + 1;
      return true;
    }
  }
  return false;
}
