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

// Hands every byte of the named regular file (a path in the file system's own bytes) to Consume.
// False when the file cannot be opened or is no regular file, on a read error part way, when
// Progress or Consume stop, and when the file's size or modification time changed while it was read.
// Prepare, if given, is called with every block of a file read ahead (only those), on the reading thread.
// TakeBlake3, if given, is handed the digest of a small file that ReadSmallFilesAhead read for BLAKE3
// in place of its bytes, which Consume then never sees; Progress is told its size all the same.
bool ReadFileBlocks(const std::string& FileName, const TReadProgress& Progress, const TBlockConsumer& Consume,
                    const TBlockPrepare& Prepare = {}, const TDigestMade& TakeBlake3 = {});
// Why the last ReadFileBlocks on this thread returned false: an errno value, one of OpenRegularFile's
// (RegularFileOpen.h) or FileChangedError; 0 when Progress or Consume stopped it.
int LastReadFailure();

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
