#include "file_system/RegularFileOpen.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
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

// stat(2) of a path of any length. A short path costs no more than stat; a long one is looked up
// from its folder, left open in Folder with Name its last name for the *at call that follows.
int lookUp(const char* path, TFileDescriptor& folder, const char*& name, struct stat& info)
{
  name = path;
  if (::stat(path, &info) == 0)
    return 0;
  if (errno != ENAMETOOLONG)
    return errno;
  if (const int error = OpenFolderOfPath(path, folder, name))
    return error;
  return ::fstatat(folder.Fd(), name, &info, 0) == 0 ? 0 : errno;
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

int OpenFolderOfPath(const char* path, TFileDescriptor& folder, const char*& name)
{
  const std::string_view whole(path);
  const std::size_t slash = whole.rfind('/');
  if (slash == std::string_view::npos)
    return ENAMETOOLONG;
  name = slash + 1 == whole.size() ? "." : path + slash + 1;
  // Each piece ends at a '/' and is shorter than PATH_MAX with its NUL; only a single name longer
  // than that has no such end, and no file system allows one.
  std::string_view rest = whole.substr(0, slash + 1);
  TFileDescriptor current;
  while (!rest.empty()) {
    std::size_t length = rest.size();
    if (length >= PATH_MAX) {
      const std::size_t cut = rest.rfind('/', PATH_MAX - 2);
      if (cut == std::string_view::npos)
        return ENAMETOOLONG;
      length = cut + 1;
    }
    const std::string piece(rest.substr(0, length));
    // O_PATH asks for search permission only, as a look-up of the whole path would.
    TFileDescriptor next(
        ::openat(current.IsOpen() ? current.Fd() : AT_FDCWD, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.IsOpen())
      return errno;
    current = std::move(next);
    rest.remove_prefix(length);
  }
  folder = std::move(current);
  return 0;
}

int StatAnyPath(const char* path, struct stat& info)
{
  TFileDescriptor folder;
  const char* name = nullptr;
  return lookUp(path, folder, name, info);
}

namespace {

int openRegularFile(const char* path, TFileDescriptor& file, struct stat& info, bool lookAtOpenFile)
{
  TFileDescriptor folder;
  const char* name = nullptr;
  // Refuse what is not a regular file before opening it: opening a device may have effects of its own.
  if (const int error = lookUp(path, folder, name, info))
    return error;
  if (const int error = kindError(info))
    return error;
  // Non-blocking, so that whatever replaced the file since cannot make the open wait.
  TFileDescriptor opened(
      ::openat(folder.IsOpen() ? folder.Fd() : AT_FDCWD, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened.IsOpen())
    return errno;
  if (lookAtOpenFile) {
    if (::fstat(opened.Fd(), &info) != 0)
      return errno;
    if (const int error = kindError(info))
      return error;
  }
  file = std::move(opened);
  return 0;
}

} // namespace

int OpenRegularFile(const char* path, TFileDescriptor& file, struct stat& info)
{
  return openRegularFile(path, file, info, true);
}

int OpenLookedAtFile(const char* path, TFileDescriptor& file, struct stat& info)
{
  return openRegularFile(path, file, info, false);
}

bool IsOpenFileUnchanged(int fd, const struct stat& before)
{
  struct stat after;
  return ::fstat(fd, &after) == 0 && S_ISREG(after.st_mode) && after.st_dev == before.st_dev &&
         after.st_ino == before.st_ino && after.st_size == before.st_size &&
         after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

std::string FileErrorText(int error)
{
  if (error == NotRegularFileError)
    return "Not a regular file";
  if (error == FileChangedError)
    return "Changed while it was read";
  char buffer[256] = "";
  return errorText(::strerror_r(error, buffer, sizeof buffer), buffer);
}
