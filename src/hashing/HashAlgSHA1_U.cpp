#include "HashAlgSHA1_U.h"

#include "FileBlocks.h"

#include <vector>

namespace {

// The engine is fed in chunks of this size.
constexpr std::size_t ChunkSize = 1024;

} // namespace

THashAlgSHA1::THashAlgSHA1(TComponent* AOwner) : THashAlg(AOwner), FEngine(std::make_unique<THashAlgSHA1Engine>())
{
  FDigestSize = 160;
}

THashAlgSHA1::~THashAlgSHA1() = default;

THashDigest THashAlgSHA1::HashText(const std::u16string& Text)
{
  // Longer texts than the classic 1001 code units are hashed whole.
  const std::vector<std::uint8_t> bytes = TextBytes(Text);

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
  TSHA1Context context;
  FEngine->SHA1Init(context);
  const bool complete = ReadFileBlocks(FileName, Progress, [&](const std::uint8_t* Block, std::size_t Size) {
    for (std::size_t offset = 0; offset < Size; offset += ChunkSize) {
      const std::size_t chunk = Size - offset < ChunkSize ? Size - offset : ChunkSize;
      FEngine->SHA1Update(context, Block + offset, static_cast<std::uint32_t>(chunk));
    }
    return true;
  });
  if (!complete) {
    // A digest of the bytes before a read error would pass for the file's own checksum.
    std::uint8_t discarded[20];
    FEngine->SHA1Final(discarded, context);
    return false;
  }
  FEngine->SHA1Final(Digest.data(), context);
  return true;
}

std::string THashAlgSHA1::DigestToHex(const THashDigest& Digest) const
{
  return THashAlg::DigestToHex(Digest);
}
