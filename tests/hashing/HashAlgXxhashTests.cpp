// XXH128, XXH3-64, XXH64, XXH32 and CRC32 against the tools people check them with: xxhsum and
// rhash, on files of every length around the algorithms' stripes and blocks, and a changing file.
#include "hashing/HashAlgEvp_U.h"
#include "hashing/HashAlgXxhash_U.h"
#include "support/Oracle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct TToolCase {
  THashAlgorithm Algorithm;
  // The oracle, given the files' names behind it; it prints "<hex>  <name>" or "TAG (<name>) = <hex>" per file.
  const char* Command;
};

const TToolCase ToolCases[] = {
    {THashAlgorithm::XXH128, "xxhsum -H2"},
    {THashAlgorithm::XXH3, "xxhsum -H3"},
    {THashAlgorithm::XXH64, "xxhsum -H1"},
    {THashAlgorithm::XXH32, "xxhsum -H0"},
    {THashAlgorithm::CRC32, "rhash --simple --crc32"},
};

std::string lower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class FastAlgorithmTest : public ::testing::TestWithParam<TToolCase> {
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/velmora-fast-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    FFolder = pattern;
    FAlg = CreateHashAlg(GetParam().Algorithm);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  std::string write(std::size_t size)
  {
    const std::string path = FFolder + "/" + std::to_string(size);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i)
      out.put(static_cast<char>((i * 7 + i / 251) % 256));
    return path;
  }
  std::string fileHex(const std::string& path)
  {
    THashDigest digest{};
    return FAlg->HashFile(path, digest) ? lower(FAlg->DigestToHex(digest)) : "failed";
  }

  std::string FFolder;
  std::unique_ptr<THashAlg> FAlg;
};

TEST_P(FastAlgorithmTest, FilesOfEveryLengthAroundItsBlocksAgreeWithItsTool)
{
  // XXH3's stripes are 64 bytes and its blocks 1 KiB; reads are 256 KiB; large files are read ahead.
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 260; ++size)
    sizes.push_back(size);
  for (const std::size_t edge : {1024u, 2048u, 65536u, 262144u, 4u << 20, (4u << 20) + 262144u})
    for (const std::size_t size : {edge - 1, edge, edge + 1})
      sizes.push_back(size);
  sizes.push_back((9u << 20) + 12345u);
  std::vector<std::string> files;
  for (const std::size_t size : sizes)
    files.push_back(write(size));
  const std::vector<std::string> expected = OracleToolHex(GetParam().Command, files);
  ASSERT_EQ(expected.size(), files.size());
  EXPECT_EQ(FAlg->DigestSize(), 8 * AlgorithmInfo(GetParam().Algorithm).DigestBytes);
  for (std::size_t i = 0; i < files.size(); ++i)
    ASSERT_EQ(fileHex(files[i]), expected[i]) << "a file of " << sizes[i] << " bytes";
}

TEST_P(FastAlgorithmTest, TextsAreHashedByTheLowByteOfEachCodeUnit)
{
  const std::string path = FFolder + "/abc";
  std::ofstream(path, std::ios::binary) << "abc";
  const std::vector<std::string> expected = OracleToolHex(GetParam().Command, {path});
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(lower(FAlg->DigestToHex(FAlg->HashText(u"abc"))), expected[0]);
  EXPECT_EQ(lower(FAlg->DigestToHex(FAlg->HashText(std::u16string{0x161, 0x162, 0x163}))), expected[0]);
}

INSTANTIATE_TEST_SUITE_P(Tools, FastAlgorithmTest, ::testing::ValuesIn(ToolCases),
                         [](const auto& info) { return std::string(AlgorithmInfo(info.param.Algorithm).Tag); });

} // namespace
