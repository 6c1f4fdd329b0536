// A small file system for a test to fill: a tmpfs mounted in a child's own mount namespace, gone with the child.
#pragma once

#include "support/ChildProcess.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

// What a block on a small disk gives when none could be mounted: the test runs without root, or
// in a container that may not mount.
constexpr int NoSmallDisk = 99;

// Mounts a tmpfs of Size bytes on MountPoint, seen by this process and its children alone; 0 or an errno value.
inline int MountSmallDisk(const std::string& mountPoint, std::size_t size)
{
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return errno;
  const std::string options = "size=" + std::to_string(size) + ",mode=0755";
  return ::mount("velmora-test", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0 ? 0 : errno;
}

// Runs Block, an int() callable, in a child that sees a tmpfs of Size bytes on MountPoint (an
// existing folder); the child gives NoSmallDisk when it cannot mount one.
template <typename Block>
TChildResult RunOnSmallDisk(const std::string& mountPoint, std::size_t size, Block&& block)
{
  return RunInChild([&] { return MountSmallDisk(mountPoint, size) != 0 ? NoSmallDisk : block(); });
}

// True where a test may mount a small disk on MountPoint.
inline bool CanMountSmallDisk(const std::string& mountPoint)
{
  return RunOnSmallDisk(mountPoint, 65536, [] { return 0; }) == ChildReturned(0);
}

// Fills the file system that holds Folder with the file "filler" until no byte more fits; true once it is full.
inline bool FillDisk(const std::string& folder)
{
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  const std::vector<char> block(4096, '\0');
  for (std::size_t size = block.size(); size > 0;) {
    const ssize_t n = ::write(fd, block.data(), size);
    if (n < 0 && errno == ENOSPC)
      size /= 2;
    else if (n <= 0)
      break;
  }
  const bool full = ::write(fd, block.data(), 1) < 0 && errno == ENOSPC;
  ::close(fd);
  return full;
}
