// The SHA-1 engine: a running digest over a message that arrives in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>

struct TSHA1Context {
  std::uint32_t State[5];  // chaining values H0 to H4
  std::uint32_t Count[2];  // message length in bits, modulo 2^64: [0] low word, [1] high word
  std::uint8_t Buffer[64]; // the incomplete block, (Count[0] / 8) % 64 bytes from its start
};

// The block transforms the engine can run on. All give the same results bit for bit.
enum class TSHA1TransformKind { Portable, ShaExtensions };

class THashAlgSHA1Engine {
public:
  void SHA1Init(TSHA1Context& Context) const;
  void SHA1Update(TSHA1Context& Context, const std::uint8_t* Data, std::uint32_t Length) const;
  // Writes Digest[0..19] and wipes Context; Digest[20..] is not touched.
  void SHA1Final(std::uint8_t* Digest, TSHA1Context& Context) const;

  // The transform chosen from the processor's features, and a way for tests and benchmarks to force one.
  static TSHA1TransformKind ActiveTransform();
  static bool TransformSupported(TSHA1TransformKind Kind);
  static bool SelectTransform(TSHA1TransformKind Kind);
  static void SelectBestTransform();
};
