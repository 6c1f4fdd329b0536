// Opening a regular file for reading without waiting, and the owner of the descriptor it gives.
#pragma once

#include <string>
#include <sys/stat.h>

// Owns one POSIX descriptor, -1 when empty, and closes it when it goes out of scope.
class TFileDescriptor {
public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor();
  TFileDescriptor(TFileDescriptor&& other) noexcept : FFd(other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Fd() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }
  // Hands the descriptor to the caller, who must close it; this one is left empty.
  int Release();
  void Close();

private:
  int FFd = -1;
};

// What OpenRegularFile gives for an entry that is neither a regular file nor a folder: a FIFO, a
// device or a socket. No errno value is negative.
constexpr int NotRegularFileError = -1;

// Opens a regular file for reading, links followed: 0, with File open and Info its attributes, or
// why not: an errno value, EISDIR for a folder, NotRegularFileError for anything else that is not a
// regular file. On failure File is left as it was. The open never waits, not for a FIFO's writer
// nor for a device.
int OpenRegularFile(const char* path, TFileDescriptor& file, struct stat& info);

// The system's words for an error a file call gave, or one of OpenRegularFile's.
std::string FileErrorText(int error);
