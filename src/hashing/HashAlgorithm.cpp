#include "hashing/HashAlgorithm.h"

#include <array>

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

} // namespace

const THashAlgorithmInfo& AlgorithmInfo(THashAlgorithm algorithm)
{
  return Algorithms[static_cast<std::size_t>(algorithm)];
}

std::span<const THashAlgorithmInfo> AllAlgorithms()
{
  return Algorithms;
}

std::optional<THashAlgorithm> AlgorithmFromTag(std::string_view tag)
{
  if (tag == "BLAKE2b-512")
    return THashAlgorithm::BLAKE2b;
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
