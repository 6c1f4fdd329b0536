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
// Why a file's bytes were not taken: its size or modification time changed while it was read, or
// another file was put in its place.
constexpr int FileChangedError = -2;

// Opens a regular file for reading, links followed: 0, with File open and Info its attributes, or
// why not: an errno value, EISDIR for a folder, NotRegularFileError for anything else that is not a
// regular file. On failure File is left as it was. The open never waits, not for a FIFO's writer
// nor for a device. A path longer than the system takes whole (PATH_MAX) is opened all the same.
int OpenRegularFile(const char* path, TFileDescriptor& file, struct stat& info);

// As OpenRegularFile, one system call cheaper: Info is what the path named just before the open,
// and the open file is not looked at. Another file may have been put in its place in between, even
// one that is no regular file (opened without waiting all the same), so the caller reads at most a
// bounded amount and then compares the open file with Info (IsOpenFileUnchanged) before it trusts
// a byte.
int OpenLookedAtFile(const char* path, TFileDescriptor& file, struct stat& info);

// True when a look at the open file shows the regular file that Before showed, with the same size
// and modification time: nobody put another file in its place or wrote it in between.
bool IsOpenFileUnchanged(int fd, const struct stat& before);

// For a path too long for the system to take whole (ENAMETOOLONG): opens the folder that holds its
// last name, walking the path from the current folder in pieces shorter than PATH_MAX, for the *at
// calls. 0, with Folder open for look-ups only and Name pointing at the last name ("." when the
// path ends in '/'), or an errno value.
int OpenFolderOfPath(const char* path, TFileDescriptor& folder, const char*& name);

// stat(2), links followed, for a path of any length: 0, or an errno value.
int StatAnyPath(const char* path, struct stat& info);

// The system's words for an error a file call gave, or one of the errors above.
std::string FileErrorText(int error);
