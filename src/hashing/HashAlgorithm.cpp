#include "hashing/HashAlgorithm.h"

#include <array>
#include <string>

namespace {

constexpr std::array<THashAlgorithmInfo, 7> Algorithms = {{
    {THashAlgorithm::SHA1, "SHA1", "sha1", "sha1sum", "SHA-1", 20},
    {THashAlgorithm::MD5, "MD5", "md5", "md5sum", "MD5", 16},
    {THashAlgorithm::SHA224, "SHA224", "sha224", "sha224sum", "SHA-224", 28},
    {THashAlgorithm::SHA256, "SHA256", "sha256", "sha256sum", "SHA-256", 32},
    {THashAlgorithm::SHA384, "SHA384", "sha384", "sha384sum", "SHA-384", 48},
    {THashAlgorithm::SHA512, "SHA512", "sha512", "sha512sum", "SHA-512", 64},
    {THashAlgorithm::BLAKE2b, "BLAKE2b", "blake2b", "b2sum", "BLAKE2b", 64},
}};

// BLAKE2b of 1 to 63 bytes: the value is this plus the size.
constexpr std::size_t ShortBlake2bBase = 64;

// The rows of BLAKE2b's shorter digests, tagged as cksum tags them: "BLAKE2b-256".
struct TShortBlake2bTable {
  std::array<std::string, ShortBlake2bBase> Tags;
  std::array<THashAlgorithmInfo, ShortBlake2bBase> Rows{};

  TShortBlake2bTable()
  {
    const THashAlgorithmInfo& full = Algorithms[static_cast<std::size_t>(THashAlgorithm::BLAKE2b)];
    for (std::size_t bytes = 1; bytes < ShortBlake2bBase; ++bytes) {
      Tags[bytes] = "BLAKE2b-" + std::to_string(8 * bytes);
      Rows[bytes] = {static_cast<THashAlgorithm>(ShortBlake2bBase + bytes), Tags[bytes], full.CksumName,
                     full.ToolName, Tags[bytes], static_cast<int>(bytes)};
    }
  }
};

const TShortBlake2bTable& shortBlake2b()
{
  static const TShortBlake2bTable table;
  return table;
}

} // namespace

const THashAlgorithmInfo& AlgorithmInfo(THashAlgorithm algorithm)
{
  const auto value = static_cast<std::size_t>(algorithm);
  if (value > ShortBlake2bBase && value < 2 * ShortBlake2bBase)
    return shortBlake2b().Rows[value - ShortBlake2bBase];
  return Algorithms[value < Algorithms.size() ? value : 0];
}

std::optional<THashAlgorithm> Blake2bOfBytes(int bytes)
{
  if (bytes == 64)
    return THashAlgorithm::BLAKE2b;
  if (bytes < 1 || bytes > 64)
    return std::nullopt;
  return static_cast<THashAlgorithm>(ShortBlake2bBase + static_cast<std::size_t>(bytes));
}

bool IsBlake2b(THashAlgorithm algorithm)
{
  return algorithm == THashAlgorithm::BLAKE2b || static_cast<std::size_t>(algorithm) > ShortBlake2bBase;
}

std::span<const THashAlgorithmInfo> AllAlgorithms()
{
  return Algorithms;
}

std::optional<THashAlgorithm> AlgorithmFromTag(std::string_view tag)
{
  constexpr std::string_view Blake2bTag = "BLAKE2b-";
  if (tag.starts_with(Blake2bTag)) {
    // A number of bits that is a whole number of bytes, written as cksum writes it.
    const std::string_view bits = tag.substr(Blake2bTag.size());
    int value = 0;
    for (const char c : bits) {
      if (c < '0' || c > '9' || value > 512)
        return std::nullopt;
      value = 10 * value + (c - '0');
    }
    if (bits.empty() || bits.front() == '0' || value % 8 != 0)
      return std::nullopt;
    return Blake2bOfBytes(value / 8);
  }
  for (const THashAlgorithmInfo& info : Algorithms) {
    if (info.Tag == tag)
      return info.Algorithm;
  }
  return std::nullopt;
}

std::optional<THashAlgorithm> AlgorithmFromCksumName(std::string_view name)
{
  for (const THashAlgorithmInfo& info : Algorithms) {
    if (info.CksumName == name)
      return info.Algorithm;
  }
  return std::nullopt;
}

std::optional<THashAlgorithm> AlgorithmFromDigitCount(std::size_t digits)
{
  // BLAKE2b comes after SHA-512 in the table: the first of a length wins.
  for (const THashAlgorithmInfo& info : Algorithms) {
    if (2 * static_cast<std::size_t>(info.DigestBytes) == digits)
      return info.Algorithm;
  }
  return std::nullopt;
}
