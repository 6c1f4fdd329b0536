#include "hashing/HashAlgorithm.h"

#include <algorithm>
#include <string>

namespace {

using enum THashAlgorithm;
using enum TToolListForm;
using enum TMaker;
using enum TToolNames;

// The one table of algorithms. Among those of one digest size, the earlier row is the likelier
// owner of bare digits: xxhsum writes XXH64's bare and XXH3's tagged, XXH32's bare and CRC32's in SFV.
// clang-format off
constexpr THashAlgorithmInfo Algorithms[] = {
  // algorithm tag     cksum -a   tool         menu       openssl dgst                   bytes list name   extensions                  Export       form      names          maker          maker's name
  {SHA1,    "SHA1",    "sha1",    "sha1sum",   "SHA-1",   {},                            20, "SHA1SUMS",   {"sha1", "sha1sum"},        "sha1sum",   Untagged, Escaped,        Sha1Engine,    ""},
  {MD5,     "MD5",     "md5",     "md5sum",    "MD5",     {},                            16, "MD5SUMS",    {"md5", "md5sum"},          "md5sum",    Untagged, Escaped,        Libcrypto,     "MD5"},
  {SHA224,  "SHA224",  "sha224",  "sha224sum", "SHA-224", {"SHA2-224"},                  28, "SHA224SUMS", {"sha224", "sha224sum"},    "sha224sum", Untagged, Escaped,        Libcrypto,     "SHA224"},
  {SHA256,  "SHA256",  "sha256",  "sha256sum", "SHA-256", {"SHA2-256"},                  32, "SHA256SUMS", {"sha256", "sha256sum"},    "sha256sum", Untagged, Escaped,        Libcrypto,     "SHA256"},
  {SHA384,  "SHA384",  "sha384",  "sha384sum", "SHA-384", {"SHA2-384"},                  48, "SHA384SUMS", {"sha384", "sha384sum"},    "sha384sum", Untagged, Escaped,        Libcrypto,     "SHA384"},
  {SHA512,  "SHA512",  "sha512",  "sha512sum", "SHA-512", {"SHA2-512"},                  64, "SHA512SUMS", {"sha512", "sha512sum"},    "sha512sum", Untagged, Escaped,        Libcrypto,     "SHA512"},
  {BLAKE2b, "BLAKE2b", "blake2b", "b2sum",     "BLAKE2b", {"BLAKE2B-512", "BLAKE2b512"}, 64, "B2SUMS",     {"blake2b", "b2sum", "b2"}, "b2sum",     Untagged, Escaped,        Libcrypto,     "BLAKE2B-512"},
  {BLAKE3,  "BLAKE3",  "blake3",  "b3sum",     "BLAKE3",  {},                            32, "B3SUMS",     {"blake3", "b3sum", "b3"},  "b3",        Untagged, EscapedUtf8,    Blake3,        ""},
  {XXH128,  "XXH128",  "xxh128",  "xxhsum",    "XXH128",  {},                            16, "",           {"xxh128"},                 "xxh128",    Untagged, Unescaped,      Xxhash,        "XXH3_128bits"},
  {XXH64,   "XXH64",   "xxh64",   "xxhsum",    "XXH64",   {},                            8,  "",           {"xxh64"},                  "xxh64",     Untagged, Unescaped,      Xxhash,        "XXH64"},
  {XXH3,    "XXH3",    "xxh3",    "xxhsum",    "XXH3-64", {},                            8,  "",           {"xxh3"},                   "xxh3",      Tagged,   Unescaped,      Xxhash,        "XXH3_64bits"},
  {XXH32,   "XXH32",   "xxh32",   "xxhsum",    "XXH32",   {},                            4,  "",           {"xxh32"},                  "xxh32",     Untagged, Unescaped,      Xxhash,        "XXH32"},
  {CRC32,   "CRC32",   "crc32",   "rhash",     "CRC32",   {},                            4,  "",           {"sfv"},                    "sfv",       Sfv,      UnescapedPlain, TMaker::Crc32, "crc32_z"},
};
// clang-format on

constexpr std::size_t AlgorithmCount = std::size(Algorithms);

// The table's rows are in the order of the values, so a value finds its row directly.
constexpr bool rowsInValueOrder()
{
  for (std::size_t i = 0; i < AlgorithmCount; ++i) {
    if (static_cast<std::size_t>(Algorithms[i].Algorithm) != i)
      return false;
  }
  return true;
}
static_assert(rowsInValueOrder());

// BLAKE2b of 1 to 63 bytes: the value is this plus the size.
constexpr std::size_t ShortBlake2bBase = 64;
static_assert(AlgorithmCount <= ShortBlake2bBase && 2 * ShortBlake2bBase <= AlgorithmValueCount);

// The rows of BLAKE2b's shorter digests, tagged as cksum tags them: "BLAKE2b-256".
struct TShortBlake2bTable {
  std::array<std::string, ShortBlake2bBase> Tags;
  std::array<THashAlgorithmInfo, ShortBlake2bBase> Rows{};

