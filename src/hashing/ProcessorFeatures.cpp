#include "ProcessorFeatures.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

TProcessorFeatures readFeatures()
{
  TProcessorFeatures features;
#if defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    return features;
  features.Ssse3 = (ecx & bit_SSSE3) != 0;
  features.Sse41 = (ecx & bit_SSE4_1) != 0;
  // The system must save the wider registers too: XCR0 says which it does.
  unsigned long long saved = 0;
  if ((ecx & bit_OSXSAVE) != 0) {
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    saved = (static_cast<unsigned long long>(high) << 32) | low;
  }
  const bool ymm = (saved & 0x6) == 0x6;
  const bool zmm = ymm && (saved & 0xE0) == 0xE0;
  features.Avx = ymm && (ecx & bit_AVX) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
    return features;
  features.Avx2 = features.Avx && (ebx & bit_AVX2) != 0;
  features.Avx512f = zmm && (ebx & bit_AVX512F) != 0;
  features.Avx512vl = features.Avx512f && (ebx & bit_AVX512VL) != 0;
  features.Sha = (ebx & bit_SHA) != 0;
#endif
  return features;
}

} // namespace

const TProcessorFeatures& ProcessorFeatures()
{
  static const TProcessorFeatures features = readFeatures();
  return features;
}
