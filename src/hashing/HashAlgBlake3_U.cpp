#include "HashAlgBlake3_U.h"

#include "Blake3.h"
#include "FileBlocks.h"

#include <algorithm>
#include <vector>

namespace {

THashDigest digestOf(const TBlake3& hasher)
{
  THashDigest digest{};
  const auto bytes = hasher.Digest();
  std::copy(bytes.begin(), bytes.end(), digest.begin());
  return digest;
}

} // namespace

THashAlgBLAKE3::THashAlgBLAKE3(TComponent* AOwner) : THashAlg(AOwner)
{
  FDigestSize = 8 * TBlake3::DigestBytes;
}

THashDigest THashAlgBLAKE3::HashText(const std::u16string& Text)
{
  std::vector<std::uint8_t> bytes(Text.size());
  for (std::size_t k = 0; k < Text.size(); ++k)
    bytes[k] = static_cast<std::uint8_t>(Text[k] & 0xFF);
  TBlake3 hasher;
  hasher.Update(bytes.data(), bytes.size());
  return digestOf(hasher);
}

bool THashAlgBLAKE3::HashFile(const std::string& FileName, THashDigest& Digest)
{
  return HashFile(FileName, Digest, TReadProgress());
}

bool THashAlgBLAKE3::HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress)
{
  TBlake3 hasher;
  if (!ReadFileBlocks(FileName, Progress, [&hasher](const std::uint8_t* Block, std::size_t Size) {
        hasher.Update(Block, Size);
        return true;
      }))
    return false;
  Digest = digestOf(hasher);
  return true;
}

std::unique_ptr<THashAlg> CreateBlake3HashAlg()
{
  return std::make_unique<THashAlgBLAKE3>();
}
