#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

// What one entry of the file system is. A path is text in which each byte of a name that is not
// UTF-8 is an escape (text/EscapedUtf8.h); it goes to the system as the exact bytes it stands for.
// A path holding a NUL character names nothing.

// True for an existing entry that is not a folder, links followed: FIFOs, sockets and devices included,
// and whatever NamesNothing does not rule out, such as a file in a folder that can be neither listed
// nor entered, which is there and cannot be read.
bool FileExists(const QString& path);

// Whether a path that could not be looked at or opened, for the errno value Error, names nothing: the
// system said so (ENOENT, ENOTDIR: no such entry, or a file where a folder would be), or its folder
// may be listed but not searched and lists no such name. Any other failure (a folder that can be
// neither listed nor entered, a loop of links) leaves something there that cannot be read. The one
// rule of "not found" for every face.
bool NamesNothing(const QString& path, int error);

// True for a regular file or a link to one: the only entries the folder scan adds.
bool IsRegularFile(const QString& path);

// True for an existing folder, links followed.
bool FolderExists(const QString& path);

struct TFolderIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;

  bool operator==(const TFolderIdentity&) const = default;
};

// The folder's device and inode, links followed, so a scan can tell a link that leads back up
// its own path. False when the path names no folder.
bool GetFolderIdentity(const QString& path, TFolderIdentity& id);

// The size of a regular file, links followed; none for anything else.
std::optional<std::uint64_t> RegularFileSize(const QString& path);

// The entry's attributes, links followed; false, with errno saying why, when the path names nothing
// or cannot be looked at.
bool StatPath(const QString& path, struct stat& info);
