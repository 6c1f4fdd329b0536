#include "HashAlgSHA1Engine_U.h"
#include "HashAlgSHA1EngineBlocks.h"
#include "ProcessorFeatures.h"

#include <atomic>
#include <cstring>
#include <string.h>

using namespace SHA1EngineDetail;

namespace {

constexpr std::uint8_t Padding[64] = {0x80};

// A wipe the compiler may not drop as a dead store.
void secureWipe(void* Data, std::size_t Size)
{
  explicit_bzero(Data, Size);
}

TBlocksFunc bestBlocksFunc()
{
  if (const TBlocksFunc accelerated = BlocksFunc(TSHA1TransformKind::ShaExtensions))
    return accelerated;
  return &SHA1BlocksPortable;
}

void resolveAndRun(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount);

// Picked on first use from the processor's features, then fixed.
std::atomic<TBlocksFunc> activeBlocks{&resolveAndRun};

void resolveAndRun(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount)
{
  TBlocksFunc expected = &resolveAndRun;
  activeBlocks.compare_exchange_strong(expected, bestBlocksFunc(), std::memory_order_relaxed);
  activeBlocks.load(std::memory_order_relaxed)(State, Data, BlockCount);
}

inline void runBlocks(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount)
{
  activeBlocks.load(std::memory_order_relaxed)(State, Data, BlockCount);
}

inline std::uint32_t loadBigEndian(const std::uint8_t* p)
{
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

} // namespace

void THashAlgSHA1Engine::SHA1Init(TSHA1Context& Context) const
{
  Context.Count[0] = 0;
  Context.Count[1] = 0;
  Context.State[0] = 0x67452301u;
  Context.State[1] = 0xEFCDAB89u;
  Context.State[2] = 0x98BADCFEu;
  Context.State[3] = 0x10325476u;
  Context.State[4] = 0xC3D2E1F0u;
}

void THashAlgSHA1Engine::SHA1Update(TSHA1Context& Context, const std::uint8_t* Data, std::uint32_t Length) const
{
  std::uint32_t index = (Context.Count[0] >> 3) & 63;
  const std::uint32_t bits = Length << 3;
  Context.Count[0] += bits;
  if (Context.Count[0] < bits)
    ++Context.Count[1];
  Context.Count[1] += Length >> 29;

  const std::uint32_t part = 64 - index;
  std::uint32_t i = 0;
  if (Length >= part) {
    CopyBytes(Context.Buffer, Data, index, 0, part);
    i = part;
    // Complete blocks go straight from the caller's array, all in one call.
    const std::uint32_t blocks = (Length - i) / 64;
    if (index == 0) {
      // The completed buffer holds the same bytes as the data's first block: one call takes both.
      runBlocks(Context.State, Data, blocks + 1);
    } else {
      runBlocks(Context.State, Context.Buffer, 1);
      if (blocks != 0)
        runBlocks(Context.State, Data + i, blocks);
    }
    i += blocks * 64;
    index = 0;
  }
  CopyBytes(Context.Buffer, Data, index, i, Length - i);
}

void THashAlgSHA1Engine::SHA1Final(std::uint8_t* Digest, TSHA1Context& Context) const
{
  std::uint8_t lengthBytes[8];
  const std::uint32_t countHighFirst[2] = {Context.Count[1], Context.Count[0]};
  EncodeBigEndian(lengthBytes, countHighFirst, 8);

  const std::uint32_t index = (Context.Count[0] >> 3) & 63;
  const std::uint32_t padLength = index < 56 ? 56 - index : 120 - index;
  SHA1Update(Context, Padding, padLength);
  SHA1Update(Context, lengthBytes, 8);

  EncodeBigEndian(Digest, Context.State, 20);

  secureWipe(Context.State, sizeof Context.State);
  secureWipe(Context.Count, sizeof Context.Count);
  secureWipe(Context.Buffer, sizeof Context.Buffer);
}

void SHA1EngineDetail::SHA1Transform(std::uint32_t State[5], const std::uint8_t* Data, std::size_t Offset)
{
  runBlocks(State, Data + Offset, 1);
}

void SHA1EngineDetail::EncodeBigEndian(std::uint8_t* Output, const std::uint32_t* Input, std::uint32_t Length)
{
  for (std::uint32_t i = 0, j = 0; j < Length; ++i, j += 4) {
    Output[j] = std::uint8_t(Input[i] >> 24);
    Output[j + 1] = std::uint8_t(Input[i] >> 16);
    Output[j + 2] = std::uint8_t(Input[i] >> 8);
    Output[j + 3] = std::uint8_t(Input[i]);
  }
}

void SHA1EngineDetail::DecodeBigEndian(std::uint32_t* Output, const std::uint8_t* Input, std::uint32_t Length)
{
  for (std::uint32_t i = 0, j = 0; j < Length; ++i, j += 4)
    Output[i] = loadBigEndian(Input + j);
}

void SHA1EngineDetail::CopyBytes(std::uint8_t* Destination, const std::uint8_t* Source, std::uint32_t DestinationIndex,
                                 std::uint32_t SourceIndex, std::uint32_t Count)
{
  if (Count != 0)
    std::memcpy(Destination + DestinationIndex, Source + SourceIndex, Count);
}

void SHA1EngineDetail::FillBytes(std::uint8_t* Destination, std::uint8_t Value, std::uint32_t Index,
                                 std::uint32_t Count)
{
  if (Count != 0)
    std::memset(Destination + Index, Value, Count);
}

std::uint32_t SHA1EngineDetail::RoundConstant(int Round)
{
  if (Round < 20)
    return 0x5A827999u;
  if (Round < 40)
    return 0x6ED9EBA1u;
  if (Round < 60)
    return 0x8F1BBCDCu;
  return 0xCA62C1D6u;
}

std::uint32_t SHA1EngineDetail::RoundFunction(std::uint32_t B, std::uint32_t C, std::uint32_t D, int Round)
{
  if (Round < 20)
    return (B & C) | ((~B) & D);
  if (Round < 40 || Round >= 60)
    return B ^ C ^ D;
  return (B & C) | (B & D) | (C & D);
}

namespace {

// Words 0 to 15 come from the block; later words are computed in the round that first needs them,
// while the words they are made of are still in registers.
template <int T>
inline __attribute__((always_inline)) std::uint32_t scheduleWord(std::uint32_t (&W)[80], const std::uint8_t* Data)
{
  if constexpr (T < 16)
    W[T] = loadBigEndian(Data + 4 * T);
  else
    W[T] = RotateLeft(W[T - 3] ^ W[T - 8] ^ W[T - 14] ^ W[T - 16], 1);
  return W[T];
}

} // namespace

// The round functions in forms with fewer operations; equal to RoundFunction for every input.
#define VELMORA_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define VELMORA_F2(b, c, d) ((b) ^ (c) ^ (d))
#define VELMORA_F3(b, c, d) (((b) & (c)) + ((d) & ((b) ^ (c))))
#define VELMORA_ROUND(a, b, c, d, e, f, k, t)                                                                          \
  do {                                                                                                                 \
    e += RotateLeft(a, 5) + f(b, c, d) + (k) + scheduleWord<(t)>(W, Data);                                             \
    b = RotateLeft(b, 30);                                                                                             \
  } while (0)
#define VELMORA_FIVE(f, k, t)                                                                                          \
  VELMORA_ROUND(a, b, c, d, e, f, k, (t));                                                                             \
  VELMORA_ROUND(e, a, b, c, d, f, k, (t) + 1);                                                                         \
  VELMORA_ROUND(d, e, a, b, c, f, k, (t) + 2);                                                                         \
  VELMORA_ROUND(c, d, e, a, b, f, k, (t) + 3);                                                                         \
  VELMORA_ROUND(b, c, d, e, a, f, k, (t) + 4)
#define VELMORA_TWENTY(f, k, t)                                                                                        \
  VELMORA_FIVE(f, k, (t));                                                                                             \
  VELMORA_FIVE(f, k, (t) + 5);                                                                                         \
  VELMORA_FIVE(f, k, (t) + 10);                                                                                        \
  VELMORA_FIVE(f, k, (t) + 15)

void SHA1EngineDetail::SHA1BlocksPortable(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount)
{
  std::uint32_t W[80];
  for (; BlockCount != 0; --BlockCount, Data += 64) {
    std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4];
    VELMORA_TWENTY(VELMORA_F1, 0x5A827999u, 0);
    VELMORA_TWENTY(VELMORA_F2, 0x6ED9EBA1u, 20);
    VELMORA_TWENTY(VELMORA_F3, 0x8F1BBCDCu, 40);
    VELMORA_TWENTY(VELMORA_F2, 0xCA62C1D6u, 60);
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
  }
  // Each block overwrites the whole schedule, so one wipe after the last leaves none of it behind.
  secureWipe(W, sizeof W);
}

