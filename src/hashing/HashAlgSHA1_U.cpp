#include "HashAlgSHA1_U.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The engine is fed in chunks of this size...
constexpr std::size_t ChunkSize = 1024;
// ...taken from reads of this size, so a large file costs few system calls.
constexpr std::size_t ReadBlockSize = 256 * 1024;

// Closes the descriptor however the reading ends.
class TFileHandle {
public:
  explicit TFileHandle(int Fd) : FFd(Fd) {}
  ~TFileHandle()
  {
    if (FFd >= 0)
      ::close(FFd);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Fd() const { return FFd; }

private:
  int FFd;
};

// Reads up to Size bytes: the count, 0 at the end of the file, or -1 on a read error.
ssize_t readSome(int Fd, std::uint8_t* Buffer, std::size_t Size)
{
  for (;;) {
    const ssize_t n = ::read(Fd, Buffer, Size);
    if (n >= 0 || errno != EINTR)
      return n;
  }
}

} // namespace

THashAlgSHA1::THashAlgSHA1(TComponent* AOwner) : THashAlg(AOwner), FEngine(std::make_unique<THashAlgSHA1Engine>())
{
  FDigestSize = 160;
}

THashAlgSHA1::~THashAlgSHA1() = default;

THashDigest THashAlgSHA1::HashText(const std::u16string& Text)
{
  // Longer texts than the classic 1001 code units are hashed whole.
  std::vector<std::uint8_t> bytes(Text.size());
  for (std::size_t k = 0; k < Text.size(); ++k)
    bytes[k] = static_cast<std::uint8_t>(Text[k] & 0xFF);

  TSHA1Context context;
  THashDigest digest{};
  FEngine->SHA1Init(context);
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left != 0) {
    const auto piece = static_cast<std::uint32_t>(left < 0x40000000u ? left : 0x40000000u);
    FEngine->SHA1Update(context, data, piece);
    data += piece;
    left -= piece;
  }
  FEngine->SHA1Final(digest.data(), context);
  return digest;
}

bool THashAlgSHA1::HashFile(const std::string& FileName, THashDigest& Digest)
{
  return HashFile(FileName, Digest, TReadProgress());
}

bool THashAlgSHA1::HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress)
{
  if (FileName.empty() || FileName.find('\0') != std::string::npos)
    return false;

  // Refuse what is not a regular file before opening it: opening a device may have effects of its own.
  struct stat info;
  if (::stat(FileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;

  // Non-blocking, so that whatever replaced the file since cannot make the open wait.
  TFileHandle file(::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Fd() < 0)
    return false;
  if (::fstat(file.Fd(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

  std::unique_ptr<std::uint8_t[]> readBuffer(new std::uint8_t[ReadBlockSize]);
  TSHA1Context context;
  FEngine->SHA1Init(context);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t read = readSome(file.Fd(), readBuffer.get(), ReadBlockSize);
    if (read == 0)
      break;
    // A digest of the bytes before a read error would pass for the file's own checksum.
    if (read < 0 || (Progress && !Progress(total += static_cast<std::uint64_t>(read)))) {
      std::uint8_t discarded[20];
      FEngine->SHA1Final(discarded, context);
      return false;
    }
    const auto got = static_cast<std::size_t>(read);
    for (std::size_t offset = 0; offset < got; offset += ChunkSize) {
      const std::size_t chunk = got - offset < ChunkSize ? got - offset : ChunkSize;
      FEngine->SHA1Update(context, readBuffer.get() + offset, static_cast<std::uint32_t>(chunk));
    }
  }
  FEngine->SHA1Final(Digest.data(), context);
  return true;
}

std::string THashAlgSHA1::DigestToHex(const THashDigest& Digest) const
{
  return THashAlg::DigestToHex(Digest);
}
