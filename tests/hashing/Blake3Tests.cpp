// BLAKE3 against b3sum: every length of the published test vectors, the lengths around each block,
// chunk and tree boundary, and input given in pieces of every size that splits them differently.
#include "hashing/Blake3.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// The published vectors' input: bytes 0, 1, ..., 250, 0, 1, ...
std::vector<std::uint8_t> pattern(std::size_t size)
{
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = std::uint8_t(i % 251);
  return bytes;
}

std::string hex(const std::array<std::uint8_t, TBlake3::DigestBytes>& digest)
{
  std::string text;
  char digits[3];
  for (const std::uint8_t byte : digest) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// b3sum's digests of Files, in order.
std::vector<std::string> oracle(const std::vector<std::string>& files)
{
  std::string command = "b3sum --no-names";
  for (const std::string& file : files)
    command += " '" + file + "'";
  std::vector<std::string> digests;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe)
    return digests;
  char line[128];
  while (std::fgets(line, sizeof line, pipe))
    digests.emplace_back(line, 64);
  ::pclose(pipe);
  return digests;
}

std::string digestInPieces(const std::vector<std::uint8_t>& bytes, std::size_t piece)
{
  TBlake3 hasher;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    hasher.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
  return hex(hasher.Digest());
}

TEST(Blake3Test, AgreesWithB3sumAtEveryBoundary)
{
  std::set<std::size_t> sizes = {0,    1,    1023, 1024, 1025, 2048, 2049, 3072, 3073,  4096,  4097,
                                 5120, 5121, 6144, 6145, 7168, 7169, 8192, 8193, 16384, 31744, 102400};
  // Around blocks and chunks, and around trees of 1 to 2^12 chunks, the left subtree always full.
  for (std::size_t block : {64, 128, 960})
    for (std::size_t around : {block - 1, block, block + 1})
      sizes.insert(around);
  for (std::size_t chunks = 1; chunks <= 4096; chunks *= 2)
    for (std::size_t around : {chunks * 1024 - 1, chunks * 1024, chunks * 1024 + 1, chunks * 1024 + 1024})
      sizes.insert(around);
  sizes.insert(3 * 1024 * 1024 + 5 * 1024 + 17);
  TTempTree tree;
  std::vector<std::string> files;
  for (const std::size_t size : sizes) {
    const std::vector<std::uint8_t> bytes = pattern(size);
    files.push_back(tree.Path("in-" + std::to_string(size)));
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const std::vector<std::string> expected = oracle(files);
  ASSERT_EQ(expected.size(), sizes.size()) << "b3sum did not answer for every file";
  std::size_t i = 0;
  for (const std::size_t size : sizes) {
    const std::vector<std::uint8_t> bytes = pattern(size);
    EXPECT_EQ(digestInPieces(bytes, std::max<std::size_t>(size, 1)), expected[i]) << size << " bytes at once";
    // Pieces that end inside blocks, on them, inside chunks and across several.
    if (size <= 102400) {
      for (const std::size_t piece : {1, 63, 64, 1000, 1024, 4097})
        EXPECT_EQ(digestInPieces(bytes, piece), expected[i]) << size << " bytes in pieces of " << piece;
    }
    ++i;
  }
}

// The digest so far leaves the hasher as it was: more bytes continue the same input.
TEST(Blake3Test, ADigestOnTheWayChangesNothing)
{
  const std::vector<std::uint8_t> bytes = pattern(5000);
  TBlake3 hasher;
  hasher.Update(bytes.data(), 2048);
  const std::string early = hex(hasher.Digest());
  hasher.Update(bytes.data() + 2048, bytes.size() - 2048);
  EXPECT_EQ(hex(hasher.Digest()), digestInPieces(bytes, bytes.size()));
  EXPECT_EQ(early, digestInPieces(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2048), 2048));
}

} // namespace
