#include "HashAlgXxhash_U.h"

#include "FileBlocks.h"

#include <xxhash.h>
#include <zlib.h>

#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

void putBigEndian(std::uint64_t value, int bytes, std::uint8_t* out)
{
  for (int i = bytes - 1; i >= 0; --i, value >>= 8)
    out[i] = static_cast<std::uint8_t>(value);
}

// One computation of one of the algorithms, its state freed however it ends.
class TFastDigest {
public:
  explicit TFastDigest(THashAlgorithm algorithm) : FAlgorithm(algorithm)
  {
    switch (FAlgorithm) {
    case THashAlgorithm::XXH128:
    case THashAlgorithm::XXH3:
      FXxh3.reset(XXH3_createState());
      if (!FXxh3)
        throw std::bad_alloc();
      if (FAlgorithm == THashAlgorithm::XXH128)
        XXH3_128bits_reset(FXxh3.get());
      else
        XXH3_64bits_reset(FXxh3.get());
      break;
    case THashAlgorithm::XXH64:
      FXxh64.reset(XXH64_createState());
      if (!FXxh64)
        throw std::bad_alloc();
      XXH64_reset(FXxh64.get(), 0);
      break;
    case THashAlgorithm::XXH32:
      FXxh32.reset(XXH32_createState());
      if (!FXxh32)
        throw std::bad_alloc();
      XXH32_reset(FXxh32.get(), 0);
      break;
    default:
      FCrc = ::crc32_z(0, nullptr, 0);
      break;
    }
  }

  void Update(const std::uint8_t* data, std::size_t size)
  {
    switch (FAlgorithm) {
    case THashAlgorithm::XXH128:
      XXH3_128bits_update(FXxh3.get(), data, size);
      break;
    case THashAlgorithm::XXH3:
      XXH3_64bits_update(FXxh3.get(), data, size);
      break;
    case THashAlgorithm::XXH64:
      XXH64_update(FXxh64.get(), data, size);
      break;
    case THashAlgorithm::XXH32:
      XXH32_update(FXxh32.get(), data, size);
      break;
    default:
      FCrc = ::crc32_z(FCrc, data, size);
      break;
    }
  }

  THashDigest Final() const
  {
    THashDigest digest{};
    switch (FAlgorithm) {
    case THashAlgorithm::XXH128: {
      const XXH128_hash_t hash = XXH3_128bits_digest(FXxh3.get());
      putBigEndian(hash.high64, 8, digest.data());
      putBigEndian(hash.low64, 8, digest.data() + 8);
      break;
    }
    case THashAlgorithm::XXH3:
      putBigEndian(XXH3_64bits_digest(FXxh3.get()), 8, digest.data());
      break;
    case THashAlgorithm::XXH64:
      putBigEndian(XXH64_digest(FXxh64.get()), 8, digest.data());
      break;
    case THashAlgorithm::XXH32:
      putBigEndian(XXH32_digest(FXxh32.get()), 4, digest.data());
      break;
    default:
      putBigEndian(FCrc, 4, digest.data());
      break;
    }
    return digest;
  }

private:
  struct TFreeXxh3 {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
  };
  struct TFreeXxh64 {
    void operator()(XXH64_state_t* state) const { XXH64_freeState(state); }
  };
  struct TFreeXxh32 {
    void operator()(XXH32_state_t* state) const { XXH32_freeState(state); }
  };

  THashAlgorithm FAlgorithm;
  std::unique_ptr<XXH3_state_t, TFreeXxh3> FXxh3;
  std::unique_ptr<XXH64_state_t, TFreeXxh64> FXxh64;
  std::unique_ptr<XXH32_state_t, TFreeXxh32> FXxh32;
  unsigned long FCrc = 0;
};

} // namespace

THashAlgXxhash::THashAlgXxhash(THashAlgorithm Algorithm, TComponent* AOwner) : THashAlg(AOwner), FAlgorithm(Algorithm)
{
  FDigestSize = 8 * AlgorithmInfo(Algorithm).DigestBytes;
}

THashDigest THashAlgXxhash::HashText(const std::u16string& Text)
{
  const std::vector<std::uint8_t> bytes = TextBytes(Text);
  TFastDigest digest(FAlgorithm);
  digest.Update(bytes.data(), bytes.size());
  return digest.Final();
}

bool THashAlgXxhash::HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress)
{
  TFastDigest digest(FAlgorithm);
  if (!ReadFileBlocks(FileName, Progress, [&digest](const std::uint8_t* Block, std::size_t Size) {
        digest.Update(Block, Size);
        return true;
      }))
    return false;
  Digest = digest.Final();
  return true;
}
