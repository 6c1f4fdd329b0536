#pragma once

#include <QByteArray>
#include <QString>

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

// A list file read block by block, so that a list of a million lines is never held whole. FIFOs,
// devices and folders fail at Open, at once.
class TRegularFileReader {
public:
  bool Open(const QString& path);
  // The next bytes of the file, at most Size of them; empty at its end. False when reading fails.
  bool Read(QByteArray& block, qsizetype size);
  // The file's size when it was opened.
  qsizetype Size() const { return FSize; }

private:
  TFileDescriptor FFile;
  qsizetype FSize = 0;
};

// A list file is read whole, or its first Limit bytes when Limit is not negative; FIFOs, devices
// and folders fail at once, and a failure leaves bytes as it was.
bool ReadRegularFile(const QString& path, QByteArray& bytes, qsizetype limit = -1);
