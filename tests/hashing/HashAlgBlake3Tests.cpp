// The BLAKE3 component: files read as the other algorithms' are, on every implementation the processor
// has, against b3sum; texts hashed as theirs are; failures that leave the digest as it was.
#include "hashing/Blake3.h"
#include "hashing/FileBlocks.h"
#include "hashing/HashAlgBlake3_U.h"
#include "support/Oracle.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {


std::string randomBytes(std::size_t size, std::uint32_t seed)
{
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

class HashAlgBlake3Test : public ::testing::Test {
protected:
  // The component's digest text of the file, or "failed".
  std::string fileHex(const std::string& path)
  {
    THashDigest digest{};
    return FAlg->HashFile(path, digest) ? FAlg->DigestToHex(digest) : "failed";
  }

  TTempTree FTree;
  std::unique_ptr<THashAlg> FAlg = std::make_unique<THashAlgBLAKE3>();
};

TEST_F(HashAlgBlake3Test, FilesOfEveryWayOfReadingAgreeWithB3sumOnEveryImplementation)
{
  // One read, one read that fills the block, blocks read in turn, and blocks read ahead on a second thread.
  const std::size_t sizes[] = {0,
                               1,
                               1024,
                               1025,
                               256 * 1024 - 1,
                               256 * 1024,
                               256 * 1024 + 1,
                               600000,
                               (4 << 20) - 1,
                               4 << 20,
                               (6 << 20) + 3,
                               (64 << 20) + 5};
  std::vector<std::string> files;
  for (const std::size_t size : sizes)
    files.push_back(FTree.Write("f" + std::to_string(size), randomBytes(size, std::uint32_t(size))));
  const std::vector<std::string> expected = OracleB3sumHex(files);
  ASSERT_EQ(expected.size(), files.size()) << "b3sum did not answer for every file";
  EXPECT_EQ(FAlg->DigestSize(), 256);
  const TBlake3Impl widest = Blake3ActiveImplementation();
  for (const TBlake3Impl impl : {TBlake3Impl::Portable, TBlake3Impl::Sse41, TBlake3Impl::Avx2, TBlake3Impl::Avx512}) {
    if (!Blake3ImplementationSupported(impl))
      continue;
    Blake3ForceImplementation(impl);
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(fileHex(files[i]), expected[i]) << sizes[i] << " bytes on implementation " << static_cast<int>(impl);
  }
  Blake3ForceImplementation(widest);
}

TEST_F(HashAlgBlake3Test, TextsAreTheLowBytesOfTheirCodeUnits)
{
  const std::vector<std::string> expected =
      OracleB3sumHex({FTree.Write("empty", ""), FTree.Write("abc", "abc"), FTree.Write("long", std::string(5000, 'a'))});
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(FAlg->DigestToHex(FAlg->HashText(u"")), expected[0]);
  // U+0161 stands for 'a' (0x61).
  EXPECT_EQ(FAlg->DigestToHex(FAlg->HashText(u"\u0161bc")), expected[1]);
  EXPECT_EQ(FAlg->DigestToHex(FAlg->HashText(std::u16string(5000, u'\u0561'))), expected[2]);
  EXPECT_EQ(FAlg->HashText(u"abc")[32], 0) << "bytes past the digest stay zero";
}

// The reading thread of a file read ahead shares the hash: it is handed each block, in order,
// before Consume is; a file read without it never calls Prepare.
TEST_F(HashAlgBlake3Test, AFileReadAheadHasEachBlockPreparedOnTheReadingThreadFirst)
{
  for (const std::size_t size : {std::size_t(300000), std::size_t(6000000) + 7}) {
    const std::string file = FTree.Write("f" + std::to_string(size), randomBytes(size, 5));
    std::mutex lock;
    std::vector<std::pair<const std::uint8_t*, std::uint64_t>> prepared;
    bool elsewhere = true;
    std::uint64_t consumed = 0;
    int unprepared = 0;
    ASSERT_TRUE(ReadFileBlocks(
        file, {},
        [&](const std::uint8_t* Block, std::size_t Size) {
          const std::lock_guard<std::mutex> guard(lock);
          const std::size_t index = static_cast<std::size_t>(std::count_if(
              prepared.begin(), prepared.end(), [&](const auto& entry) { return entry.second < consumed; }));
          unprepared += index < prepared.size() && prepared[index] == std::make_pair(Block, consumed) ? 0 : 1;
          consumed += Size;
          return true;
        },
        [&, self = std::this_thread::get_id()](const std::uint8_t* Block, std::size_t, std::uint64_t Offset) {
          const std::lock_guard<std::mutex> guard(lock);
          elsewhere = elsewhere && std::this_thread::get_id() != self;
          prepared.emplace_back(Block, Offset);
        }))
        << size;
    EXPECT_EQ(consumed, size);
    if (size < (4 << 20)) {
      EXPECT_TRUE(prepared.empty()) << size;
      continue;
    }
    EXPECT_EQ(unprepared, 0) << "blocks consumed before they were prepared, " << size;
    EXPECT_TRUE(elsewhere) << size;
    EXPECT_EQ(prepared.size(), (size + 256 * 1024 - 1) / (256 * 1024)) << size;
  }
}

} // namespace
