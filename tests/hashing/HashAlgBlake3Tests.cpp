// The BLAKE3 component: files read as the other algorithms' are, on every implementation the processor
// has, against b3sum; texts hashed as theirs are; failures that leave the digest as it was.
#include "FileParts.h"
#include "file_system/RegularFileOpen.h"
#include "hashing/Blake3.h"
#include "hashing/FileBlocks.h"
#include "hashing/HashAlgBlake3_U.h"
#include "support/Oracle.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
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
  const std::vector<std::string> expected = OracleB3sumHex(
      {FTree.Write("empty", ""), FTree.Write("abc", "abc"), FTree.Write("long", std::string(5000, 'a'))});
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

constexpr std::size_t Chunk = TBlake3::ChunkBytes;
constexpr std::size_t MiB = 1 << 20;

const TBlake3Impl EveryImplementation[] = {TBlake3Impl::Portable, TBlake3Impl::Sse41, TBlake3Impl::Avx2,
                                           TBlake3Impl::Avx512};

// Large files read in parts at once: here by four threads whatever the processors, from any size on, and
// every part that starts counted, with the threads that read them.
class HashAlgBlake3PartsTest : public HashAlgBlake3Test {
protected:
  HashAlgBlake3PartsTest() : FBefore(SetSplitReading({0, 4}))
  {
    FilePartStarted = [this](std::size_t) {
      const std::lock_guard<std::mutex> guard(FLock);
      ++FPartsStarted;
      FThreads.insert(std::this_thread::get_id());
    };
  }
  ~HashAlgBlake3PartsTest() override
  {
    FilePartStarted = nullptr;
    SetSplitReading(FBefore);
  }
  int PartsStarted()
  {
    const std::lock_guard<std::mutex> guard(FLock);
    return std::exchange(FPartsStarted, 0);
  }

  TSplitReading FBefore;
  std::mutex FLock;
  int FPartsStarted = 0;
  std::set<std::thread::id> FThreads;
};

// Where the split changes: with four threads the parts are 256 chunks (a read's size) up to 8 MiB and
// 512 from 16 MiB. One part per thread, the last a byte short or a byte over (a part of its own); a
// last part that is no power of two (100 chunks and 17 bytes); 2^k - 1, 2^k and 2^k + 1 chunks; files
// of many parts, the last of one chunk short, whole and one byte.
TEST_F(HashAlgBlake3PartsTest, FilesReadInPartsAgreeWithB3sumOnEveryImplementation)
{
  const std::size_t sizes[] = {MiB - 1,          MiB,          MiB + 1,      (3 * 256 + 100) * Chunk + 17,
                               1023 * Chunk,     1024 * Chunk, 1025 * Chunk, 2047 * Chunk,
                               2048 * Chunk + 1, 2049 * Chunk, 8191 * Chunk, 8193 * Chunk + 1,
                               16 * MiB - Chunk, 16 * MiB,     16 * MiB + 1, 24 * MiB + 5};
  const std::string bytes = randomBytes(24 * MiB + 5, 17);
  std::vector<std::string> files;
  for (const std::size_t size : sizes)
    files.push_back(FTree.Write("p" + std::to_string(size), bytes.substr(0, size)));
  const std::vector<std::string> expected = OracleB3sumHex(files);
  ASSERT_EQ(expected.size(), files.size()) << "b3sum did not answer for every file";
  const TBlake3Impl widest = Blake3ActiveImplementation();
  for (const TBlake3Impl impl : EveryImplementation) {
    if (!Blake3ImplementationSupported(impl))
      continue;
    Blake3ForceImplementation(impl);
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(fileHex(files[i]), expected[i]) << sizes[i] << " bytes on " << Blake3ImplementationName(impl);
      EXPECT_GE(PartsStarted(), 2) << sizes[i] << " bytes were not read in parts";
    }
  }
  Blake3ForceImplementation(widest);
  EXPECT_GE(FThreads.size(), 2u) << "no part was read by a second thread";
}

