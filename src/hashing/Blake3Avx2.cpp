// BLAKE3 on AVX2: eight chunks or parents at once, one lane each. Only this file is built for those
// instructions, and it instantiates no library templates.
#include "Blake3Kernels.h"

#include <immintrin.h>

using namespace Blake3Detail;

namespace {

#define VELMORA_ALWAYS_INLINE inline __attribute__((always_inline))

// How many blocks ahead of the one hashed each lane asks for its chunk's next bytes.
constexpr int PrefetchBlocks = 4;

struct TAvx2 {
  using T = __m256i;
  static VELMORA_ALWAYS_INLINE T Add(T a, T b) { return _mm256_add_epi32(a, b); }
  static VELMORA_ALWAYS_INLINE T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static VELMORA_ALWAYS_INLINE T Rot16(T x)
  {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6,
                                                   7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
  }
  static VELMORA_ALWAYS_INLINE T Rot12(T x)
  {
    return _mm256_or_si256(_mm256_srli_epi32(x, 12), _mm256_slli_epi32(x, 20));
  }
  static VELMORA_ALWAYS_INLINE T Rot8(T x)
  {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0, 5,
                                                   6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
  }
  static VELMORA_ALWAYS_INLINE T Rot7(T x)
  {
    return _mm256_or_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25));
  }
  static VELMORA_ALWAYS_INLINE T Set1(std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
};

using T = __m256i;

VELMORA_ALWAYS_INLINE __m128i load128(const void* p)
{
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// Within each 128-bit half, four rows of four words become four columns.
VELMORA_ALWAYS_INLINE void transposeHalves(T& a, T& b, T& c, T& d)
{
  const T ab01 = _mm256_unpacklo_epi32(a, b);
  const T cd01 = _mm256_unpacklo_epi32(c, d);
  const T ab23 = _mm256_unpackhi_epi32(a, b);
  const T cd23 = _mm256_unpackhi_epi32(c, d);
  a = _mm256_unpacklo_epi64(ab01, cd01);
  b = _mm256_unpackhi_epi64(ab01, cd01);
  c = _mm256_unpacklo_epi64(ab23, cd23);
  d = _mm256_unpackhi_epi64(ab23, cd23);
}

// Lanes k and k + 4 share a register before the transposition, so it leaves the lanes in order.
VELMORA_ALWAYS_INLINE void loadMessage(const std::uint8_t* const* inputs, std::size_t offset, T m[16])
{
  for (int g = 0; g < 4; ++g) {
    for (int k = 0; k < 4; ++k)
      m[4 * g + k] = _mm256_inserti128_si256(_mm256_castsi128_si256(load128(inputs[k] + offset + 16 * g)),
                                             load128(inputs[k + 4] + offset + 16 * g), 1);
    transposeHalves(m[4 * g], m[4 * g + 1], m[4 * g + 2], m[4 * g + 3]);
  }
}

VELMORA_ALWAYS_INLINE void storeCvs(T h[8], std::uint32_t* cvs)
{
  transposeHalves(h[0], h[1], h[2], h[3]);
  transposeHalves(h[4], h[5], h[6], h[7]);
  for (int k = 0; k < 4; ++k) {
    for (int half = 0; half < 2; ++half) {
      __m128i* at = reinterpret_cast<__m128i*>(cvs + 8 * k + half * 4);
      _mm_storeu_si128(at, _mm256_castsi256_si128(h[4 * half + k]));
      _mm_storeu_si128(at + 8, _mm256_extracti128_si256(h[4 * half + k], 1));
    }
  }
}

VELMORA_ALWAYS_INLINE void compressBlock(T h[8], const T m[16], T counterLow, T counterHigh, std::uint32_t flags)
{
  T s[16] = {h[0],
             h[1],
             h[2],
             h[3],
             h[4],
             h[5],
             h[6],
             h[7],
             TAvx2::Set1(Iv[0]),
             TAvx2::Set1(Iv[1]),
             TAvx2::Set1(Iv[2]),
             TAvx2::Set1(Iv[3]),
             counterLow,
             counterHigh,
             TAvx2::Set1(64),
             TAvx2::Set1(flags)};
  CompressLanes<TAvx2>(s, m);
  for (int i = 0; i < 8; ++i)
    h[i] = s[i];
}

} // namespace

void Blake3Detail::HashChunksAvx2(const std::uint8_t* const* Chunks, std::uint64_t Counter, std::uint32_t* Cvs)
{
  alignas(32) std::uint32_t low[8];
  alignas(32) std::uint32_t high[8];
  for (int lane = 0; lane < 8; ++lane) {
    low[lane] = static_cast<std::uint32_t>(Counter + lane);
    high[lane] = static_cast<std::uint32_t>((Counter + lane) >> 32);
  }
  const T counterLow = _mm256_load_si256(reinterpret_cast<const T*>(low));
  const T counterHigh = _mm256_load_si256(reinterpret_cast<const T*>(high));
  T h[8];
  for (int i = 0; i < 8; ++i)
    h[i] = TAvx2::Set1(Iv[i]);
  for (int block = 0; block < 16; ++block) {
    T m[16];
    loadMessage(Chunks, 64 * block, m);
    // Many chunks read a line at a time each are more streams than the processor foresees.
    if (block + PrefetchBlocks < 16)
      for (int lane = 0; lane < 8; ++lane)
        _mm_prefetch(reinterpret_cast<const char*>(Chunks[lane] + 64 * (block + PrefetchBlocks)), _MM_HINT_T0);
    compressBlock(h, m, counterLow, counterHigh, (block == 0 ? ChunkStart : 0) | (block == 15 ? ChunkEnd : 0));
  }
  storeCvs(h, Cvs);
}

void Blake3Detail::HashParentsAvx2(const std::uint32_t* Children, std::uint32_t* Cvs)
{
  const std::uint8_t* inputs[8];
  for (int lane = 0; lane < 8; ++lane)
    inputs[lane] = reinterpret_cast<const std::uint8_t*>(Children + 16 * lane);
  T m[16];
  loadMessage(inputs, 0, m);
  T h[8];
  for (int i = 0; i < 8; ++i)
    h[i] = TAvx2::Set1(Iv[i]);
  compressBlock(h, m, _mm256_setzero_si256(), _mm256_setzero_si256(), Parent);
  storeCvs(h, Cvs);
}
