// Small files read ahead in batches give the digests that reading each alone gives, whatever
// happens to a file between its look and its read, and are never taken from memory twice; those read
// for BLAKE3 come hashed, and no other.
#include "SmallFileBatch.h"
#include "hashing/Blake3.h"
#include "hashing/FileBlocks.h"
#include "hashing/HashAlgSHA1_U.h"
#include "support/ChildProcess.h"
#include "support/Oracle.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A file's SHA-1 digits, or none when it cannot be hashed.
std::optional<std::string> digestOf(const std::string& path)
{
  THashAlgSHA1 sha1;
  THashDigest digest{};
  if (!sha1.HashFile(path, digest))
    return std::nullopt;
  return sha1.DigestToHex(digest);
}

// The digest of a file read alone, with nothing read ahead.
std::optional<std::string> digestReadAlone(const std::string& path)
{
  const bool was = SetSmallFilesReadAhead(false);
  ReadSmallFilesAhead({});
  const auto digest = digestOf(path);
  SetSmallFilesReadAhead(was);
  return digest;
}

class SmallFileBatchTest : public ::testing::Test {
protected:
  ~SmallFileBatchTest() override
  {
    SmallFileBatchLookedAt = nullptr;
    ReadSmallFilesAhead({});
  }
  std::string bytesOf(std::size_t size, int seed)
  {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    return bytes;
  }

  TTempTree tree;
  const std::string dir = tree.Root();
};

TEST_F(SmallFileBatchTest, WhatIsReadAheadHashesAsWhatIsReadAlone)
{
  std::vector<std::string> names;
  // Which files are read ahead where the system allows it.
  std::vector<bool> small;
  // More files than one batch holds, of every size up to the limit and past it.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{200}, std::size_t{4096}, SmallFileLimit,
                           SmallFileLimit + 1, std::size_t{300000}}) {
    for (int copy = 0; copy < 25; ++copy) {
      names.push_back(tree.Write("f" + std::to_string(size) + "-" + std::to_string(copy), bytesOf(size, copy)));
      small.push_back(size <= SmallFileLimit);
    }
  }
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir + "/link";
  ASSERT_EQ(::symlink(names[60].c_str(), link.c_str()), 0);
  const struct {
    std::string Name;
    bool Small;
  } others[] = {{fifo, false},
                {link, true},
                {dir + "/missing", false},
                {names.front() + std::string(1, '\0') + "x", false},
                {dir, false},
                // Says it is empty, reads long.
                {"/proc/version", false},
                {tree.Write("name \xff\xfe", "not UTF-8"), true}};
  for (const auto& other : others) {
    names.push_back(other.Name);
    small.push_back(other.Small);
  }

  std::vector<std::optional<std::string>> alone;
  for (const std::string& name : names)
    alone.push_back(digestReadAlone(name));
  const std::vector<bool> readAhead = ReadSmallFilesAhead(names);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(digestOf(names[i]), alone[i]) << names[i];
  if (readAhead == std::vector<bool>(names.size(), false))
    GTEST_SKIP() << "the system refuses io_uring here: every file was read alone";
  EXPECT_EQ(readAhead, small);
}

// Small files read together lie side by side in one buffer, each starting on a cache line, where the
// kernel copies fastest, whatever the sizes before it.
TEST_F(SmallFileBatchTest, EachFileReadAheadStartsOnACacheLine)
{
  std::vector<std::string> names;
  for (const std::size_t size : {1u, 63u, 64u, 65u, 4095u, 5000u, 1u})
    names.push_back(tree.Write("c" + std::to_string(names.size()), bytesOf(size, int(size))));
  if (ReadSmallFilesAhead(names) == std::vector<bool>(names.size(), false))
    GTEST_SKIP() << "the system refuses io_uring here: every file was read alone";
  for (const std::string& name : names) {
    std::uintptr_t start = 1;
    ASSERT_TRUE(ReadFileBlocks(name, {}, [&](const std::uint8_t* Block, std::size_t) {
      start = reinterpret_cast<std::uintptr_t>(Block);
      return true;
    }));
    EXPECT_EQ(start % 64, 0u) << name;
  }
}

// Files read ahead for BLAKE3 come hashed, their digests made with their batch's, in place of their bytes
// (the progress told their size all the same); files read for any other algorithm are never hashed ahead
// and come as bytes. A path read twice, for each, gets each its own.
TEST_F(SmallFileBatchTest, OnlyFilesReadForBlake3ComeHashedAndEachWithItsOwnDigest)
{
  std::vector<std::string> names;
  std::vector<THashAlgorithm> algorithms;
  std::vector<std::string> contents;
  // More files than one batch holds; whole chunks only, partial last chunks, one chunk and less.
  const std::size_t sizes[] = {0, 1, 1024, 1025, 2048, 4096, 4097, 16 * 1024 + 1, SmallFileLimit};
  for (int i = 0; i < 100; ++i) {
    contents.push_back(bytesOf(sizes[static_cast<std::size_t>(i) % std::size(sizes)], i));
    names.push_back(tree.Write("f" + std::to_string(i), contents.back()));
    algorithms.push_back(i % 3 == 2 ? THashAlgorithm::SHA1 : THashAlgorithm::BLAKE3);
  }
  names.push_back(names[3]);
  contents.push_back(contents[3]);
  algorithms.push_back(THashAlgorithm::SHA1);
  const std::vector<bool> readAhead = ReadSmallFilesAhead(names, algorithms);
  if (readAhead == std::vector<bool>(names.size(), false))
    GTEST_SKIP() << "the system refuses io_uring here: every file was read alone";

  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& content = contents[i];
    std::string consumed;
    std::uint64_t told = 0;
    std::optional<std::string> made;
    ASSERT_TRUE(ReadFileBlocks(
        names[i],
        [&](std::uint64_t BytesRead) {
          told = BytesRead;
          return true;
        },
        [&](const std::uint8_t* Block, std::size_t Size) {
          consumed.append(reinterpret_cast<const char*>(Block), Size);
          return true;
        },
        {}, [&](const std::uint8_t* Digest) { made = std::string(reinterpret_cast<const char*>(Digest), 32); }))
        << i;
    EXPECT_EQ(told, content.size()) << i;
    if (algorithms[i] != THashAlgorithm::BLAKE3) {
      EXPECT_FALSE(made) << i << ", read for another algorithm, was hashed with BLAKE3";
      EXPECT_EQ(consumed, content) << i;
      continue;
    }
    TBlake3 alone;
    alone.Update(content.data(), content.size());
    const TBlake3::TDigest digest = alone.Digest();
    EXPECT_EQ(made, std::string(reinterpret_cast<const char*>(digest.data()), digest.size())) << i;
    EXPECT_EQ(consumed, "") << i;
  }
}

