// The algorithms the program computes, and the names each goes by in checksum lists and tools.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// SHA-1 first: a value-initialised algorithm is SHA-1, the program's own and its default. BLAKE2b
// with a shorter digest than its own 64 bytes (as `b2sum -l` makes it) is a value of its own too,
// made by Blake2bOfBytes and never listed by AllAlgorithms.
enum class THashAlgorithm : std::uint8_t { SHA1, MD5, SHA224, SHA256, SHA384, SHA512, BLAKE2b };

// Every value an algorithm takes is below this: a table by algorithm has this many rows.
inline constexpr std::size_t AlgorithmValueCount = 128;

struct THashAlgorithmInfo {
  THashAlgorithm Algorithm;
  // As tagged lines and the window name it: "SHA256", "BLAKE2b".
  std::string_view Tag;
  // As `cksum -a` and --algorithm spell it: "sha256", "blake2b".
  std::string_view CksumName;
  // The tool that writes and checks its untagged lists: "sha256sum", "b2sum".
  std::string_view ToolName;
  // As the menu shows it: "SHA-256", "BLAKE2b".
  std::string_view DisplayName;
  int DigestBytes;
};

const THashAlgorithmInfo& AlgorithmInfo(THashAlgorithm algorithm);
// Every algorithm, SHA-1 first.
std::span<const THashAlgorithmInfo> AllAlgorithms();

// BLAKE2b with a digest of Bytes bytes, from 1 to 64 (64 is BLAKE2b itself); none for other sizes.
std::optional<THashAlgorithm> Blake2bOfBytes(int bytes);
// True for BLAKE2b of any digest size.
bool IsBlake2b(THashAlgorithm algorithm);

// By the tag of a tagged line ("SHA256", "BLAKE2b"; "BLAKE2b-512" as well, and "BLAKE2b-256" for
// BLAKE2b of 32 bytes, as `cksum -a blake2b -l 256` writes it); exact case.
std::optional<THashAlgorithm> AlgorithmFromTag(std::string_view tag);
// By the name `cksum -a` takes ("sha256", "blake2b"); exact case.
std::optional<THashAlgorithm> AlgorithmFromCksumName(std::string_view name);
// By the number of hexadecimal digits of its digest, among AllAlgorithms; 128 digits are SHA-512,
// whose lists are the more common, though BLAKE2b's digests are as long.
std::optional<THashAlgorithm> AlgorithmFromDigitCount(std::size_t digits);
