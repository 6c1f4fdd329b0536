// The bytes of a file, read for hashing: large blocks, a second thread reading ahead on large files.
#pragma once

#include "HashAlgorithm.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Takes the file's blocks in order; returns false to stop.
using TBlockConsumer = std::function<bool(const std::uint8_t* Block, std::size_t Size)>;
// Told the number of bytes read so far after every read; returning false abandons the file.
using TReadProgress = std::function<bool(std::uint64_t BytesRead)>;

// Work on a block that a file read ahead lets the reading thread do, right after its read and before
// Consume gets the block: the block, its size and where in the file it starts.
using TBlockPrepare = std::function<void(const std::uint8_t* Block, std::size_t Size, std::uint64_t Offset)>;
// The BLAKE3 digest of a small file read ahead, made with those of the other files of its batch: 32 bytes.
using TDigestMade = std::function<void(const std::uint8_t* Digest)>;
// How many blocks the reading thread reads ahead of Consume: it prepares a block only once Consume has
// returned for the one this many blocks before it.
constexpr std::size_t ReadAheadBlocks = 8;
// Reads of this size, so a large file costs few system calls.
constexpr std::size_t ReadBlockSize = 256 * 1024;

// What reading a large file in parts at once needs, where the file may be (see ReadFileBlocks): the
// parts' size, and what takes each part's bytes, called on the thread that reads the part.
struct TFileParts {
  // The bytes of each part but the last for a file of Size bytes read by Threads threads at once, a
  // multiple of ReadBlockSize; the file's size or more has it read whole, in order.
  std::function<std::uint64_t(std::uint64_t Size, int Threads)> Plan;
  // The part's blocks, in order, all of the same size but the last.
  std::function<void(std::size_t Part, const std::uint8_t* Block, std::size_t Size)> Consume;
  // After the part's last block.
  std::function<void(std::size_t Part)> Done;
};

// Hands every byte of the named regular file (a path in the file system's own bytes) to Consume.
// False when the file cannot be opened or is no regular file, on a read error part way, when
// Progress or Consume stop, and when the file's size or modification time changed while it was read.
// Prepare, if given, is called with every block of a file read ahead (only those), on the reading thread.
// TakeBlake3, if given, is handed the digest of a small file that ReadSmallFilesAhead read for BLAKE3
// in place of its bytes, which Consume then never sees; Progress is told its size all the same.
// Parts, if given, has a large file read in parts at once on the processors the process may use, its
// bytes going to Parts in place of Consume and Prepare, with Progress told the bytes of every part on
// this thread: not a file smaller than SetSplitReading's SmallestFile, nor one read in order (TReadInOrder).
bool ReadFileBlocks(const std::string& FileName, const TReadProgress& Progress, const TBlockConsumer& Consume,
                    const TBlockPrepare& Prepare = {}, const TDigestMade& TakeBlake3 = {},
                    const TFileParts* Parts = nullptr);
// Why the last ReadFileBlocks on this thread returned false: an errno value, one of OpenRegularFile's
// (RegularFileOpen.h) or FileChangedError; 0 when Progress or Consume stopped it.
int LastReadFailure();

// The processors this process may run on (sched_getaffinity), which a container or taskset may hold
// below those the machine has: what the threads that hash at once are counted by.
int UsableProcessors();

// While one lives, the files this thread reads are read by this thread alone, from start to end: a
// rotating disk whose head would seek between parts read at once wants them so.
class TReadInOrder {
public:
  explicit TReadInOrder(bool InOrder = true);
  ~TReadInOrder();
  TReadInOrder(const TReadInOrder&) = delete;
  TReadInOrder& operator=(const TReadInOrder&) = delete;

private:
  bool FBefore;
};

// Which files are read in parts at once where the reader allows it: for tests and benchmarks.
struct TSplitReading {
  // Files smaller than this are read by one thread.
  std::uint64_t SmallestFile;
  // The threads that read one file at once, its own among them; 0 for as many as UsableProcessors.
  int Threads;
};
// Sets how files are split from now on; returns the setting before.
TSplitReading SetSplitReading(const TSplitReading& Settings);

// Reads together, ahead of their turn, those of the named files that are small regular files, where
// the system lets a few calls open, read and close many files at once (io_uring): the calls of
// ReadFileBlocks on this thread take those files' bytes from memory, each once, until the next call
// of this one; an empty list lets go of them. Tells, name by name, which files were read. The
// others, and every file where the system refuses, are read by ReadFileBlocks as always. Algorithms,
// name by name where given, tells what each file is read for: those read for BLAKE3 are hashed right
// after their batch is read, many at once (TBlake3::DigestMany), and no other is hashed ahead.
std::vector<bool> ReadSmallFilesAhead(const std::vector<std::string>& FileNames,
                                      const std::vector<THashAlgorithm>& Algorithms = {});
// For tests: whether ReadSmallFilesAhead reads anything. Returns the previous setting.
bool SetSmallFilesReadAhead(bool Enabled);