TSHA1TransformKind THashAlgSHA1Engine::ActiveTransform()
{
  auto f = activeBlocks.load(std::memory_order_relaxed);
  if (f == &resolveAndRun)
    f = bestBlocksFunc();
  return f == &SHA1BlocksPortable ? TSHA1TransformKind::Portable : TSHA1TransformKind::ShaExtensions;
}

#ifdef VELMORA_HAVE_SHA_EXTENSIONS
namespace {

bool shaExtensionsAvailable()
{
  const TProcessorFeatures& features = ProcessorFeatures();
  return features.Ssse3 && features.Sse41 && features.Sha;
}

} // namespace
#endif

bool THashAlgSHA1Engine::TransformSupported(TSHA1TransformKind Kind)
{
  return BlocksFunc(Kind) != nullptr;
}

TBlocksFunc SHA1EngineDetail::BlocksFunc(TSHA1TransformKind Kind)
{
  switch (Kind) {
  case TSHA1TransformKind::Portable:
    return &SHA1BlocksPortable;
  case TSHA1TransformKind::ShaExtensions:
#ifdef VELMORA_HAVE_SHA_EXTENSIONS
    return shaExtensionsAvailable() ? &SHA1BlocksShaExtensions : nullptr;
#else
    return nullptr;
#endif
  }
  return nullptr;
}

bool THashAlgSHA1Engine::SelectTransform(TSHA1TransformKind Kind)
{
  auto f = BlocksFunc(Kind);
  if (f == nullptr)
    return false;
  activeBlocks.store(f, std::memory_order_relaxed);
  return true;
}

void THashAlgSHA1Engine::SelectBestTransform()
{
  activeBlocks.store(bestBlocksFunc(), std::memory_order_relaxed);
}
