// The SHA-1 component: digest text, text hashing and file hashing.
#include "hashing/FileBlocks.h"
#include "hashing/HashAlgEvp_U.h"
#include "hashing/HashAlgSHA1_U.h"
#include "support/ChildProcess.h"
#include "support/Oracle.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A bare component that never sets a digest size.
class TBareHashAlg : public THashAlg {
public:
  THashDigest HashText(const std::u16string&) override { return {}; }
  bool HashFile(const std::string&, THashDigest&) override { return false; }
  bool HashFile(const std::string&, THashDigest&, const TReadProgress&) override { return false; }
};

class TFixedSizeHashAlg : public TBareHashAlg {
public:
  explicit TFixedSizeHashAlg(int bits) { FDigestSize = bits; }
};

THashDigest digestFilledWith(std::uint8_t value)
{
  THashDigest digest;
  digest.fill(value);
  return digest;
}

TEST(DigestToHex, BytesBecomeTwoUpperCaseDigitsEach)
{
  THashDigest digest = digestFilledWith(0xEE);
  digest[0] = 0;
  digest[1] = 10;
  digest[2] = 255;
  digest[3] = 0x9C;
  const struct {
    int bits;
    std::string text;
  } cases[] = {
      {0, ""}, {7, ""}, {8, "00"}, {16, "000A"}, {31, "000AFF"}, {32, "000AFF9C"}, {40, "000AFF9CEE"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(TFixedSizeHashAlg(row.bits).DigestToHex(digest), row.text) << "DigestSize " << row.bits;
  EXPECT_EQ(TBareHashAlg().DigestSize(), 0);
  EXPECT_EQ(TBareHashAlg().DigestToHex(digest), "");
}

TEST(DigestToHex, BytesBehindTheDigestAreIgnored)
{
  THashAlgSHA1 sha1;
  EXPECT_EQ(sha1.DigestSize(), 160);
  THashDigest a = digestFilledWith(0x11), b = a;
  for (int i = 20; i < 40; ++i)
    b[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(sha1.DigestToHex(a), sha1.DigestToHex(b));
  EXPECT_EQ(sha1.DigestToHex(a), std::string(40, '1'));
}

TEST(HashText, HashesTheLowByteOfEachCodeUnitWhatever_TheLength)
{
  THashAlgSHA1 sha1;
  EXPECT_EQ(sha1.DigestToHex(sha1.HashText(u"")), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(sha1.DigestToHex(sha1.HashText(u"abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // U+0141 keeps only its low byte, 0x41: the letter A.
  EXPECT_EQ(sha1.DigestToHex(sha1.HashText(u"x\u0141y")), sha1.DigestToHex(sha1.HashText(u"xAy")));
  // A character beyond the BMP is its two surrogates' low bytes: U+1F600 is D83D DE00.
  EXPECT_EQ(sha1.DigestToHex(sha1.HashText(u"\U0001F600")), OracleSha1Hex(std::string("\x3D\x00", 2)));

  for (std::size_t length : {1000u, 1001u, 1002u, 5000u}) {
    std::u16string text;
    std::string lowBytes;
    for (std::size_t i = 0; i < length; ++i) {
      const char16_t unit = static_cast<char16_t>(0x0100 * (i % 7) + 32 + i % 90);
      text += unit;
      lowBytes += static_cast<char>(unit & 0xFF);
    }
    EXPECT_EQ(sha1.DigestToHex(sha1.HashText(text)), OracleSha1Hex(lowBytes)) << length << " code units";
  }
}

class HashFileTest : public ::testing::Test {
protected:
  std::string writeFile(const std::string& name, const std::string& bytes) { return tree.Write(name, bytes); }

  TTempTree tree;
  const std::string dir = tree.Root();
  THashAlgSHA1 sha1;
};

TEST_F(HashFileTest, FilesOfEverySizeAroundTheChunkAndBlockEdges)
{
  for (std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 1023u, 1024u, 1025u, 2048u, 262143u, 262144u, 262145u, 1000000u,
                           // From here on the file is read on a second thread, ahead of the hash.
                           4194304u, 5242897u}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 131 + size) & 0xFF);
    THashDigest digest = digestFilledWith(0x77);
    ASSERT_TRUE(sha1.HashFile(writeFile("f" + std::to_string(size), bytes), digest)) << size << " bytes";
    EXPECT_EQ(sha1.DigestToHex(digest), OracleSha1Hex(bytes)) << size << " bytes";
    for (int i = 20; i < 40; ++i)
      ASSERT_EQ(digest[i], 0x77) << "digest byte " << i << " after " << size << " bytes";
  }
}

// Some processors' kernels copy out of the page cache several times slower into memory off a cache
// line: every way of reading a file reads into page-aligned blocks.
TEST_F(HashFileTest, EveryBlockOfAFileIsReadIntoMemoryThatStartsOnAPage)
{
  // One read; blocks in turn; blocks read ahead on a second thread.
  for (const std::size_t size : {100u, 300000u, 6000000u}) {
    const std::string path = writeFile("a" + std::to_string(size), std::string(size, 'a'));
    const bool readAhead = SetSmallFilesReadAhead(false);
    int offPage = 0;
    std::size_t read = 0;
    ASSERT_TRUE(ReadFileBlocks(path, {}, [&](const std::uint8_t* Block, std::size_t Size) {
      offPage += reinterpret_cast<std::uintptr_t>(Block) % 4096 == 0 ? 0 : 1;
      read += Size;
      return true;
    }));
    SetSmallFilesReadAhead(readAhead);
    EXPECT_EQ(read, size);
    EXPECT_EQ(offPage, 0) << size << " bytes";
  }
}

// The progress sees every byte read, in order, and can abandon the file at any block.
TEST_F(HashFileTest, ProgressCountsTheBytesReadAndCanAbandonTheFile)
{
  for (std::size_t size : {300000u, 6000000u}) {
    const std::string bytes(size, 'v');
    const std::string file = writeFile("p" + std::to_string(size), bytes);
    std::vector<std::uint64_t> seen;
    THashDigest digest = digestFilledWith(0x11);
    ASSERT_TRUE(sha1.HashFile(file, digest, [&](std::uint64_t read) {
      seen.push_back(read);
      return true;
    })) << size;
    EXPECT_EQ(sha1.DigestToHex(digest), OracleSha1Hex(bytes)) << size;
    ASSERT_GE(seen.size(), 2u) << size;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << size;
    EXPECT_EQ(seen.back(), size);

    // Every algorithm's component reads as SHA-1's does: no block after the one it was abandoned on.
    // (Read from start to end, as a file read alone is: one read in parts is abandoned in its own tests.)
    const TReadInOrder inOrder;
    for (const THashAlgorithmInfo& info : AllAlgorithms()) {
      const std::unique_ptr<THashAlg> alg = CreateHashAlg(info.Algorithm);
      int calls = 0;
      digest = digestFilledWith(0x11);
      EXPECT_FALSE(alg->HashFile(file, digest, [&](std::uint64_t) { return ++calls < 2; })) << info.Tag << ", " << size;
      EXPECT_EQ(calls, 2) << "no block is read after the file was abandoned, " << info.Tag << ", " << size;
      EXPECT_EQ(digest, digestFilledWith(0x11)) << info.Tag << ", " << size;
    }
  }
  // A file read in one go, abandoned on its only read.
  const std::string small = writeFile("small", std::string(3000, 's'));
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    THashDigest digest = digestFilledWith(0x11);
    EXPECT_FALSE(CreateHashAlg(info.Algorithm)->HashFile(small, digest, [](std::uint64_t) { return false; }))
        << info.Tag;
    EXPECT_EQ(digest, digestFilledWith(0x11)) << info.Tag;
  }
}

// Another program writing the file while it is hashed: the bytes read never existed together. So
// for every algorithm of the table, each component reading its own way (BLAKE3's reading thread
// hashes too).
TEST_F(HashFileTest, AFileChangedWhileItIsHashedGivesFalse)
{
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    SCOPED_TRACE(info.Tag);
    const std::unique_ptr<THashAlg> alg = CreateHashAlg(info.Algorithm);
    // A file read in one block, one read in blocks, and one read ahead on a second thread.
    for (std::size_t size : {3000u, 600000u, 6000000u}) {
      const std::string name = "changing" + std::to_string(size);
      const std::string file = dir + "/" + name;
      const auto rewriteLastByte = [&] {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(size - 1));
        out << 'x';
        out.close();
        // Same size, so only the modification time tells; set it apart whatever the clock's grain.
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
      };
      const struct {
        const char* what;
        std::function<void()> change;
      } changes[] = {
          {"truncated", [&] { ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size / 2)), 0); }},
          {"grown", [&] { std::ofstream(file, std::ios::app) << "more"; }},
          {"rewritten in place", rewriteLastByte},
      };
      for (const auto& row : changes) {
        writeFile(name, std::string(size, 'c'));
        bool changed = false;
        THashDigest digest = digestFilledWith(0x33);
        EXPECT_FALSE(alg->HashFile(file, digest,
                                   [&](std::uint64_t) {
                                     if (!std::exchange(changed, true))
                                       row.change();
                                     return true;
                                   }))
            << row.what << ", " << size << " bytes";
        EXPECT_EQ(digest, digestFilledWith(0x33)) << row.what;
      }
    }
  }
}

