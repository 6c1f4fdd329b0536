// Private to BLAKE3's vector kernels: one block with the state's rows in 128-bit registers, and four
// or eight chunks or parents at once in 128-bit or 256-bit registers, over the vector operations V
// gives. Included after <immintrin.h> by the files built for SSE4.1, AVX2 and AVX-512VL, each with its
// own V from its anonymous namespace: every function here is a template of V, so each file's copy is
// its own and none built for wider instructions can stand in for a narrower one's.
#pragma once

#include "Blake3Kernels.h"

namespace Blake3Detail {

// Every function of the kernels is inlined into the one exported: the files that include this use it too.
#define VELMORA_LANES_INLINE inline __attribute__((always_inline))

// How many blocks ahead of the one hashed each lane asks for its chunk's next bytes.
constexpr int LanesPrefetchBlocks = 4;

template <typename V>
VELMORA_LANES_INLINE __m128i Load128(const void* p)
{
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

template <typename V>
VELMORA_LANES_INLINE void Store128(void* p, __m128i x)
{
  _mm_storeu_si128(static_cast<__m128i*>(p), x);
}

// Four rows of four words become four columns.
template <typename V>
VELMORA_LANES_INLINE void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
  const __m128i ab01 = _mm_unpacklo_epi32(a, b);
  const __m128i cd01 = _mm_unpacklo_epi32(c, d);
  const __m128i ab23 = _mm_unpackhi_epi32(a, b);
  const __m128i cd23 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab01, cd01);
  b = _mm_unpackhi_epi64(ab01, cd01);
  c = _mm_unpacklo_epi64(ab23, cd23);
  d = _mm_unpackhi_epi64(ab23, cd23);
}

// One round's Mix over the state's rows: the columns, or the diagonals once the rows are turned.
template <typename V>
VELMORA_LANES_INLINE void MixRows(__m128i& a, __m128i& b, __m128i& c, __m128i& d, __m128i x, __m128i y)
{
  a = V::Add(V::Add(a, b), x);
  d = V::Rot16(V::Xor(d, a));
  c = V::Add(c, d);
  b = V::Rot12(V::Xor(b, c));
  a = V::Add(V::Add(a, b), y);
  d = V::Rot8(V::Xor(d, a));
  c = V::Add(c, d);
  b = V::Rot7(V::Xor(b, c));
}

// The message of a round as four registers: the first and second words of the columns, then of the
// diagonals, in the order of the round's words.
struct TRoundMessage {
  __m128i ColumnsX, ColumnsY, DiagonalsX, DiagonalsY;
};

// The selector is a template argument: the instruction takes it as a constant, which clang insists on.
template <typename V, int Selector>
VELMORA_LANES_INLINE __m128i Pick(__m128i a, __m128i b)
{
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), Selector));
}

template <typename V>
VELMORA_LANES_INLINE TRoundMessage FirstRound(const std::uint8_t* block)
{
  const __m128i m0 = Load128<V>(block);
  const __m128i m1 = Load128<V>(block + 16);
  const __m128i m2 = Load128<V>(block + 32);
  const __m128i m3 = Load128<V>(block + 48);
  return {Pick<V, _MM_SHUFFLE(2, 0, 2, 0)>(m0, m1), Pick<V, _MM_SHUFFLE(3, 1, 3, 1)>(m0, m1),
          Pick<V, _MM_SHUFFLE(2, 0, 2, 0)>(m2, m3), Pick<V, _MM_SHUFFLE(3, 1, 3, 1)>(m2, m3)};
}

// The same words in the next round's order: the permutation, worked out once for these four registers.
template <typename V>
VELMORA_LANES_INLINE TRoundMessage NextRound(const TRoundMessage& m)
{
  const __m128i a = m.ColumnsX, b = m.ColumnsY, c = m.DiagonalsX, d = m.DiagonalsY;
  const __m128i columnsX = _mm_blend_epi16(_mm_shuffle_epi32(a, _MM_SHUFFLE(2, 0, 0, 1)),
                                           _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 3, 1, 0)), 0x3C);
  const __m128i columnsY = _mm_blend_epi16(_mm_blend_epi16(_mm_shuffle_epi32(a, _MM_SHUFFLE(0, 0, 0, 3)),
                                                           _mm_shuffle_epi32(c, _MM_SHUFFLE(0, 0, 1, 0)), 0x0C),
                                           _mm_shuffle_epi32(d, _MM_SHUFFLE(2, 0, 0, 0)), 0xC0);
  const __m128i diagonalsX = _mm_blend_epi16(_mm_blend_epi16(b, _mm_shuffle_epi32(c, _MM_SHUFFLE(0, 0, 2, 0)), 0x0C),
                                             _mm_shuffle_epi32(d, _MM_SHUFFLE(3, 0, 0, 0)), 0xF0);
  const __m128i diagonalsY = _mm_blend_epi16(_mm_blend_epi16(_mm_shuffle_epi32(d, _MM_SHUFFLE(0, 0, 0, 1)),
                                                             _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 0, 2, 0)), 0x0C),
                                             _mm_shuffle_epi32(c, _MM_SHUFFLE(0, 3, 0, 0)), 0xF0);
  return {columnsX, columnsY, diagonalsX, diagonalsY};
}

