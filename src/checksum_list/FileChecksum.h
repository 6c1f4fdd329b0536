// A file's checksum with an algorithm, as hashing gives it to the Generate run and the shell.
#pragma once

#include "checksum_list/ChecksumText.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// Told the bytes read so far after every read; returns false to abandon the file.
using TFileProgress = std::function<bool(std::uint64_t bytesRead)>;

// The file's digest, or Unreadable for whatever cannot be hashed (an abandoned file included), with
// why in its Error: ENOENT for a path that names nothing. Never throws.
TChecksumResult FileChecksum(const QString& fileName, THashAlgorithm algorithm = THashAlgorithm::SHA1,
                             const TFileProgress& progress = {}) noexcept;

// Reads the small files among the paths together, where the system allows, for the FileChecksum
// calls this thread makes next, and tells which were read; no paths let go of what was read.
// Algorithms holds, path by path, the algorithm its FileChecksum call will ask for: BLAKE3's small files
// are hashed together as soon as they are read.
std::vector<bool> ReadFilesAhead(const QStringList& paths, const std::vector<THashAlgorithm>& algorithms) noexcept;

// The SHA-1 checksum as the list shows it: 40 upper-case hexadecimal digits, or "ERROR".
QString FileChecksumText(const QString& fileName) noexcept;
