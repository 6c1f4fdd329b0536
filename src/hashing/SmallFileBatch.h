// Reading many small files with a few system calls for all of them (io_uring), where the system
// offers it. Only this folder and its tests include it: the rest of the program sees
// ReadSmallFilesAhead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Files of at most this many bytes are read ahead.
constexpr std::size_t SmallFileLimit = 64 * 1024;
// Files read in one batch: one submission for their opens, one for their reads, one for their closes.
constexpr unsigned SmallFileBatchSize = 64;

// The bytes of a file that ReadSmallFilesAhead read on this thread, by its name, each taken once:
// false when it was not read ahead (or was taken already). Blake3 is the digest made of those bytes when
// the file was read for BLAKE3, else null.
bool TakeFileReadAhead(const std::string& Name, const std::uint8_t*& Data, std::size_t& Size,
                       const std::uint8_t*& Blake3);

// For tests: called in each batch after its files were looked at and before they are opened.
extern std::function<void()> SmallFileBatchLookedAt;