// A file hashed ahead is still abandoned when its progress says so, and its digest then never handed over.
TEST_F(SmallFileBatchTest, AFileHashedAheadIsAbandonedWhenItsProgressSaysSo)
{
  const std::string path = tree.Write("f", bytesOf(4096, 1));
  if (ReadSmallFilesAhead({path}, {THashAlgorithm::BLAKE3}) == std::vector<bool>{false})
    GTEST_SKIP() << "the system refuses io_uring here";
  bool made = false;
  EXPECT_FALSE(ReadFileBlocks(
      path, [](std::uint64_t) { return false; }, [](const std::uint8_t*, std::size_t) { return true; }, {},
      [&](const std::uint8_t*) { made = true; }));
  EXPECT_FALSE(made);
  EXPECT_EQ(LastReadFailure(), 0);
}

// Between the look and the read a file may change or be replaced: it is then read alone, as it is.
TEST_F(SmallFileBatchTest, AFileChangedAfterItsLookIsReadAloneAsItIsThen)
{
  const std::string path = dir + "/changing";
  const std::string other = dir + "/other";
  const std::string fifo = dir + "/fifo";
  // Where io_uring is refused no file is looked at ahead, and the hook below would never run.
  if (ReadSmallFilesAhead({tree.Write("probe", bytesOf(3000, 1))}) == std::vector<bool>{false})
    GTEST_SKIP() << "the system refuses io_uring here";
  const struct {
    const char* what;
    std::function<void()> change;
  } rows[] = {
      {"shrunk", [&] { ASSERT_EQ(::truncate(path.c_str(), 100), 0); }},
      {"grown", [&] { tree.Write("changing", bytesOf(5000, 2)); }},
      {"replaced by another file", [&] { ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0); }},
      {"replaced by a FIFO", [&] { ASSERT_EQ(std::rename(fifo.c_str(), path.c_str()), 0); }},
      {"removed", [&] { ASSERT_EQ(::unlink(path.c_str()), 0); }},
  };
  for (const auto& row : rows) {
    ::unlink(path.c_str());
    tree.Write("changing", bytesOf(3000, 1));
    tree.Write("other", bytesOf(3000, 3));
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SmallFileBatchLookedAt = row.change;
    EXPECT_EQ(ReadSmallFilesAhead({path}), std::vector<bool>{false}) << row.what;
    SmallFileBatchLookedAt = nullptr;
    const auto now = digestOf(path);
    EXPECT_EQ(now, digestReadAlone(path)) << row.what;
  }
}

// Bytes read ahead are taken once, and only until the thread lets go of them.
TEST_F(SmallFileBatchTest, BytesReadAheadAreTakenOnceAndLetGo)
{
  const std::string before = bytesOf(1000, 1);
  const std::string after = bytesOf(1000, 2);
  const std::string path = tree.Write("f", before);
  if (ReadSmallFilesAhead({path}) == std::vector<bool>{false})
    GTEST_SKIP() << "the system refuses io_uring here";
  tree.Write("f", after);
  EXPECT_EQ(digestOf(path), OracleSha1Hex(before)) << "read ahead";
  EXPECT_EQ(digestOf(path), OracleSha1Hex(after)) << "taken once";

  ASSERT_EQ(ReadSmallFilesAhead({path}), std::vector<bool>{true});
  ReadSmallFilesAhead({});
  tree.Write("f", before);
  EXPECT_EQ(digestOf(path), OracleSha1Hex(before)) << "let go";
}

// Container runtimes often refuse io_uring: then every file is read alone, as ever.
TEST_F(SmallFileBatchTest, WhereTheSystemRefusesIoUringEveryFileIsReadAlone)
{
  const std::string path = tree.Write("f", "abc");
  const TChildResult result = RunInChild([&] {
    // As a container's seccomp profile does it: io_uring_setup fails with EPERM.
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof rules / sizeof rules[0]), rules};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      return 3;
    int code = 0;
    // A thread of its own, whose ring is asked for under the rule.
    std::thread([&] {
      if (ReadSmallFilesAhead({path}) != std::vector<bool>{false})
        code = 1;
      else if (digestOf(path) != "A9993E364706816ABA3E25717850C26C9CD0D89D")
        code = 2;
    }).join();
    return code;
  });
  EXPECT_EQ(result, ChildReturned(0)) << "1: read ahead all the same, 2: a wrong digest, 3: no seccomp here";
}

} // namespace
