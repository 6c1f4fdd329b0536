// BLAKE3 on AVX2: eight chunks or parents at once, one lane each. Only this file is built for those
// instructions, and it instantiates no library templates.
#include <immintrin.h>

#include "Blake3Lanes.h"

using namespace Blake3Detail;

namespace {

struct TAvx2 {
  using T = __m256i;
  static constexpr int Lanes = 8;
  static VELMORA_LANES_INLINE T Load(const std::uint32_t* p)
  {
    return _mm256_loadu_si256(reinterpret_cast<const T*>(p));
  }
  static VELMORA_LANES_INLINE T Add(T a, T b) { return _mm256_add_epi32(a, b); }
  static VELMORA_LANES_INLINE T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static VELMORA_LANES_INLINE T Rot16(T x)
  {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6,
                                                   7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
  }
  static VELMORA_LANES_INLINE T Rot12(T x)
  {
    return _mm256_or_si256(_mm256_srli_epi32(x, 12), _mm256_slli_epi32(x, 20));
  }
  static VELMORA_LANES_INLINE T Rot8(T x)
  {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0, 5,
                                                   6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
  }
  static VELMORA_LANES_INLINE T Rot7(T x) { return _mm256_or_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25)); }
  static VELMORA_LANES_INLINE T Set1(std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
};

} // namespace

void Blake3Detail::HashChunksAvx2(const std::uint8_t* const* Chunks, const std::uint64_t* Counters, std::uint32_t* Cvs)
{
  HashChunksLanes<TAvx2>(Chunks, Counters, Cvs);
}

void Blake3Detail::HashParentsAvx2(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights,
                                   std::uint32_t Flags, std::uint32_t* Cvs)
{
  HashParentsLanes<TAvx2>(Lefts, Rights, Flags, Cvs);
}
