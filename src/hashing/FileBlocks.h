// The bytes of a file, read for hashing: large blocks, a second thread reading ahead on large files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Takes the file's blocks in order; returns false to stop.
using TBlockConsumer = std::function<bool(const std::uint8_t* Block, std::size_t Size)>;
// Told the number of bytes read so far after every read; returning false abandons the file.
using TReadProgress = std::function<bool(std::uint64_t BytesRead)>;

// Hands every byte of the named regular file (a path in the file system's own bytes) to Consume.
// False when the file cannot be opened or is no regular file, on a read error part way, when
// Progress or Consume stop, and when the file's size or modification time changed while it was read.
bool ReadFileBlocks(const std::string& FileName, const TReadProgress& Progress, const TBlockConsumer& Consume);
// Why the last ReadFileBlocks on this thread returned false: an errno value, one of OpenRegularFile's
// (RegularFileOpen.h) or FileChangedError; 0 when Progress or Consume stopped it.
int LastReadFailure();

// Reads together, ahead of their turn, those of the named files that are small regular files, where
// the system lets a few calls open, read and close many files at once (io_uring): the calls of
// ReadFileBlocks on this thread take those files' bytes from memory, each once, until the next call
// of this one; an empty list lets go of them. Tells, name by name, which files were read. The
// others, and every file where the system refuses, are read by ReadFileBlocks as always.
std::vector<bool> ReadSmallFilesAhead(const std::vector<std::string>& FileNames);
// For tests: whether ReadSmallFilesAhead reads anything. Returns the previous setting.
bool SetSmallFilesReadAhead(bool Enabled);
