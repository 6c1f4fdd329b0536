#include "RegularFileOpen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// 0 for a regular file, else why it cannot be read as one.
int kindError(const struct stat& info)
{
  if (S_ISREG(info.st_mode))
    return 0;
  return S_ISDIR(info.st_mode) ? EISDIR : NotRegularFileError;
}

// strerror_r has two forms: GNU's returns the text, the XSI one writes it to the buffer.
[[maybe_unused]] const char* errorText(const char* text, const char*)
{
  return text;
}

[[maybe_unused]] const char* errorText(int, const char* buffer)
{
  return buffer;
}

} // namespace

TFileDescriptor::~TFileDescriptor()
{
  Close();
}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept
{
  if (this != &other) {
    Close();
    FFd = other.Release();
  }
  return *this;
}

int TFileDescriptor::Release()
{
  return std::exchange(FFd, -1);
}

void TFileDescriptor::Close()
{
  // No retry on EINTR: Linux has released the descriptor already, and a second close could hit a reused number.
  if (FFd >= 0)
    ::close(std::exchange(FFd, -1));
}

int OpenRegularFile(const char* path, TFileDescriptor& file, struct stat& info)
{
  // Refuse what is not a regular file before opening it: opening a device may have effects of its own.
  if (::stat(path, &info) != 0)
    return errno;
  if (const int error = kindError(info))
    return error;
  // Non-blocking, so that whatever replaced the file since cannot make the open wait.
  TFileDescriptor opened(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened.IsOpen())
    return errno;
  if (::fstat(opened.Fd(), &info) != 0)
    return errno;
  if (const int error = kindError(info))
    return error;
  file = std::move(opened);
  return 0;
}

std::string FileErrorText(int error)
{
  if (error == NotRegularFileError)
    return "Not a regular file";
  char buffer[256] = "";
  return errorText(::strerror_r(error, buffer, sizeof buffer), buffer);
}
