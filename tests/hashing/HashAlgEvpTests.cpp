// The algorithms beside SHA-1: published vectors, every length around their blocks against
// libcrypto's one-shot digest, files read as SHA-1's are, and texts hashed as SHA-1's are.
#include "hashing/HashAlgEvp_U.h"
#include "hashing/HashAlgSHA1_U.h"
#include "support/Oracle.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <string>

namespace {

struct TAlgorithmCase {
  THashAlgorithm Algorithm;
  const char* OracleName;
  const char* Empty;
  const char* Abc;
  const char* MillionA;
};

const TAlgorithmCase Cases[] = {
    {THashAlgorithm::SHA1, "SHA1", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {THashAlgorithm::MD5, "MD5", "d41d8cd98f00b204e9800998ecf8427e", "900150983cd24fb0d6963f7d28e17f72",
     "7707d6ae4e027c70eea2a935c2296f21"},
    {THashAlgorithm::SHA224, "SHA224", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
     "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
     "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    {THashAlgorithm::SHA256, "SHA256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {THashAlgorithm::SHA384, "SHA384",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {THashAlgorithm::SHA512, "SHA512",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a5"
     "38327af927da3e",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
     "2a9ac94fa54ca49f",
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e"
     "4eadb217ad8cc09b"},
    {THashAlgorithm::BLAKE2b, "BLAKE2B-512",
     "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a685b1448b755d5"
     "6f701afe9be2ce",
     "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925a"
     "b92386edd4009923",
     "98fb3efb7206fd19ebf69b6f312cf7b64e3b94dbe1a17107913975a793f177e1d077609d7fba363cbba00d05f7aa4e4fa8715d6428104c0a"
     "75643b0ff3fd3eaf"},
};

std::string upper(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

class HashAlgEvpTest : public ::testing::TestWithParam<TAlgorithmCase> {
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/velmora-hash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    FFolder = pattern;
    FAlg = CreateHashAlg(GetParam().Algorithm);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  // The component's digest text of a file holding Bytes, or "failed".
  std::string fileHex(const std::string& bytes)
  {
    WriteTree(FFolder, {{"f", bytes}});
    THashDigest digest{};
    return FAlg->HashFile(FFolder + "/f", digest) ? FAlg->DigestToHex(digest) : "failed";
  }

  std::string FFolder;
  std::unique_ptr<THashAlg> FAlg;
};

TEST_P(HashAlgEvpTest, PublishedVectorsFromFilesAndTexts)
{
  const TAlgorithmCase& row = GetParam();
  EXPECT_EQ(FAlg->DigestSize(), 8 * AlgorithmInfo(row.Algorithm).DigestBytes);
  EXPECT_EQ(fileHex(""), upper(row.Empty));
  EXPECT_EQ(fileHex("abc"), upper(row.Abc));
  EXPECT_EQ(fileHex(std::string(1'000'000, 'a')), upper(row.MillionA));
  EXPECT_EQ(FAlg->DigestToHex(FAlg->HashText(u"")), upper(row.Empty));
  // A text is hashed as the low bytes of its code units: U+0161 stands for 'a' (0x61).
  EXPECT_EQ(FAlg->DigestToHex(FAlg->HashText(u"\u0161bc")), upper(row.Abc));
}

TEST_P(HashAlgEvpTest, EveryLengthAroundTheBlocksMatchesTheOracle)
{
  std::mt19937 random(11);
  std::string data(1100, '\0');
  for (char& c : data)
    c = static_cast<char>(random());
  // Four blocks of SHA-512 and BLAKE2b, eight of the others.
  for (std::size_t length = 0; length <= 520; ++length) {
    const std::string piece = data.substr(0, length);
    ASSERT_EQ(fileHex(piece), OracleHex(GetParam().OracleName, piece.data(), piece.size())) << "length " << length;
  }
  // A file longer than one read, and one read ahead on a second thread.
  for (std::size_t length : {std::size_t(256 * 1024 + 1), std::size_t(5 * 1024 * 1024 + 3)}) {
    std::string big(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
      big[i] = data[i % data.size()];
    EXPECT_EQ(fileHex(big), OracleHex(GetParam().OracleName, big.data(), big.size())) << "length " << length;
  }
}

TEST_P(HashAlgEvpTest, WhatIsNoReadableRegularFileFailsAndLeavesTheDigest)
{
  ASSERT_EQ(::mkfifo((FFolder + "/fifo").c_str(), 0600), 0);
  for (const std::string& path : {FFolder + "/missing", FFolder, FFolder + "/fifo", std::string()}) {
    THashDigest digest;
    digest.fill(0x5A);
    EXPECT_FALSE(FAlg->HashFile(path, digest)) << path;
    EXPECT_EQ(digest, [] {
      THashDigest d;
      d.fill(0x5A);
      return d;
    }()) << path;
  }
  // An abandoned file is a failure.
  WriteTree(FFolder, {{"f", std::string(3000, 'x')}});
  THashDigest digest{};
  EXPECT_FALSE(FAlg->HashFile(FFolder + "/f", digest, [](std::uint64_t) { return false; }));
}

INSTANTIATE_TEST_SUITE_P(EveryAlgorithm, HashAlgEvpTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TAlgorithmCase>& info) {
                           return std::string(AlgorithmInfo(info.param.Algorithm).CksumName);
                         });

TEST(HashAlgorithm, NamesAndDigitCountsFindTheirAlgorithm)
{
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    EXPECT_EQ(AlgorithmFromTag(info.Tag), info.Algorithm) << info.Tag;
    EXPECT_EQ(AlgorithmFromCksumName(info.CksumName), info.Algorithm) << info.CksumName;
  }
  EXPECT_EQ(AlgorithmFromTag("BLAKE2b-512"), THashAlgorithm::BLAKE2b);
  EXPECT_EQ(AlgorithmFromTag("sha256"), std::nullopt) << "tags are exact";
  EXPECT_EQ(AlgorithmFromCksumName("SHA256"), std::nullopt);
  // What `openssl dgst` prints: its own names, else the tags; BLAKE2b's shorter sizes have none of its names.
  const struct {
    const char* name;
    std::optional<THashAlgorithm> algorithm;
  } openSsl[] = {{"SHA2-256", THashAlgorithm::SHA256}, {"SHA256", THashAlgorithm::SHA256},
                 {"BLAKE2B-512", THashAlgorithm::BLAKE2b}, {"BLAKE2b512", THashAlgorithm::BLAKE2b},
                 {"MD5", THashAlgorithm::MD5},          {"sha2-256", std::nullopt},
                 {"SHA2-1", std::nullopt},              {"", std::nullopt}};
  for (const auto& row : openSsl)
    EXPECT_EQ(AlgorithmFromOpenSslName(row.name), row.algorithm) << row.name;
  for (const std::string_view name : AlgorithmInfo(*Blake2bOfBytes(32)).OpenSslNames)
    EXPECT_TRUE(name.empty()) << name;
  const struct {
    std::size_t digits;
    std::optional<THashAlgorithm> algorithm;
  } counts[] = {{32, THashAlgorithm::MD5},     {40, THashAlgorithm::SHA1},   {56, THashAlgorithm::SHA224},
                {64, THashAlgorithm::SHA256},  {96, THashAlgorithm::SHA384}, {128, THashAlgorithm::SHA512},
                {0, std::nullopt},             {39, std::nullopt},           {130, std::nullopt}};
  for (const auto& row : counts)
    EXPECT_EQ(AlgorithmFromDigitCount(row.digits), row.algorithm) << row.digits;
}

} // namespace