// One block, the state's four rows one register each: parents, roots and a last partial chunk, one at a time.
template <typename V>
VELMORA_LANES_INLINE void CompressRows(const std::uint32_t Cv[8], const std::uint8_t Block[64], std::uint64_t Counter,
                                       std::uint32_t BlockSize, std::uint32_t Flags, std::uint32_t Out[16])
{
  TRoundMessage m = FirstRound<V>(Block);
  __m128i a = Load128<V>(Cv);
  __m128i b = Load128<V>(Cv + 4);
  __m128i c = Load128<V>(Iv);
  __m128i d = _mm_setr_epi32(static_cast<int>(Counter), static_cast<int>(Counter >> 32), static_cast<int>(BlockSize),
                             static_cast<int>(Flags));
  for (int round = 0; round < 7; ++round) {
    if (round > 0)
      m = NextRound<V>(m);
    MixRows<V>(a, b, c, d, m.ColumnsX, m.ColumnsY);
    // The diagonals line up as columns when rows 1 to 3 turn by one, two and three words.
    b = _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 3, 2, 1));
    c = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2));
    d = _mm_shuffle_epi32(d, _MM_SHUFFLE(2, 1, 0, 3));
    MixRows<V>(a, b, c, d, m.DiagonalsX, m.DiagonalsY);
    b = _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 1, 0, 3));
    c = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2));
    d = _mm_shuffle_epi32(d, _MM_SHUFFLE(0, 3, 2, 1));
  }
  Store128<V>(Out, V::Xor(a, c));
  Store128<V>(Out + 4, V::Xor(b, d));
  Store128<V>(Out + 8, V::Xor(c, Load128<V>(Cv)));
  Store128<V>(Out + 12, V::Xor(d, Load128<V>(Cv + 4)));
}

// The state of many lanes, message word i of every lane in M[i], compressed with the counters and flags given.
template <typename V>
VELMORA_LANES_INLINE void CompressBlockLanes(typename V::T h[8], const typename V::T m[16], typename V::T counterLow,
                                             typename V::T counterHigh, std::uint32_t flags)
{
  typename V::T s[16] = {h[0],       h[1],        h[2],           h[3],           h[4],           h[5],
                         h[6],       h[7],        V::Set1(Iv[0]), V::Set1(Iv[1]), V::Set1(Iv[2]), V::Set1(Iv[3]),
                         counterLow, counterHigh, V::Set1(64),    V::Set1(flags)};
  CompressLanes<V>(s, m);
  for (int i = 0; i < 8; ++i)
    h[i] = s[i];
}

// Four lanes, V::T a 128-bit register: word i of each lane's block into M[i], the 16 bytes of row G of the
// block of lane L at Row(L, G): a chunk's block is one run of bytes, a parent's two chaining values need not be.
template <typename V, typename TRow>
VELMORA_LANES_INLINE void LoadMessage4(TRow row, __m128i m[16])
{
  for (int g = 0; g < 4; ++g) {
    for (int lane = 0; lane < 4; ++lane)
      m[4 * g + lane] = Load128<V>(row(lane, g));
    Transpose4<V>(m[4 * g], m[4 * g + 1], m[4 * g + 2], m[4 * g + 3]);
  }
}

template <typename V>
VELMORA_LANES_INLINE void StoreCvs4(__m128i h[8], std::uint32_t* cvs)
{
  Transpose4<V>(h[0], h[1], h[2], h[3]);
  Transpose4<V>(h[4], h[5], h[6], h[7]);
  for (int lane = 0; lane < 4; ++lane) {
    Store128<V>(cvs + 8 * lane, h[lane]);
    Store128<V>(cvs + 8 * lane + 4, h[4 + lane]);
  }
}

// Eight lanes, V::T a 256-bit register; within each 128-bit half, four rows of four words become four columns.
template <typename V>
VELMORA_LANES_INLINE void TransposeHalves(__m256i& a, __m256i& b, __m256i& c, __m256i& d)
{
  const __m256i ab01 = _mm256_unpacklo_epi32(a, b);
  const __m256i cd01 = _mm256_unpacklo_epi32(c, d);
  const __m256i ab23 = _mm256_unpackhi_epi32(a, b);
  const __m256i cd23 = _mm256_unpackhi_epi32(c, d);
  a = _mm256_unpacklo_epi64(ab01, cd01);
  b = _mm256_unpackhi_epi64(ab01, cd01);
  c = _mm256_unpacklo_epi64(ab23, cd23);
  d = _mm256_unpackhi_epi64(ab23, cd23);
}

