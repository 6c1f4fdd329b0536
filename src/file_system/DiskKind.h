#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// True when reading the file alongside others would make a rotating disk (or a partition of one)
// seek between them: a file of 1 MiB or more on such a disk whose start is not in the page cache.
// A disk that says it rotates is measured at its first file, unless that is a small one (a few reads
// past the page cache): one that reaches blocks in well under a seek's time is taken for what it
// does, not what it says.
// False for solid-state disks, memory and network file systems, cached or small files and paths
// that name no regular file. A size already known (of a moment ago) saves asking for it when it is
// small. Safe from any thread.
bool WaitsForRotatingDisk(const QString& path, std::optional<std::uint64_t> knownSize = std::nullopt);
