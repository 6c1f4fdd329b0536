#include "HashAlgBlake3_U.h"

#include "Blake3.h"
#include "FileBlocks.h"

#include <algorithm>
#include <vector>

namespace {

class THashAlgBLAKE3 : public THashAlg {
public:
  THashAlgBLAKE3() { FDigestSize = 8 * TBlake3::DigestBytes; }
  THashDigest HashText(const std::u16string& Text) override
  {
    std::vector<std::uint8_t> bytes(Text.size());
    for (std::size_t k = 0; k < Text.size(); ++k)
      bytes[k] = static_cast<std::uint8_t>(Text[k] & 0xFF);
    TBlake3 hasher;
    hasher.Update(bytes.data(), bytes.size());
    return digestOf(hasher);
  }
  bool HashFile(const std::string& FileName, THashDigest& Digest) override
  {
    return HashFile(FileName, Digest, TReadProgress());
  }
  bool HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress) override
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

private:
  static THashDigest digestOf(const TBlake3& hasher)
  {
    THashDigest digest{};
    const auto bytes = hasher.Digest();
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
  }
};

} // namespace

std::unique_ptr<THashAlg> CreateBlake3HashAlg()
{
  return std::make_unique<THashAlgBLAKE3>();
}
