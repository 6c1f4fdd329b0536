// Reading one large file in parts at once, each part by one thread with pread into its own buffer.
// Only this folder includes it: the rest of the program sees ReadFileBlocks.
#pragma once

#include "FileBlocks.h"

#include <cstdint>
#include <functional>

// ReadFileParts' answer when Progress stopped the reading.
constexpr int PartsStopped = -1000;

// Reads the Size bytes of the open file in parts of PartBytes (the last one shorter), on this thread,
// which reads into Buffer (ReadBlockSize bytes), and up to Threads - 1 kept helper threads at once,
// handing each part's blocks to Parts on the thread that reads it; Progress is told the bytes read of
// all parts, on this thread only. 0 when every part was read whole; else why not: an errno value,
// FileChangedError for a file cut short, or PartsStopped.
int ReadFileParts(int Fd, std::uint64_t Size, std::uint64_t PartBytes, int Threads, const TFileParts& Parts,
                  const TReadProgress& Progress, std::uint8_t* Buffer);

// For tests: called on the thread that reads a part, with the part's index, before its first read.
extern std::function<void(std::size_t Part)> FilePartStarted;
