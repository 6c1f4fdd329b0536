// The SHA-1 engine: a running digest over a message that arrives in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>

struct TSHA1Context {
  std::uint32_t State[5];  // chaining values H0 to H4
  std::uint32_t Count[2];  // message length in bits, modulo 2^64: [0] low word, [1] high word
  std::uint8_t Buffer[64]; // the incomplete block, (Count[0] / 8) % 64 bytes from its start
};

// The block transforms behind SHA1Transform. All give the same results bit for bit.
enum class TSHA1TransformKind { Portable, ShaExtensions };

class THashAlgSHA1Engine {
public:
  // Processes BlockCount consecutive 64-byte blocks of Data into State.
  using TBlocksFunc = void (*)(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount);

  void SHA1Init(TSHA1Context& Context) const;
  void SHA1Update(TSHA1Context& Context, const std::uint8_t* Data, std::uint32_t Length) const;
  // Writes Digest[0..19] and wipes Context; Digest[20..] is not touched.
  void SHA1Final(std::uint8_t* Digest, TSHA1Context& Context) const;

  // One block, Data[Offset] to Data[Offset + 63], through the active transform.
  static void SHA1Transform(std::uint32_t State[5], const std::uint8_t* Data, std::size_t Offset);

  static void EncodeBigEndian(std::uint8_t* Output, const std::uint32_t* Input, std::uint32_t Length);
  static void DecodeBigEndian(std::uint32_t* Output, const std::uint8_t* Input, std::uint32_t Length);
  static void CopyBytes(std::uint8_t* Destination, const std::uint8_t* Source, std::uint32_t DestinationIndex,
                        std::uint32_t SourceIndex, std::uint32_t Count);
  static void FillBytes(std::uint8_t* Destination, std::uint8_t Value, std::uint32_t Index, std::uint32_t Count);
  static std::uint32_t RoundConstant(int Round);
  static std::uint32_t RoundFunction(std::uint32_t B, std::uint32_t C, std::uint32_t D, int Round);
  static std::uint32_t RotateLeft(std::uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }

  // The transform chosen from the processor's features, and a way for tests and benchmarks to force one.
  static TSHA1TransformKind ActiveTransform();
  static bool TransformSupported(TSHA1TransformKind Kind);
  static bool SelectTransform(TSHA1TransformKind Kind);
  static void SelectBestTransform();
  // nullptr where the transform is not built in or the processor lacks what it needs.
  static TBlocksFunc BlocksFunc(TSHA1TransformKind Kind);
};

// The portable transform: the standard's method with an 80-word schedule, wiped after use.
void SHA1BlocksPortable(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount);
// The transform on the x86 SHA extensions, built on x86-64 only; reach it through BlocksFunc.
void SHA1BlocksShaExtensions(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount);