// A gibibyte, split as the program splits it on the processors this process may use.
TEST_F(HashAlgBlake3PartsTest, AGibibyteOnEveryProcessorAgreesWithB3sumOnEveryImplementation)
{
  SetSplitReading(FBefore);
  const std::string path = FTree.Path("gibibyte");
  {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(MiB / 8);
    std::uint64_t state = 42;
    for (std::size_t written = 0; written < 1024 * MiB && out; written += MiB) {
      for (std::uint64_t& word : block) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        word = state ^ (state >> 29);
      }
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(MiB));
    }
    ASSERT_TRUE(out.good()) << "cannot write a gibibyte in " << FTree.Root();
  }
  const std::vector<std::string> expected = OracleB3sumHex({path});
  ASSERT_EQ(expected.size(), 1u) << "b3sum did not answer";
  const TBlake3Impl widest = Blake3ActiveImplementation();
  for (const TBlake3Impl impl : EveryImplementation) {
    if (!Blake3ImplementationSupported(impl))
      continue;
    Blake3ForceImplementation(impl);
    EXPECT_EQ(fileHex(path), expected[0]) << Blake3ImplementationName(impl);
    EXPECT_GE(PartsStarted(), UsableProcessors() > 1 ? 2 : 0) << Blake3ImplementationName(impl);
  }
  Blake3ForceImplementation(widest);
}

// A file cut short or grown while three threads read its parts: the bytes read never existed together,
// whichever thread meets the change (a read that finds no bytes where the file had them, or the look
// at the file after all its parts).
TEST_F(HashAlgBlake3PartsTest, AFileCutShortOrGrownWhileSeveralThreadsReadItIsChanged)
{
  const std::string path = FTree.Path("changing");
  const struct {
    const char* What;
    std::function<void()> Change;
  } changes[] = {
      {"cut short", [&] { ASSERT_EQ(::truncate(path.c_str(), MiB), 0); }},
      {"grown", [&] { std::ofstream(path, std::ios::app | std::ios::binary) << "more"; }},
  };
  for (const auto& row : changes) {
    FTree.Write("changing", randomBytes(16 * MiB, 3));
    std::condition_variable arrived;
    std::set<std::thread::id> readers;
    std::atomic<bool> changed{false};
    // The first parts wait until three threads read one each; the file changes as the fifth starts.
    FilePartStarted = [&](std::size_t part) {
      std::unique_lock<std::mutex> guard(FLock);
      readers.insert(std::this_thread::get_id());
      arrived.notify_all();
      arrived.wait_for(guard, std::chrono::seconds(5), [&] { return readers.size() >= 3; });
      if (part == 4 && !changed.exchange(true))
        row.Change();
    };
    THashDigest digest;
    digest.fill(0x5C);
    EXPECT_FALSE(FAlg->HashFile(path, digest)) << row.What;
    EXPECT_EQ(LastReadFailure(), FileChangedError) << row.What;
    EXPECT_EQ(FileErrorText(LastReadFailure()), "Changed while it was read") << row.What;
    EXPECT_EQ(digest[0], 0x5C) << "the digest was written, " << row.What;
    EXPECT_TRUE(changed) << row.What;
    EXPECT_GE(readers.size(), 3u) << row.What;
  }
}

// The progress of a file read in parts: told on the calling thread only, never less than before, every
// byte in the end; abandoned at its first word, the file gives no digest and is never told again.
TEST_F(HashAlgBlake3PartsTest, AFileReadInPartsTellsItsProgressOnItsOwnThreadAndStopsWhenTold)
{
  const std::string path = FTree.Write("progress", randomBytes(8 * MiB + 3, 9));
  std::vector<std::uint64_t> told;
  bool elsewhere = false;
  THashDigest digest{};
  ASSERT_TRUE(FAlg->HashFile(path, digest, [&, self = std::this_thread::get_id()](std::uint64_t read) {
    elsewhere = elsewhere || std::this_thread::get_id() != self;
    told.push_back(read);
    return true;
  }));
  EXPECT_GE(PartsStarted(), 2);
  EXPECT_FALSE(elsewhere);
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(told.back(), 8 * MiB + 3);
  EXPECT_EQ(FAlg->DigestToHex(digest), OracleB3sumHex({path}).at(0));

  int calls = 0;
  digest.fill(0x5C);
  EXPECT_FALSE(FAlg->HashFile(path, digest, [&calls](std::uint64_t) { return ++calls > 1; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(LastReadFailure(), 0) << "abandoned, not failed";
  EXPECT_EQ(digest[0], 0x5C);
}

// A file read alone on a rotating disk is read from its start to its end, by one thread.
TEST_F(HashAlgBlake3PartsTest, AFileReadInOrderIsNeverSplit)
{
  const std::string path = FTree.Write("in order", randomBytes(6 * MiB + 1, 4));
  const std::string expected = OracleB3sumHex({path}).at(0);
  {
    const TReadInOrder inOrder;
    EXPECT_EQ(fileHex(path), expected);
    EXPECT_EQ(PartsStarted(), 0);
  }
  EXPECT_EQ(fileHex(path), expected);
  EXPECT_GE(PartsStarted(), 2) << "once it is gone, files are split again";
}

} // namespace
