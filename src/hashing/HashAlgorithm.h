// The algorithms the program computes, and the names each goes by in checksum lists and tools: one
// table, from which everything that lists, names or counts algorithms is made.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// SHA-1 first: a value-initialised algorithm is SHA-1, the program's own and its default. BLAKE2b
// with a shorter digest than its own 64 bytes (as `b2sum -l` makes it) is a value of its own too,
// made by Blake2bOfBytes and never listed by AllAlgorithms. New values go at the end: settings and
// tests name algorithms, but the values are kept in tables by algorithm.
enum class THashAlgorithm : std::uint8_t {
  SHA1,
  MD5,
  SHA224,
  SHA256,
  SHA384,
  SHA512,
  BLAKE2b,
  BLAKE3,
  XXH128,
  XXH64,
  XXH3,
  XXH32,
  CRC32
};

// Every value an algorithm takes is below this: a table by algorithm has this many rows.
inline constexpr std::size_t AlgorithmValueCount = 128;

// The form the algorithm's tool writes its lists in: "<hex>  <name>", "TAG (<name>) = <hex>" (as
// xxhsum writes XXH3, whose 16 digits would read as XXH64's), or SFV's "<name> <HEX>".
enum class TToolListForm : std::uint8_t { Untagged, Tagged, Sfv };

// How its tool's lists hold a name: escaped as coreutils escapes it (a backslash before the line; \\,
// \n and \r in the name); escaped so but read only as UTF-8 and without \r, as b3sum reads it (a name
// with a CR, or not UTF-8, cannot be held); as it is, as xxhsum writes it (no line break); or as it is
// and plain, as rhash reads it: no backslash, which it takes for a folder's separator, and no blank at
// either end, which it drops.
enum class TToolNames : std::uint8_t { Escaped, EscapedUtf8, Unescaped, UnescapedPlain };

// What computes it: the program's own SHA-1 engine, libcrypto, the program's own BLAKE3, libxxhash
// or the CRC32 of zip and SFV.
enum class TMaker : std::uint8_t { Sha1Engine, Libcrypto, Blake3, Xxhash, Crc32 };

struct THashAlgorithmInfo {
  THashAlgorithm Algorithm;
  // As tagged lines and the window name it: "SHA256", "BLAKE2b", "XXH128".
  std::string_view Tag;
  // As `cksum -a` and --algorithm spell it: "sha256", "blake2b", "xxh128".
  std::string_view CksumName;
  // The tool that writes and checks its lists: "sha256sum", "b2sum", "xxhsum".
  std::string_view ToolName;
  // As the menu shows it: "SHA-256", "BLAKE2b", "XXH3-64".
  std::string_view DisplayName;
  // The names `openssl dgst` prints before a digest where they are not the tag: "SHA2-256";
  // "BLAKE2B-512", and "BLAKE2b512" as OpenSSL 1.1 wrote it.
  std::array<std::string_view, 2> OpenSslNames;
  int DigestBytes;
  // The list its tool's users keep in a folder, "SHA256SUMS", "B3SUMS"; empty when there is none.
  std::string_view ListName;
  // The extensions of its lists and of the checksum published beside a file, in the order a file's
  // are looked for: "sha256", "sha256sum"; "blake3", "b3sum", "b3".
  std::array<std::string_view, 3> Extensions;
  // The one of them Export gives a list in its tool's form: "sha256sum", "b3", "sfv".
  std::string_view ExportExtension;
  // The form of its tool's lists, and how they hold names.
  TToolListForm ToolForm;
  TToolNames ToolNames;
  TMaker Maker;
  // The maker's name for it, where the maker computes several: libcrypto's "SHA256", libxxhash's
  // "XXH3_128bits".
  std::string_view MakerName;
};

const THashAlgorithmInfo& AlgorithmInfo(THashAlgorithm algorithm);
// Every algorithm, SHA-1 first.
std::span<const THashAlgorithmInfo> AllAlgorithms();

// BLAKE2b with a digest of Bytes bytes, from 1 to 64 (64 is BLAKE2b itself); none for other sizes.
std::optional<THashAlgorithm> Blake2bOfBytes(int bytes);
// True for BLAKE2b of any digest size.
bool IsBlake2b(THashAlgorithm algorithm);

// By the tag of a tagged line ("SHA256", "BLAKE2b", "XXH128"; "BLAKE2b-512" as well, and
// "BLAKE2b-256" for BLAKE2b of 32 bytes, as `cksum -a blake2b -l 256` writes it); exact case.
std::optional<THashAlgorithm> AlgorithmFromTag(std::string_view tag);
// By the name `openssl dgst` prints before its digest: one of OpenSslNames, or the tag; exact case.
std::optional<THashAlgorithm> AlgorithmFromOpenSslName(std::string_view name);
// By the name `cksum -a` takes ("sha256", "blake2b", "xxh128"); exact case.
std::optional<THashAlgorithm> AlgorithmFromCksumName(std::string_view name);
// By the number of hexadecimal digits of its digest, the first of AllAlgorithms with as many; 128
// digits are SHA-512, whose lists are the more common, though BLAKE2b's are as long.
std::optional<THashAlgorithm> AlgorithmFromDigitCount(std::size_t digits);

// The algorithms bare digits of this count may be of, most likely first: those of AllAlgorithms
// with as many, then BLAKE2b of that size (`b2sum -l` writes every size).
struct TBareDigitAlgorithms {
  std::array<THashAlgorithm, 4> Algorithms{};
  std::size_t Count = 0;
  std::span<const THashAlgorithm> All() const& { return {Algorithms.data(), Count}; }
  // A span of a temporary would outlive it: in a range-for over BareDigitAlgorithms(n).All(), say.
  std::span<const THashAlgorithm> All() const&& = delete;
};
TBareDigitAlgorithms BareDigitAlgorithms(std::size_t digits);
