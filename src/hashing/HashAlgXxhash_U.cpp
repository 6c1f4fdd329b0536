#include "HashAlgXxhash_U.h"

#include "FileBlocks.h"

#include <xxhash.h>
#include <zlib.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// How libxxhash or zlib computes one algorithm, found by the maker's name in its row of the table:
// a state made and reset, fed, read as the digest in its tool's byte order, and freed.
struct TFastKind {
  std::string_view MakerName;
  void* (*Start)();
  void (*Update)(void* state, const std::uint8_t* data, std::size_t size);
  void (*Final)(const void* state, std::uint8_t* digest);
  void (*Free)(void* state);
};

namespace {

void putBigEndian(std::uint64_t value, int bytes, std::uint8_t* out)
{
  for (int i = bytes - 1; i >= 0; --i, value >>= 8)
    out[i] = static_cast<std::uint8_t>(value);
}

void putDigest(std::uint32_t value, std::uint8_t* out)
{
  putBigEndian(value, 4, out);
}
void putDigest(std::uint64_t value, std::uint8_t* out)
{
  putBigEndian(value, 8, out);
}
void putDigest(XXH128_hash_t value, std::uint8_t* out)
{
  putBigEndian(value.high64, 8, out);
  putBigEndian(value.low64, 8, out + 8);
}

// One of libxxhash's streaming states by its own calls; XXH64's and XXH32's reset takes a seed, 0.
template <typename TState, auto Create, auto Reset, auto Update, auto Digest, auto Free>
constexpr TFastKind xxhashKind(std::string_view makerName)
{
  return {
      makerName,
      []() -> void* {
        TState* state = Create();
        if (state != nullptr) {
          if constexpr (std::is_invocable_v<decltype(Reset), TState*>)
            Reset(state);
          else
            Reset(state, 0);
        }
        return state;
      },
      [](void* state, const std::uint8_t* data, std::size_t size) { Update(static_cast<TState*>(state), data, size); },
      [](const void* state, std::uint8_t* digest) { putDigest(Digest(static_cast<const TState*>(state)), digest); },
      [](void* state) { Free(static_cast<TState*>(state)); }};
}

constexpr TFastKind Kinds[] = {
    xxhashKind<XXH3_state_t, XXH3_createState, XXH3_128bits_reset, XXH3_128bits_update, XXH3_128bits_digest,
               XXH3_freeState>("XXH3_128bits"),
    xxhashKind<XXH3_state_t, XXH3_createState, XXH3_64bits_reset, XXH3_64bits_update, XXH3_64bits_digest,
               XXH3_freeState>("XXH3_64bits"),
    xxhashKind<XXH64_state_t, XXH64_createState, XXH64_reset, XXH64_update, XXH64_digest, XXH64_freeState>("XXH64"),
    xxhashKind<XXH32_state_t, XXH32_createState, XXH32_reset, XXH32_update, XXH32_digest, XXH32_freeState>("XXH32"),
    {"crc32_z", []() -> void* { return new (std::nothrow) unsigned long(::crc32_z(0, nullptr, 0)); },
     [](void* state, const std::uint8_t* data, std::size_t size) {
       auto* crc = static_cast<unsigned long*>(state);
       *crc = ::crc32_z(*crc, data, size);
     },
     [](const void* state, std::uint8_t* digest) {
       putBigEndian(*static_cast<const unsigned long*>(state), 4, digest);
     },
     [](void* state) { delete static_cast<unsigned long*>(state); }},
};

const TFastKind& kindOf(THashAlgorithm algorithm)
{
  const std::string_view name = AlgorithmInfo(algorithm).MakerName;
  for (const TFastKind& kind : Kinds) {
    if (kind.MakerName == name)
      return kind;
  }
  throw std::invalid_argument("no fast checksum is named " + std::string(name));
}

// One computation of one of the algorithms, its state freed however it ends.
class TFastDigest {
public:
  explicit TFastDigest(const TFastKind& kind) : FKind(kind), FState(kind.Start())
  {
    if (FState == nullptr)
      throw std::bad_alloc();
  }
  ~TFastDigest() { FKind.Free(FState); }
  TFastDigest(const TFastDigest&) = delete;
  TFastDigest& operator=(const TFastDigest&) = delete;

  void Update(const std::uint8_t* data, std::size_t size) { FKind.Update(FState, data, size); }
  THashDigest Final() const
  {
    THashDigest digest{};
    FKind.Final(FState, digest.data());
    return digest;
  }

private:
  const TFastKind& FKind;
  void* FState;
};

} // namespace

THashAlgXxhash::THashAlgXxhash(THashAlgorithm Algorithm, TComponent* AOwner)
    : THashAlg(AOwner), FAlgorithm(Algorithm), FKind(&kindOf(Algorithm))
{
  FDigestSize = 8 * AlgorithmInfo(Algorithm).DigestBytes;
}

THashDigest THashAlgXxhash::HashText(const std::u16string& Text)
{
  const std::vector<std::uint8_t> bytes = TextBytes(Text);
  TFastDigest digest(*FKind);
  digest.Update(bytes.data(), bytes.size());
  return digest.Final();
}

bool THashAlgXxhash::HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress)
{
  TFastDigest digest(*FKind);
  if (!ReadFileBlocks(FileName, Progress, [&digest](const std::uint8_t* Block, std::size_t Size) {
        digest.Update(Block, Size);
        return true;
      }))
    return false;
  Digest = digest.Final();
  return true;
}
