// BLAKE3 on AVX-512: sixteen chunks or parents at once, one lane each, and on AVX-512VL four or eight
// at once and one block alone in the narrower registers; the rotations one instruction each. Only this
// file is built for those instructions, and it instantiates no library templates.

// GCC 12's AVX-512 header starts some results from a register it calls uninitialised and then warns of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "Blake3Lanes.h"

using namespace Blake3Detail;

namespace {

// The same rotations in 128-bit and 256-bit registers, of which AVX-512VL gives 32 rather than 16.
struct TVl128 {
  using T = __m128i;
  static constexpr int Lanes = 4;
  static VELMORA_LANES_INLINE T Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const T*>(p)); }
  static VELMORA_LANES_INLINE T Add(T a, T b) { return _mm_add_epi32(a, b); }
  static VELMORA_LANES_INLINE T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static VELMORA_LANES_INLINE T Rot16(T x) { return _mm_ror_epi32(x, 16); }
  static VELMORA_LANES_INLINE T Rot12(T x) { return _mm_ror_epi32(x, 12); }
  static VELMORA_LANES_INLINE T Rot8(T x) { return _mm_ror_epi32(x, 8); }
  static VELMORA_LANES_INLINE T Rot7(T x) { return _mm_ror_epi32(x, 7); }
  static VELMORA_LANES_INLINE T Set1(std::uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
};

struct TVl256 {
  using T = __m256i;
  static constexpr int Lanes = 8;
  static VELMORA_LANES_INLINE T Load(const std::uint32_t* p)
  {
    return _mm256_loadu_si256(reinterpret_cast<const T*>(p));
  }
  static VELMORA_LANES_INLINE T Add(T a, T b) { return _mm256_add_epi32(a, b); }
  static VELMORA_LANES_INLINE T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static VELMORA_LANES_INLINE T Rot16(T x) { return _mm256_ror_epi32(x, 16); }
  static VELMORA_LANES_INLINE T Rot12(T x) { return _mm256_ror_epi32(x, 12); }
  static VELMORA_LANES_INLINE T Rot8(T x) { return _mm256_ror_epi32(x, 8); }
  static VELMORA_LANES_INLINE T Rot7(T x) { return _mm256_ror_epi32(x, 7); }
  static VELMORA_LANES_INLINE T Set1(std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
};

using T = __m512i;

// Within each 128-bit quarter, four rows of four words become four columns.
VELMORA_LANES_INLINE void transposeQuarters(T& a, T& b, T& c, T& d)
{
  const T ab01 = _mm512_unpacklo_epi32(a, b);
  const T cd01 = _mm512_unpacklo_epi32(c, d);
  const T ab23 = _mm512_unpackhi_epi32(a, b);
  const T cd23 = _mm512_unpackhi_epi32(c, d);
  a = _mm512_unpacklo_epi64(ab01, cd01);
  b = _mm512_unpackhi_epi64(ab01, cd01);
  c = _mm512_unpacklo_epi64(ab23, cd23);
  d = _mm512_unpackhi_epi64(ab23, cd23);
}

// Lanes k, k + 4, k + 8 and k + 12 share a register before the transposition, so it leaves the lanes in order.
template <typename TRow>
VELMORA_LANES_INLINE void loadMessage(TRow row, T m[16])
{
  for (int g = 0; g < 4; ++g) {
    for (int k = 0; k < 4; ++k) {
      T v = _mm512_castsi128_si512(Load128<TVl128>(row(k, g)));
      v = _mm512_inserti32x4(v, Load128<TVl128>(row(k + 4, g)), 1);
      v = _mm512_inserti32x4(v, Load128<TVl128>(row(k + 8, g)), 2);
      m[4 * g + k] = _mm512_inserti32x4(v, Load128<TVl128>(row(k + 12, g)), 3);
    }
    transposeQuarters(m[4 * g], m[4 * g + 1], m[4 * g + 2], m[4 * g + 3]);
  }
}

VELMORA_LANES_INLINE void storeCvs(T h[8], std::uint32_t* cvs)
{
  transposeQuarters(h[0], h[1], h[2], h[3]);
  transposeQuarters(h[4], h[5], h[6], h[7]);
  for (int k = 0; k < 4; ++k) {
    for (int half = 0; half < 2; ++half) {
      __m128i* at = reinterpret_cast<__m128i*>(cvs + 8 * k + half * 4);
      const T v = h[4 * half + k];
      _mm_storeu_si128(at, _mm512_castsi512_si128(v));
      _mm_storeu_si128(at + 8, _mm512_extracti32x4_epi32(v, 1));
      _mm_storeu_si128(at + 16, _mm512_extracti32x4_epi32(v, 2));
      _mm_storeu_si128(at + 24, _mm512_extracti32x4_epi32(v, 3));
    }
  }
}

// Sixteen lanes, in 512-bit registers.
struct TAvx512 {
  using T = __m512i;
  static VELMORA_LANES_INLINE T Add(T a, T b) { return _mm512_add_epi32(a, b); }
  static VELMORA_LANES_INLINE T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
  static VELMORA_LANES_INLINE T Rot16(T x) { return _mm512_ror_epi32(x, 16); }
  static VELMORA_LANES_INLINE T Rot12(T x) { return _mm512_ror_epi32(x, 12); }
  static VELMORA_LANES_INLINE T Rot8(T x) { return _mm512_ror_epi32(x, 8); }
  static VELMORA_LANES_INLINE T Rot7(T x) { return _mm512_ror_epi32(x, 7); }
  static VELMORA_LANES_INLINE T Set1(std::uint32_t w) { return _mm512_set1_epi32(static_cast<int>(w)); }
  static constexpr int Lanes = 16;
  static VELMORA_LANES_INLINE T Load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
  template <typename TRow>
  static VELMORA_LANES_INLINE void LoadMessage(TRow row, T m[16])
  {
    loadMessage(row, m);
  }
  static VELMORA_LANES_INLINE void StoreCvs(T h[8], std::uint32_t* cvs) { storeCvs(h, cvs); }
};

} // namespace