TEST_F(HashFileTest, WhatCannotBeReadAsARegularFileGivesFalseAndLeavesTheDigest)
{
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  writeFile("plain", "abc");
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing path", dir + "/missing"},
      {"empty path", ""},
      {"folder", dir},
      {"path with a NUL inside", dir + "/plain" + std::string(1, '\0') + "x"},
      {"FIFO without a writer", fifo},
      {"character device", "/dev/null"},
      // A regular file whose reading fails: its first bytes lie at an address nobody has mapped.
      {"read error", "/proc/self/mem"},
  };
  // Every algorithm's component, each reading as SHA-1's does.
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    const std::unique_ptr<THashAlg> alg = CreateHashAlg(info.Algorithm);
    for (const auto& row : cases) {
      THashDigest digest = digestFilledWith(0x5A);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(alg->HashFile(row.path, digest)) << row.what << ", " << info.Tag;
      EXPECT_EQ(digest, digestFilledWith(0x5A)) << row.what << ", " << info.Tag;
      // A FIFO must never make the reader wait for a writer.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << row.what << ", " << info.Tag;
    }
  }
}

// The kernel's files say they are empty (/proc) or a page long (/sys) whatever they hold.
TEST_F(HashFileTest, AFileWhoseSizeSaysNothingOfItsBytesIsHashedByItsBytes)
{
  for (const char* path : {"/proc/version", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      continue;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    THashDigest digest{};
    ASSERT_TRUE(sha1.HashFile(path, digest)) << path;
    EXPECT_EQ(sha1.DigestToHex(digest), OracleSha1Hex(bytes)) << path;
  }
}

TEST_F(HashFileTest, AFileWithoutReadPermissionGivesFalse)
{
  const std::string path = writeFile("secret", "abc");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  // Root reads anything, so the check runs as an unprivileged user.
  const TChildResult result = RunAsUnprivileged([&] {
    THashAlgSHA1 alg;
    THashDigest digest = digestFilledWith(1);
    const bool ok = alg.HashFile(path, digest);
    return ok ? 1 : (digest == digestFilledWith(1) ? 0 : 2);
  });
  EXPECT_EQ(result, ChildReturned(0)) << "1: read anyway, 2: digest changed";
}

TEST_F(HashFileTest, ALinkToARegularFileIsHashedAsTheFile)
{
  const std::string path = writeFile("target", "abc");
  const std::string link = dir + "/link";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  THashDigest digest{};
  ASSERT_TRUE(sha1.HashFile(link, digest));
  EXPECT_EQ(sha1.DigestToHex(digest), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

#if defined(__x86_64__)
// Two of the 256-bit registers with their upper halves filled, as code built for them leaves them
// when it does not clear them on return. Code built without them keeps those halves as they are.
// Neither function is built for the wider registers, so the compiler adds no clearing of its own.
void fillUpperHalves()
{
  asm volatile("vpcmpeqd %%ymm3, %%ymm3, %%ymm3\n\tvpcmpeqd %%ymm15, %%ymm15, %%ymm15" ::: "xmm3", "xmm15");
}

bool upperHalvesInUse()
{
  alignas(16) std::uint8_t third[16];
  alignas(16) std::uint8_t last[16];
  asm volatile("vextractf128 $1, %%ymm3, %0\n\tvextractf128 $1, %%ymm15, %1" : "=m"(third), "=m"(last));
  const auto holdsSomething = [](const std::uint8_t(&half)[16]) {
    return std::any_of(std::begin(half), std::end(half), [](std::uint8_t b) { return b != 0; });
  };
  return holdsSomething(third) || holdsSomething(last);
}

// The SHA instructions have only the older encoding: with the upper halves in use they run slower
// on some processors, so the bytes reach the hash with them cleared, whatever the thread did before.
TEST_F(HashFileTest, BytesReachTheHashWithTheUpperHalvesOfTheVectorRegistersCleared)
{
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx") == 0)
    GTEST_SKIP() << "the processor has no 256-bit registers";
  for (std::size_t size : {100u, 300000u, 6000000u}) {
    const std::string path = writeFile("f" + std::to_string(size), std::string(size, 'x'));
    fillUpperHalves();
    ASSERT_TRUE(upperHalvesInUse());
    int blocksSeenInUse = 0;
    ASSERT_TRUE(ReadFileBlocks(path, {}, [&](const std::uint8_t*, std::size_t) {
      blocksSeenInUse += upperHalvesInUse() ? 1 : 0;
      return true;
    }));
    EXPECT_EQ(blocksSeenInUse, 0) << size << " bytes";
  }
}
#endif

} // namespace
