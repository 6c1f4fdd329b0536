// BLAKE3 on SSE4.1: one block with the state's rows in four registers, and four chunks or parents at
// once, one lane each. Only this file is built for those instructions, and it instantiates no library
// templates, so none of their code can end up where the processor lacks them.
#include "Blake3Kernels.h"

#include <immintrin.h>

using namespace Blake3Detail;

namespace {

#define VELMORA_ALWAYS_INLINE inline __attribute__((always_inline))

// How many blocks ahead of the one hashed each lane asks for its chunk's next bytes.
constexpr int PrefetchBlocks = 4;

struct TSse {
  using T = __m128i;
  static VELMORA_ALWAYS_INLINE T Add(T a, T b) { return _mm_add_epi32(a, b); }
  static VELMORA_ALWAYS_INLINE T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  // Rotations by whole bytes are one byte shuffle; the others two shifts.
  static VELMORA_ALWAYS_INLINE T Rot16(T x)
  {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
  }
  static VELMORA_ALWAYS_INLINE T Rot12(T x) { return _mm_or_si128(_mm_srli_epi32(x, 12), _mm_slli_epi32(x, 20)); }
  static VELMORA_ALWAYS_INLINE T Rot8(T x)
  {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
  }
  static VELMORA_ALWAYS_INLINE T Rot7(T x) { return _mm_or_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25)); }
  static VELMORA_ALWAYS_INLINE T Set1(std::uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
};

using T = __m128i;

VELMORA_ALWAYS_INLINE T load(const void* p)
{
  return _mm_loadu_si128(static_cast<const T*>(p));
}

VELMORA_ALWAYS_INLINE void store(void* p, T x)
{
  _mm_storeu_si128(static_cast<T*>(p), x);
}

// Four rows of four words become four columns.
VELMORA_ALWAYS_INLINE void transpose(T& a, T& b, T& c, T& d)
{
  const T ab01 = _mm_unpacklo_epi32(a, b);
  const T cd01 = _mm_unpacklo_epi32(c, d);
  const T ab23 = _mm_unpackhi_epi32(a, b);
  const T cd23 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab01, cd01);
  b = _mm_unpackhi_epi64(ab01, cd01);
  c = _mm_unpacklo_epi64(ab23, cd23);
  d = _mm_unpackhi_epi64(ab23, cd23);
}

// Word i of the block at Offset of each lane's input into M[i], lane by lane.
VELMORA_ALWAYS_INLINE void loadMessage(const std::uint8_t* const* inputs, std::size_t offset, T m[16])
{
  for (int g = 0; g < 4; ++g) {
    for (int lane = 0; lane < 4; ++lane)
      m[4 * g + lane] = load(inputs[lane] + offset + 16 * g);
    transpose(m[4 * g], m[4 * g + 1], m[4 * g + 2], m[4 * g + 3]);
  }
}

VELMORA_ALWAYS_INLINE void storeCvs(T h[8], std::uint32_t* cvs)
{
  transpose(h[0], h[1], h[2], h[3]);
  transpose(h[4], h[5], h[6], h[7]);
  for (int lane = 0; lane < 4; ++lane) {
    store(cvs + 8 * lane, h[lane]);
    store(cvs + 8 * lane + 4, h[4 + lane]);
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
             TSse::Set1(Iv[0]),
             TSse::Set1(Iv[1]),
             TSse::Set1(Iv[2]),
             TSse::Set1(Iv[3]),
             counterLow,
             counterHigh,
             TSse::Set1(64),
             TSse::Set1(flags)};
  CompressLanes<TSse>(s, m);
  for (int i = 0; i < 8; ++i)
    h[i] = s[i];
}

VELMORA_ALWAYS_INLINE void mixRows(T& a, T& b, T& c, T& d, T x, T y)
{
  a = TSse::Add(TSse::Add(a, b), x);
  d = TSse::Rot16(TSse::Xor(d, a));
  c = TSse::Add(c, d);
  b = TSse::Rot12(TSse::Xor(b, c));
  a = TSse::Add(TSse::Add(a, b), y);
  d = TSse::Rot8(TSse::Xor(d, a));
  c = TSse::Add(c, d);
  b = TSse::Rot7(TSse::Xor(b, c));
}

// The message of a round as four registers: the first and second words of the columns, then of the
// diagonals, in the order of the round's words.
struct TRoundMessage {
  T ColumnsX, ColumnsY, DiagonalsX, DiagonalsY;
};

VELMORA_ALWAYS_INLINE T pick(T a, T b, int imm)
{
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), imm));
}

VELMORA_ALWAYS_INLINE TRoundMessage firstRound(const std::uint8_t* block)
{
  const T m0 = load(block);
  const T m1 = load(block + 16);
  const T m2 = load(block + 32);
  const T m3 = load(block + 48);
  return {pick(m0, m1, _MM_SHUFFLE(2, 0, 2, 0)), pick(m0, m1, _MM_SHUFFLE(3, 1, 3, 1)),
          pick(m2, m3, _MM_SHUFFLE(2, 0, 2, 0)), pick(m2, m3, _MM_SHUFFLE(3, 1, 3, 1))};
}

