// Private to BLAKE3: the compression in one block and in many lanes at once. A
// vector kernel called directly skips the processor check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Blake3Detail {

constexpr std::uint32_t ChunkStart = 1;
constexpr std::uint32_t ChunkEnd = 2;
constexpr std::uint32_t Parent = 4;
constexpr std::uint32_t Root = 8;

constexpr std::uint32_t Iv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// The message words each of the 7 rounds takes, in order: the permutation applied round after round.
struct TSchedule {
  std::uint8_t Words[7][16];
};
constexpr TSchedule Schedule = [] {
  constexpr std::uint8_t permutation[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
  TSchedule schedule{};
  for (int i = 0; i < 16; ++i)
    schedule.Words[0][i] = std::uint8_t(i);
  for (int round = 1; round < 7; ++round)
    for (int i = 0; i < 16; ++i)
      schedule.Words[round][i] = schedule.Words[round - 1][permutation[i]];
  return schedule;
}();

// One block: the 16 words of state after the rounds; the first 8 are the next chaining value.
using TCompressFunc = void (*)(const std::uint32_t Cv[8], const std::uint8_t Block[64], std::uint64_t Counter,
                               std::uint32_t BlockSize, std::uint32_t Flags, std::uint32_t Out[16]);
// As many whole chunks as the kernel has lanes, Chunks[i] counted Counters[i]: chaining value i to Cvs[8 i].
// The lanes may hold chunks of different inputs, each at its own place in its input.
using THashChunksFunc = void (*)(const std::uint8_t* const* Chunks, const std::uint64_t* Counters, std::uint32_t* Cvs);
// As many parents as the kernel has lanes: parent i of the left and right chaining values at Lefts[i] and
// Rights[i], compressed with Flags (Parent, or Parent | Root for roots), the first 8 words of its output (its
// chaining value, or a root's digest) to Cvs[8 i]. Every lane is read before any is written, so Cvs may
// overlap the children.
using THashParentsFunc = void (*)(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights,
                                  std::uint32_t Flags, std::uint32_t* Cvs);

void CompressPortable(const std::uint32_t Cv[8], const std::uint8_t Block[64], std::uint64_t Counter,
                      std::uint32_t BlockSize, std::uint32_t Flags, std::uint32_t Out[16]);

// Built on x86-64 only, each an illegal instruction on a processor without its extensions.
void CompressSse41(const std::uint32_t Cv[8], const std::uint8_t Block[64], std::uint64_t Counter,
                   std::uint32_t BlockSize, std::uint32_t Flags, std::uint32_t Out[16]);
void HashChunksSse41(const std::uint8_t* const* Chunks, const std::uint64_t* Counters, std::uint32_t* Cvs);
void HashParentsSse41(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights, std::uint32_t Flags,
                      std::uint32_t* Cvs);
void HashChunksAvx2(const std::uint8_t* const* Chunks, const std::uint64_t* Counters, std::uint32_t* Cvs);
void HashParentsAvx2(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights, std::uint32_t Flags,
                     std::uint32_t* Cvs);
void HashChunksAvx512(const std::uint8_t* const* Chunks, const std::uint64_t* Counters, std::uint32_t* Cvs);
void HashParentsAvx512(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights, std::uint32_t Flags,
                       std::uint32_t* Cvs);
// AVX-512VL in 128-bit and 256-bit registers: the small inputs' kernels, four and eight lanes.
void CompressAvx512(const std::uint32_t Cv[8], const std::uint8_t Block[64], std::uint64_t Counter,
                    std::uint32_t BlockSize, std::uint32_t Flags, std::uint32_t Out[16]);
void HashChunksAvx512x4(const std::uint8_t* const* Chunks, const std::uint64_t* Counters, std::uint32_t* Cvs);
void HashParentsAvx512x4(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights, std::uint32_t Flags,
                         std::uint32_t* Cvs);
void HashChunksAvx512x8(const std::uint8_t* const* Chunks, const std::uint64_t* Counters, std::uint32_t* Cvs);
void HashParentsAvx512x8(const std::uint32_t* const* Lefts, const std::uint32_t* const* Rights, std::uint32_t Flags,
                         std::uint32_t* Cvs);

// The rounds over lanes of transposed state: V provides the vector type T and its operations.
template <typename V>
inline __attribute__((always_inline)) void Mix(typename V::T* s, int a, int b, int c, int d, typename V::T x,
                                               typename V::T y)
{
  s[a] = V::Add(V::Add(s[a], s[b]), x);
  s[d] = V::Rot16(V::Xor(s[d], s[a]));
  s[c] = V::Add(s[c], s[d]);
  s[b] = V::Rot12(V::Xor(s[b], s[c]));
  s[a] = V::Add(V::Add(s[a], s[b]), y);
  s[d] = V::Rot8(V::Xor(s[d], s[a]));
  s[c] = V::Add(s[c], s[d]);
  s[b] = V::Rot7(V::Xor(s[b], s[c]));
}

// One round: the columns, then the diagonals, with the message words the round's schedule gives.
template <typename V, int R>
inline __attribute__((always_inline)) void RoundLanes(typename V::T* s, const typename V::T* m)
{
  constexpr const std::uint8_t* w = Schedule.Words[R];
  Mix<V>(s, 0, 4, 8, 12, m[w[0]], m[w[1]]);
  Mix<V>(s, 1, 5, 9, 13, m[w[2]], m[w[3]]);
  Mix<V>(s, 2, 6, 10, 14, m[w[4]], m[w[5]]);
  Mix<V>(s, 3, 7, 11, 15, m[w[6]], m[w[7]]);
  Mix<V>(s, 0, 5, 10, 15, m[w[8]], m[w[9]]);
  Mix<V>(s, 1, 6, 11, 12, m[w[10]], m[w[11]]);
  Mix<V>(s, 2, 7, 8, 13, m[w[12]], m[w[13]]);
  Mix<V>(s, 3, 4, 9, 14, m[w[14]], m[w[15]]);
}

// Seven rounds over the state S, message word i of every lane in M[i], each round written out so that
// every index is a constant and state and message stay in registers; leaves the chaining values in S[0..7].
template <typename V>
inline __attribute__((always_inline)) void CompressLanes(typename V::T* s, const typename V::T* m)
{
  RoundLanes<V, 0>(s, m);
  RoundLanes<V, 1>(s, m);
  RoundLanes<V, 2>(s, m);
  RoundLanes<V, 3>(s, m);
  RoundLanes<V, 4>(s, m);
  RoundLanes<V, 5>(s, m);
  RoundLanes<V, 6>(s, m);
  for (int i = 0; i < 8; ++i)
    s[i] = V::Xor(s[i], s[i + 8]);
}

} // namespace Blake3Detail