  TShortBlake2bTable()
  {
    const THashAlgorithmInfo& full = Algorithms[static_cast<std::size_t>(BLAKE2b)];
    for (std::size_t bytes = 1; bytes < ShortBlake2bBase; ++bytes) {
      Tags[bytes] = "BLAKE2b-" + std::to_string(8 * bytes);
      Rows[bytes] = full;
      Rows[bytes].Algorithm = static_cast<THashAlgorithm>(ShortBlake2bBase + bytes);
      Rows[bytes].Tag = Rows[bytes].DisplayName = Tags[bytes];
      Rows[bytes].DigestBytes = static_cast<int>(bytes);
      Rows[bytes].OpenSslNames = {};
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
  return Algorithms[value < AlgorithmCount ? value : 0];
}

std::optional<THashAlgorithm> Blake2bOfBytes(int bytes)
{
  if (bytes == 64)
    return BLAKE2b;
  if (bytes < 1 || bytes > 64)
    return std::nullopt;
  return static_cast<THashAlgorithm>(ShortBlake2bBase + static_cast<std::size_t>(bytes));
}

bool IsBlake2b(THashAlgorithm algorithm)
{
  return algorithm == BLAKE2b || static_cast<std::size_t>(algorithm) > ShortBlake2bBase;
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

std::optional<THashAlgorithm> AlgorithmFromOpenSslName(std::string_view name)
{
  for (const THashAlgorithmInfo& info : Algorithms) {
    if (!name.empty() && std::ranges::find(info.OpenSslNames, name) != info.OpenSslNames.end())
      return info.Algorithm;
  }
  return AlgorithmFromTag(name);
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
  for (const THashAlgorithmInfo& info : Algorithms) {
    if (2 * static_cast<std::size_t>(info.DigestBytes) == digits)
      return info.Algorithm;
  }
  return std::nullopt;
}

TBareDigitAlgorithms BareDigitAlgorithms(std::size_t digits)
{
  TBareDigitAlgorithms candidates;
  for (const THashAlgorithmInfo& info : Algorithms) {
    if (2 * static_cast<std::size_t>(info.DigestBytes) == digits && candidates.Count < candidates.Algorithms.size())
      candidates.Algorithms[candidates.Count++] = info.Algorithm;
  }
  if (digits % 2 == 0) {
    const std::optional<THashAlgorithm> blake2b = Blake2bOfBytes(static_cast<int>(digits / 2));
    const bool listed = blake2b && std::ranges::find(candidates.All(), *blake2b) != candidates.All().end();
    if (blake2b && !listed && candidates.Count < candidates.Algorithms.size())
      candidates.Algorithms[candidates.Count++] = *blake2b;
  }
  return candidates;
}