// The same words in the next round's order: the permutation, worked out once for these four registers.
VELMORA_ALWAYS_INLINE TRoundMessage nextRound(const TRoundMessage& m)
{
  const T a = m.ColumnsX, b = m.ColumnsY, c = m.DiagonalsX, d = m.DiagonalsY;
  const T columnsX = _mm_blend_epi16(_mm_shuffle_epi32(a, _MM_SHUFFLE(2, 0, 0, 1)),
                                     _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 3, 1, 0)), 0x3C);
  const T columnsY = _mm_blend_epi16(_mm_blend_epi16(_mm_shuffle_epi32(a, _MM_SHUFFLE(0, 0, 0, 3)),
                                                     _mm_shuffle_epi32(c, _MM_SHUFFLE(0, 0, 1, 0)), 0x0C),
                                     _mm_shuffle_epi32(d, _MM_SHUFFLE(2, 0, 0, 0)), 0xC0);
  const T diagonalsX = _mm_blend_epi16(_mm_blend_epi16(b, _mm_shuffle_epi32(c, _MM_SHUFFLE(0, 0, 2, 0)), 0x0C),
                                       _mm_shuffle_epi32(d, _MM_SHUFFLE(3, 0, 0, 0)), 0xF0);
  const T diagonalsY = _mm_blend_epi16(_mm_blend_epi16(_mm_shuffle_epi32(d, _MM_SHUFFLE(0, 0, 0, 1)),
                                                       _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 0, 2, 0)), 0x0C),
                                       _mm_shuffle_epi32(c, _MM_SHUFFLE(0, 3, 0, 0)), 0xF0);
  return {columnsX, columnsY, diagonalsX, diagonalsY};
}

} // namespace

void Blake3Detail::CompressSse41(const std::uint32_t Cv[8], const std::uint8_t Block[64], std::uint64_t Counter,
                                 std::uint32_t BlockSize, std::uint32_t Flags, std::uint32_t Out[16])
{
  TRoundMessage m = firstRound(Block);
  T a = load(Cv);
  T b = load(Cv + 4);
  T c = load(Iv);
  T d = _mm_setr_epi32(static_cast<int>(Counter), static_cast<int>(Counter >> 32), static_cast<int>(BlockSize),
                       static_cast<int>(Flags));
  for (int round = 0; round < 7; ++round) {
    if (round > 0)
      m = nextRound(m);
    mixRows(a, b, c, d, m.ColumnsX, m.ColumnsY);
    // The diagonals line up as columns when rows 1 to 3 turn by one, two and three words.
    b = _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 3, 2, 1));
    c = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2));
    d = _mm_shuffle_epi32(d, _MM_SHUFFLE(2, 1, 0, 3));
    mixRows(a, b, c, d, m.DiagonalsX, m.DiagonalsY);
    b = _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 1, 0, 3));
    c = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2));
    d = _mm_shuffle_epi32(d, _MM_SHUFFLE(0, 3, 2, 1));
  }
  store(Out, TSse::Xor(a, c));
  store(Out + 4, TSse::Xor(b, d));
  store(Out + 8, TSse::Xor(c, load(Cv)));
  store(Out + 12, TSse::Xor(d, load(Cv + 4)));
}

void Blake3Detail::HashChunksSse41(const std::uint8_t* const* Chunks, std::uint64_t Counter, std::uint32_t* Cvs)
{
  std::uint32_t low[4];
  std::uint32_t high[4];
  for (int lane = 0; lane < 4; ++lane) {
    low[lane] = static_cast<std::uint32_t>(Counter + lane);
    high[lane] = static_cast<std::uint32_t>((Counter + lane) >> 32);
  }
  T h[8];
  for (int i = 0; i < 8; ++i)
    h[i] = TSse::Set1(Iv[i]);
  for (int block = 0; block < 16; ++block) {
    T m[16];
    loadMessage(Chunks, 64 * block, m);
    // Many chunks read a line at a time each are more streams than the processor foresees.
    if (block + PrefetchBlocks < 16)
      for (int lane = 0; lane < 4; ++lane)
        _mm_prefetch(reinterpret_cast<const char*>(Chunks[lane] + 64 * (block + PrefetchBlocks)), _MM_HINT_T0);
    compressBlock(h, m, load(low), load(high), (block == 0 ? ChunkStart : 0) | (block == 15 ? ChunkEnd : 0));
  }
  storeCvs(h, Cvs);
}

void Blake3Detail::HashParentsSse41(const std::uint32_t* Children, std::uint32_t* Cvs)
{
  const std::uint8_t* inputs[4];
  for (int lane = 0; lane < 4; ++lane)
    inputs[lane] = reinterpret_cast<const std::uint8_t*>(Children + 16 * lane);
  T m[16];
  loadMessage(inputs, 0, m);
  T h[8];
  for (int i = 0; i < 8; ++i)
    h[i] = TSse::Set1(Iv[i]);
  compressBlock(h, m, _mm_setzero_si128(), _mm_setzero_si128(), Parent);
  storeCvs(h, Cvs);
}
