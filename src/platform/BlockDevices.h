// What kind of disk a file lives on, so that files on a rotating disk can be read one at a time.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// True when reading the file would make a rotating disk (or a partition of one) seek: it lies on
// such a disk and its start is not in the page cache. False for solid-state disks, memory and
// network file systems, cached files and paths that name no regular file. Safe from any thread.
bool WaitsForRotatingDisk(const QString& path);

// The size of a regular file, links followed; none for anything else.
std::optional<std::uint64_t> RegularFileSize(const QString& path);