// Lanes k and k + 4 share a register before the transposition, so it leaves the lanes in order.
template <typename V, typename TRow>
VELMORA_LANES_INLINE void LoadMessage8(TRow row, __m256i m[16])
{
  for (int g = 0; g < 4; ++g) {
    for (int k = 0; k < 4; ++k)
      m[4 * g + k] =
          _mm256_inserti128_si256(_mm256_castsi128_si256(Load128<V>(row(k, g))), Load128<V>(row(k + 4, g)), 1);
    TransposeHalves<V>(m[4 * g], m[4 * g + 1], m[4 * g + 2], m[4 * g + 3]);
  }
}

template <typename V>
VELMORA_LANES_INLINE void StoreCvs8(__m256i h[8], std::uint32_t* cvs)
{
  TransposeHalves<V>(h[0], h[1], h[2], h[3]);
  TransposeHalves<V>(h[4], h[5], h[6], h[7]);
  for (int k = 0; k < 4; ++k) {
    for (int half = 0; half < 2; ++half) {
      std::uint32_t* at = cvs + 8 * k + half * 4;
      Store128<V>(at, _mm256_castsi256_si128(h[4 * half + k]));
      Store128<V>(at + 32, _mm256_extracti128_si256(h[4 * half + k], 1));
    }
  }
}

// Every lane's words at once, whatever the width: V::Lanes lanes of V::T, its message loaded and its
// chaining values stored by the functions above for 4 and 8 lanes, by V's own for wider registers.
template <typename V, typename TRow>
VELMORA_LANES_INLINE void LoadRowsLanes(TRow row, typename V::T m[16])
{
  if constexpr (V::Lanes == 4)
    LoadMessage4<V>(row, m);
  else if constexpr (V::Lanes == 8)
    LoadMessage8<V>(row, m);
  else
    V::LoadMessage(row, m);
}

// The block at Offset of each lane's input.
template <typename V>
VELMORA_LANES_INLINE void LoadMessageLanes(const std::uint8_t* const* inputs, std::size_t offset, typename V::T m[16])
{
  LoadRowsLanes<V>([&](int lane, int g) -> const void* { return inputs[lane] + offset + 16 * g; }, m);
}

template <typename V>
VELMORA_LANES_INLINE void StoreCvsLanes(typename V::T h[8], std::uint32_t* cvs)
{
  if constexpr (V::Lanes == 4)
    StoreCvs4<V>(h, cvs);
  else if constexpr (V::Lanes == 8)
    StoreCvs8<V>(h, cvs);
  else
    V::StoreCvs(h, cvs);
}

// V::Lanes whole chunks, each lane's counted by its own counter: their chaining values into Cvs, 8 words each.
template <typename V>
VELMORA_LANES_INLINE void HashChunksLanes(const std::uint8_t* const* Chunks, const std::uint64_t* Counters,
                                          std::uint32_t* Cvs)
{
  std::uint32_t low[V::Lanes];
  std::uint32_t high[V::Lanes];
  for (int lane = 0; lane < V::Lanes; ++lane) {
    low[lane] = static_cast<std::uint32_t>(Counters[lane]);
    high[lane] = static_cast<std::uint32_t>(Counters[lane] >> 32);
  }
  const typename V::T counterLow = V::Load(low);
  const typename V::T counterHigh = V::Load(high);
  typename V::T h[8];
  for (int i = 0; i < 8; ++i)
    h[i] = V::Set1(Iv[i]);
  for (int block = 0; block < 16; ++block) {
    typename V::T m[16];
    LoadMessageLanes<V>(Chunks, 64 * block, m);
    // Many chunks read a line at a time each are more streams than the processor foresees.
    if (block + LanesPrefetchBlocks < 16)
      for (int lane = 0; lane < V::Lanes; ++lane)
        _mm_prefetch(reinterpret_cast<const char*>(Chunks[lane] + 64 * (block + LanesPrefetchBlocks)), _MM_HINT_T0);
    CompressBlockLanes<V>(h, m, counterLow, counterHigh, (block == 0 ? ChunkStart : 0) | (block == 15 ? ChunkEnd : 0));
  }
  StoreCvsLanes<V>(h, Cvs);
}

// V::Lanes parents, each the left and right chaining values of its children, 8 words each, as its block;
// a root's first 8 words of output are those of a parent's chaining value.
template <typename V>
VELMORA_LANES_INLINE void HashParentsLanes(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights,
                                           std::uint32_t Flags, std::uint32_t* Cvs)
{
  typename V::T m[16];
  LoadRowsLanes<V>([&](int lane, int g) -> const void* { return (g < 2 ? Lefts[lane] : Rights[lane]) + 4 * (g % 2); },
                   m);
  typename V::T h[8];
  for (int i = 0; i < 8; ++i)
    h[i] = V::Set1(Iv[i]);
  CompressBlockLanes<V>(h, m, V::Set1(0), V::Set1(0), Flags);
  StoreCvsLanes<V>(h, Cvs);
}

} // namespace Blake3Detail
