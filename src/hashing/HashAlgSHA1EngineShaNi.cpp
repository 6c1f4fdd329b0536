// The block transform on the x86 SHA extensions. Only this file is built for those instructions, and it
// instantiates no library templates, so none of their code can end up where the processor lacks them.
#include "HashAlgSHA1EngineBlocks.h"

#include <immintrin.h>

namespace {

// Each round group needs its immediate operand as a constant, so everything is inlined into one body.
#define VELMORA_ALWAYS_INLINE inline __attribute__((always_inline))

// The four message words of round group G + 4 from those of groups G to G + 3.
VELMORA_ALWAYS_INLINE __m128i nextMessage(__m128i w0, __m128i w1, __m128i w2, __m128i w3)
{
  return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3);
}

// Four rounds of group G; EPlusW holds E + W[4G] in lane 3 and W[4G + 1..3] below it. Leaves in
// EPlusW the same for group G + 1, or after the last group E's part of the final addition.
template <int G>
VELMORA_ALWAYS_INLINE void roundGroup(__m128i& Abcd, __m128i& EPlusW, __m128i (&W)[4])
{
  const __m128i abcdBefore = Abcd;
  Abcd = _mm_sha1rnds4_epu32(Abcd, EPlusW, G / 5);
  if constexpr (G < 19) {
    constexpr int n = G + 1;
    if constexpr (n >= 4)
      W[n % 4] = nextMessage(W[n % 4], W[(n + 1) % 4], W[(n + 2) % 4], W[(n + 3) % 4]);
    // Four rounds on, E is A of four rounds before, rotated by 30.
    EPlusW = _mm_sha1nexte_epu32(abcdBefore, W[n % 4]);
  } else {
    EPlusW = abcdBefore;
  }
}

template <int... G>
VELMORA_ALWAYS_INLINE void allGroups(__m128i& Abcd, __m128i& EPlusW, __m128i (&W)[4])
{
  (roundGroup<G>(Abcd, EPlusW, W), ...);
}

} // namespace

void SHA1EngineDetail::SHA1BlocksShaExtensions(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount)
{
  // Reverses all 16 bytes: big-endian words, the first in lane 3, where the instructions expect A and W[t].
  const __m128i byteSwap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);

  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State)), 0x1B);
  __m128i e = _mm_set_epi32(static_cast<int>(State[4]), 0, 0, 0);

  for (; BlockCount != 0; --BlockCount, Data += 64) {
    const __m128i abcdSaved = abcd;
    const __m128i eSaved = e;
    const __m128i* words = reinterpret_cast<const __m128i*>(Data);
    __m128i w[4] = {
        _mm_shuffle_epi8(_mm_loadu_si128(words), byteSwap), _mm_shuffle_epi8(_mm_loadu_si128(words + 1), byteSwap),
        _mm_shuffle_epi8(_mm_loadu_si128(words + 2), byteSwap), _mm_shuffle_epi8(_mm_loadu_si128(words + 3), byteSwap)};

    __m128i ePlusW = _mm_add_epi32(e, w[0]);
    allGroups<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19>(abcd, ePlusW, w);

    e = _mm_sha1nexte_epu32(ePlusW, eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(State), _mm_shuffle_epi32(abcd, 0x1B));
  State[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}
