// The algorithms the program computes, and the names each goes by in checksum lists and tools.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// SHA-1 first: a value-initialised algorithm is SHA-1, the program's own and its default.
enum class THashAlgorithm : std::uint8_t { SHA1, MD5, SHA224, SHA256, SHA384, SHA512, BLAKE2b };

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

// By the tag of a tagged line ("SHA256", "BLAKE2b"; "BLAKE2b-512" as well); exact case.
std::optional<THashAlgorithm> AlgorithmFromTag(std::string_view tag);
// By the name `cksum -a` takes ("sha256", "blake2b"); exact case.
std::optional<THashAlgorithm> AlgorithmFromCksumName(std::string_view name);
// By the number of hexadecimal digits of its digest; 128 digits are SHA-512, whose lists are the
// more common, though BLAKE2b's digests are as long.
std::optional<THashAlgorithm> AlgorithmFromDigitCount(std::size_t digits);