void Blake3Detail::HashChunksAvx512(const std::uint8_t* const* Chunks, const std::uint64_t* Counters,
                                    std::uint32_t* Cvs)
{
  HashChunksLanes<TAvx512>(Chunks, Counters, Cvs);
}

void Blake3Detail::HashParentsAvx512(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights,
                                     std::uint32_t Flags, std::uint32_t* Cvs)
{
  HashParentsLanes<TAvx512>(Lefts, Rights, Flags, Cvs);
}

void Blake3Detail::CompressAvx512(const std::uint32_t Cv[8], const std::uint8_t Block[64], std::uint64_t Counter,
                                  std::uint32_t BlockSize, std::uint32_t Flags, std::uint32_t Out[16])
{
  CompressRows<TVl128>(Cv, Block, Counter, BlockSize, Flags, Out);
}

void Blake3Detail::HashChunksAvx512x4(const std::uint8_t* const* Chunks, const std::uint64_t* Counters,
                                      std::uint32_t* Cvs)
{
  HashChunksLanes<TVl128>(Chunks, Counters, Cvs);
}

void Blake3Detail::HashParentsAvx512x4(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights,
                                       std::uint32_t Flags, std::uint32_t* Cvs)
{
  HashParentsLanes<TVl128>(Lefts, Rights, Flags, Cvs);
}

void Blake3Detail::HashChunksAvx512x8(const std::uint8_t* const* Chunks, const std::uint64_t* Counters,
                                      std::uint32_t* Cvs)
{
  HashChunksLanes<TVl256>(Chunks, Counters, Cvs);
}

void Blake3Detail::HashParentsAvx512x8(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights,
                                       std::uint32_t Flags, std::uint32_t* Cvs)
{
  HashParentsLanes<TVl256>(Lefts, Rights, Flags, Cvs);
}
