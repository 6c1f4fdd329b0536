// What kind of disk a file lives on, so that files on a rotating disk can be read one at a time.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// True when reading the file alongside others would make a rotating disk (or a partition of one)
// seek between them: a file of 1 MiB or more on such a disk whose start is not in the page cache.
// False for solid-state disks, memory and network file systems, cached or small files and paths
// that name no regular file. Safe from any thread.
bool WaitsForRotatingDisk(const QString& path);

// The size of a regular file, links followed; none for anything else.
std::optional<std::uint64_t> RegularFileSize(const QString& path);
