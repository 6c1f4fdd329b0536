// BLAKE3 on SSE4.1: one block with the state's rows in four registers, and four chunks or parents at
// once, one lane each. Only this file is built for those instructions, and it instantiates no library
// templates, so none of their code can end up where the processor lacks them.
#include <immintrin.h>

#include "Blake3Lanes.h"

using namespace Blake3Detail;

namespace {

struct TSse {
  using T = __m128i;
  static constexpr int Lanes = 4;
  static VELMORA_LANES_INLINE T Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const T*>(p)); }
  static VELMORA_LANES_INLINE T Add(T a, T b) { return _mm_add_epi32(a, b); }
  static VELMORA_LANES_INLINE T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  // Rotations by whole bytes are one byte shuffle; the others two shifts.
  static VELMORA_LANES_INLINE T Rot16(T x)
  {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
  }
  static VELMORA_LANES_INLINE T Rot12(T x) { return _mm_or_si128(_mm_srli_epi32(x, 12), _mm_slli_epi32(x, 20)); }
  static VELMORA_LANES_INLINE T Rot8(T x)
  {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
  }
  static VELMORA_LANES_INLINE T Rot7(T x) { return _mm_or_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25)); }
  static VELMORA_LANES_INLINE T Set1(std::uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
};

} // namespace

void Blake3Detail::CompressSse41(const std::uint32_t Cv[8], const std::uint8_t Block[64], std::uint64_t Counter,
                                 std::uint32_t BlockSize, std::uint32_t Flags, std::uint32_t Out[16])
{
  CompressRows<TSse>(Cv, Block, Counter, BlockSize, Flags, Out);
}

void Blake3Detail::HashChunksSse41(const std::uint8_t* const* Chunks, const std::uint64_t* Counters, std::uint32_t* Cvs)
{
  HashChunksLanes<TSse>(Chunks, Counters, Cvs);
}

void Blake3Detail::HashParentsSse41(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights,
                                    std::uint32_t Flags, std::uint32_t* Cvs)
{
  HashParentsLanes<TSse>(Lefts, Rights, Flags, Cvs);
}
