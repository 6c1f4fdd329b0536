// Private to the SHA-1 engine and its own tests: a block function called directly skips the processor check.
#pragma once

#include "HashAlgSHA1Engine_U.h"

#include <cstddef>
#include <cstdint>

namespace SHA1EngineDetail {

// Processes BlockCount consecutive 64-byte blocks of Data into State.
using TBlocksFunc = void (*)(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount);

// The portable transform: the standard's method with an 80-word schedule, wiped after use.
void SHA1BlocksPortable(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount);
// Built on x86-64 only, and an illegal instruction without the SHA extensions: reach it through BlocksFunc.
void SHA1BlocksShaExtensions(std::uint32_t State[5], const std::uint8_t* Data, std::size_t BlockCount);
// nullptr where the transform is not built in or the processor lacks what it needs.
TBlocksFunc BlocksFunc(TSHA1TransformKind Kind);

// One block, Data[Offset] to Data[Offset + 63], through the active transform.
void SHA1Transform(std::uint32_t State[5], const std::uint8_t* Data, std::size_t Offset);

void EncodeBigEndian(std::uint8_t* Output, const std::uint32_t* Input, std::uint32_t Length);
void DecodeBigEndian(std::uint32_t* Output, const std::uint8_t* Input, std::uint32_t Length);
void CopyBytes(std::uint8_t* Destination, const std::uint8_t* Source, std::uint32_t DestinationIndex,
               std::uint32_t SourceIndex, std::uint32_t Count);
void FillBytes(std::uint8_t* Destination, std::uint8_t Value, std::uint32_t Index, std::uint32_t Count);
std::uint32_t RoundConstant(int Round);
std::uint32_t RoundFunction(std::uint32_t B, std::uint32_t C, std::uint32_t D, int Round);
inline std::uint32_t RotateLeft(std::uint32_t X, int N)
{
  return (X << N) | (X >> (32 - N));
}

} // namespace SHA1EngineDetail
