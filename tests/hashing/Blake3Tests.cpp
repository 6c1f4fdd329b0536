// BLAKE3 against b3sum, on every implementation the processor has: lengths across the published test
// vectors' range, every length around each block, chunk and tree boundary, input given in pieces of
// every size that splits them differently, and many inputs hashed at once, their trees finished together.
#include "hashing/Blake3.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t Chunk = TBlake3::ChunkBytes;

// The published vectors' input: bytes 0, 1, ..., 250, 0, 1, ...; every shorter input is a prefix of it.
const std::vector<std::uint8_t>& pattern()
{
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> all(64 << 20);
    for (std::size_t i = 0; i < all.size(); ++i)
      all[i] = std::uint8_t(i % 251);
    return all;
  }();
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

// The lengths the published vectors give, the whole range in a step that walks through every
// offset inside a block, every length around the first chunks' blocks, and around trees of 2^k and
// 2^k +- 1 chunks up to 4 MiB (the left subtree always full); then one of 64 MiB.
std::set<std::size_t> lengths()
{
  std::set<std::size_t> sizes = {0,    1,    1023, 1024, 1025, 2048, 2049, 3072, 3073,  4096,  4097,
                                 5120, 5121, 6144, 6145, 7168, 7169, 8192, 8193, 16384, 31744, 102400};
  for (std::size_t size = 0; size <= 102400; size += 257)
    sizes.insert(size);
  for (std::size_t size = 0; size <= 3 * Chunk; ++size)
    if (size % 64 <= 1 || size % 64 == 63)
      sizes.insert(size);
  for (std::size_t chunks = 1; chunks <= 4096; chunks *= 2)
    for (std::size_t total : {chunks - 1, chunks, chunks + 1})
      if (total > 0)
        for (std::size_t around : {total * Chunk - 1, total * Chunk, total * Chunk + 1})
          sizes.insert(around);
  sizes.insert(3 * 1024 * 1024 + 5 * 1024 + 17);
  sizes.insert(4 * 256 * Chunk + 5);
  sizes.insert(64 << 20);
  return sizes;
}

// The lengths written as files of the pattern, named by their length, and b3sum's digest of each.
struct TOracle {
  TTempTree Tree;
  std::map<std::size_t, std::string> Digests;
};

const TOracle& oracle()
{
  static TOracle oracle;
  static const bool asked = [] {
    std::vector<std::size_t> sizes;
    for (const std::size_t size : lengths()) {
      sizes.push_back(size);
      std::ofstream(oracle.Tree.Path(std::to_string(size)), std::ios::binary)
          .write(reinterpret_cast<const char*>(pattern().data()), std::streamsize(size));
    }
    // Many files a call, named short, so that one command line stays well inside the system's limit.
    for (std::size_t first = 0; first < sizes.size(); first += 500) {
      std::string command = "cd '" + oracle.Tree.Root() + "' && b3sum --no-names";
      for (std::size_t i = first; i < sizes.size() && i < first + 500; ++i)
        command += " " + std::to_string(sizes[i]);
      FILE* pipe = ::popen(command.c_str(), "r");
      if (!pipe)
        break;
      char line[128];
      for (std::size_t i = first; i < sizes.size() && std::fgets(line, sizeof line, pipe); ++i)
        oracle.Digests[sizes[i]] = std::string(line, 64);
      ::pclose(pipe);
    }
    return true;
  }();
  static_cast<void>(asked);
  return oracle;
}

std::string digestInPieces(std::size_t size, std::size_t piece)
{
  TBlake3 hasher;
  for (std::size_t at = 0; at < size; at += piece)
    hasher.Update(pattern().data() + at, std::min(piece, size - at));
  return hex(hasher.Digest());
}

// Pieces of random sizes, from one byte to more than a batch of chunks, the cuts told on failure.
std::string digestInRandomPieces(std::size_t size, std::uint32_t seed, std::string& cuts)
{
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pieceSize(1, 700 * Chunk);
  TBlake3 hasher;
  cuts.clear();
  for (std::size_t at = 0; at < size;) {
    // Mostly short pieces that end anywhere, sometimes long ones that cross many chunks.
    const std::size_t piece = std::min(size - at, random() % 4 == 0 ? pieceSize(random) : random() % 3000 + 1);
    hasher.Update(pattern().data() + at, piece);
    at += piece;
    if (cuts.size() < 200)
      cuts += std::to_string(at) + " ";
  }
  return hex(hasher.Digest());
}

// Inputs of the sizes of Mix at once, each its own bytes, so that a digest given to the wrong input shows,
// against each hashed alone.
void expectEachAsAlone(const std::string& what, const std::vector<std::size_t>& mix)
{
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> random(4 << 20);
    std::mt19937 fill(5);
    for (std::uint8_t& byte : random)
      byte = std::uint8_t(fill());
    return random;
  }();
  std::vector<TBlake3::TInput> inputs;
  std::vector<std::string> alone;
  std::size_t at = 0;
  for (const std::size_t size : mix) {
    at = (at + 4099) % (bytes.size() - size);
    inputs.push_back({bytes.data() + at, size});
    TBlake3 hasher;
    hasher.Update(bytes.data() + at, size);
    alone.push_back(hex(hasher.Digest()));
  }
  std::vector<TBlake3::TDigest> digests(inputs.size());
  TBlake3::DigestMany(inputs, digests);
  for (std::size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(hex(digests[i]), alone[i]) << what << ": input " << i << " of " << mix[i] << " bytes";
}

// The published vectors' input of each size (empty ones given without bytes), all at once, against b3sum.
void expectB3sumDigestsAtOnce(const std::vector<std::size_t>& sizes)
{
  std::vector<TBlake3::TInput> inputs;
  for (const std::size_t size : sizes)
    inputs.push_back({size == 0 ? nullptr : pattern().data(), size});
  std::vector<TBlake3::TDigest> digests(inputs.size());
  TBlake3::DigestMany(inputs, digests);
  for (std::size_t i = 0; i < sizes.size(); ++i)
    EXPECT_EQ(hex(digests[i]), oracle().Digests.at(sizes[i])) << "input " << i << " of " << sizes[i] << " bytes";
}

// Each case runs on one implementation, forced for its length; one the processor lacks is skipped.
class Blake3Test : public ::testing::TestWithParam<TBlake3Impl> {
protected:
  void SetUp() override
  {
    if (!Blake3ImplementationSupported(GetParam()))
      GTEST_SKIP() << Blake3ImplementationName(GetParam()) << " is not built in or the processor lacks it";
    FPrevious = Blake3ForceImplementation(GetParam());
    ASSERT_EQ(Blake3ActiveImplementation(), GetParam());
  }
  void TearDown() override { Blake3ForceImplementation(FPrevious); }

  TBlake3Impl FPrevious = TBlake3Impl::Portable;
};

TEST_P(Blake3Test, AgreesWithB3sumAtEveryBoundary)
{
  const std::set<std::size_t> sizes = lengths();
  ASSERT_EQ(oracle().Digests.size(), sizes.size()) << "b3sum did not answer for every file";
  for (const std::size_t size : sizes) {
    const std::string& expected = oracle().Digests.at(size);
    EXPECT_EQ(digestInPieces(size, std::max<std::size_t>(size, 1)), expected) << size << " bytes at once";
    std::string cuts;
    EXPECT_EQ(digestInRandomPieces(size, std::uint32_t(size), cuts), expected) << size << " bytes cut after " << cuts;
  }
}

TEST_P(Blake3Test, PiecesOfEverySizeGiveTheSameDigest)
{
  // Pieces that end inside blocks, on them, inside chunks, on them and across several, and that
  // cross the batches of chunks hashed at once.
  const std::set<std::size_t> sizes = {0,    1,    63,   64,    65,    1023,   1024,   1025,  2049,
                                       4096, 5121, 8193, 16384, 31744, 102400, 263169, 525313};
  for (const std::size_t size : sizes) {
    const std::string& expected = oracle().Digests.at(size);
    for (const std::size_t piece : {1, 63, 64, 65, 1000, 1024, 1025, 4097, 16 * 1024, 256 * 1024, 512 * 1024 + 1}) {
      if (piece == 1 && size > 102400)
        continue;
      EXPECT_EQ(digestInPieces(size, piece), expected) << size << " bytes in pieces of " << piece;
    }
  }
}

// The digest so far leaves the hasher as it was: more bytes continue the same input.
TEST_P(Blake3Test, ADigestOnTheWayChangesNothing)
{
  for (const std::size_t early : {std::size_t(0), std::size_t(2048), std::size_t(3000), 300 * Chunk}) {
    const std::size_t size = 513 * Chunk + 1;
    TBlake3 hasher;
    hasher.Update(pattern().data(), early);
    EXPECT_EQ(hex(hasher.Digest()), digestInPieces(early, std::max<std::size_t>(early, 1))) << early;
    hasher.Update(pattern().data() + early, size - early);
    EXPECT_EQ(hex(hasher.Digest()), oracle().Digests.at(size)) << early;
  }
}

// Chunks hashed elsewhere, as a file's reading thread hashes them, stand in for those among the
// bytes given, wherever their run starts and ends against the pieces.
TEST_P(Blake3Test, ChunksHashedElsewhereTakeTheirPlace)
{
  const std::size_t size = 4 * 256 * Chunk + 5;
  const std::string& expected = oracle().Digests.at(size);
  const struct {
    std::size_t piece;
    std::size_t first;
    std::size_t count;
  } cases[] = {
      {256 * Chunk, 200, 55}, {256 * Chunk, 255, 1},     {256 * Chunk, 0, 40}, {256 * Chunk, 250, 20},
      {256 * Chunk, 0, 1023}, {100 * Chunk + 7, 90, 30}, {3 * Chunk, 2, 1},    {600 * Chunk, 1, 1000},
  };
  std::vector<std::uint32_t> cvs(8 * 1024);
  for (const auto& row : cases) {
    TBlake3::ChunkCvs(pattern().data() + row.first * Chunk, row.count, row.first, cvs.data());
    TBlake3 hasher;
    for (std::size_t at = 0; at < size; at += row.piece)
      hasher.Update(pattern().data() + at, std::min(row.piece, size - at), {row.first, row.count, cvs.data()});
    EXPECT_EQ(hex(hasher.Digest()), expected)
        << "chunks " << row.first << " to " << row.first + row.count << " known, pieces of " << row.piece;
  }
}

// Every run of chunks, of each kernel's width and of the widths padded into it, counted from anywhere:
// counters past 2^32 (the high word in every lane, and its carry between lanes) no b3sum file here reaches.
TEST_P(Blake3Test, ChunkChainingValuesMatchThePortableOnesAtAnyCounter)
{
  if (GetParam() == TBlake3Impl::Portable)
    GTEST_SKIP() << "the portable chaining values are the reference";
  const std::uint64_t firsts[] = {0, 5, (std::uint64_t(1) << 32) - 6, (std::uint64_t(1) << 32) - 2,
                                  (std::uint64_t(1) << 40) + 3};
  std::vector<std::uint32_t> expected(8 * 40);
  std::vector<std::uint32_t> cvs(8 * 40);
  for (const std::uint64_t first : firsts)
    for (std::size_t count = 1; count <= 40; ++count) {
      Blake3ForceImplementation(TBlake3Impl::Portable);
      TBlake3::ChunkCvs(pattern().data() + 3, count, first, expected.data());
      Blake3ForceImplementation(GetParam());
      std::fill(cvs.begin(), cvs.end(), 0);
      TBlake3::ChunkCvs(pattern().data() + 3, count, first, cvs.data());
      EXPECT_TRUE(std::equal(cvs.begin(), cvs.begin() + 8 * count, expected.begin()))
          << count << " chunks from chunk " << first;
    }
}

// Many inputs at once give each the digest it has alone, whatever sits beside it in the lanes: every kind
// of end (empty, one chunk or less, whole chunks only, a partial last chunk, 16 chunks and more), each size
// alone and many of it, mixed so that one kernel's lanes hold chunks of several inputs at different
// counters, with more chunks than one group of the lanes takes, and an input longer than a group among short ones.
TEST_P(Blake3Test, ManyInputsAtOnceGiveEachTheDigestItHasAlone)
{
  const std::vector<std::size_t> sizes = {0,         1,         1023, 1024,       1025,           2047,      2048,
                                          3 * Chunk, 4 * Chunk, 4097, 16 * Chunk, 16 * Chunk + 1, 64 * Chunk};
  std::vector<std::pair<std::string, std::vector<std::size_t>>> mixes;
  for (const std::size_t size : sizes) {
    mixes.push_back({std::to_string(size) + " alone", {size}});
    mixes.push_back({std::to_string(size) + " 17 times", std::vector<std::size_t>(17, size)});
  }
  mixes.push_back({"every size", sizes});
  mixes.push_back({"every size backwards", {sizes.rbegin(), sizes.rend()}});
  mixes.push_back({"a batch of 4 KiB files", std::vector<std::size_t>(64, 4 * Chunk)});
  std::vector<std::size_t> between;
  for (int i = 0; i < 20; ++i)
    between.insert(between.end(), {1025, 3 * Chunk, 1});
  mixes.push_back({"partial chunks and single ones between whole ones", between});
  std::mt19937 random(17);
  std::vector<std::size_t> shuffled;
  for (int i = 0; i < 300; ++i)
    shuffled.push_back(sizes[random() % sizes.size()]);
  mixes.push_back({"300 of every size in random order", shuffled});
  mixes.push_back({"longer than a group of lanes among short ones",
                   {4 * Chunk, 513 * Chunk + 1, 4097, 512 * Chunk, 2 * Chunk, 600 * Chunk, 0}});

  for (const auto& [what, mix] : mixes)
    expectEachAsAlone(what, mix);

  // And b3sum's digests for the published vectors' input.
  expectB3sumDigestsAtOnce(sizes);
}

// The trees of many inputs finished together, level by level, the parents of all of them at a level side by
// side in the lanes and their roots too: whole chunks in each number whose tree has a shape of its own (a
// power of two, one over and one under), alone or with a partial last chunk of one byte, half a chunk or all
// but one byte, so that nodes are carried up at every level beside other inputs' parents and roots come at
// every level. Each shape in turn, a few and many of one shape, all in random order, and with inputs of one
// chunk or less between, fill and overflow the lanes of every width many times.
TEST_P(Blake3Test, TreesOfEveryShapeFinishedTogetherGiveEachTheDigestItHasAlone)
{
  const std::size_t counts[] = {2, 3, 4, 5, 7, 8, 9, 16, 17};
  std::vector<std::size_t> shapes;
  for (const std::size_t count : counts)
    for (const std::size_t partial : {std::size_t(0), std::size_t(1), Chunk / 2, Chunk - 1})
      shapes.push_back(count * Chunk + partial);
  std::vector<std::pair<std::string, std::vector<std::size_t>>> mixes;
  std::vector<std::size_t> inTurn;
  std::vector<std::size_t> withShortOnes;
  for (int round = 0; round < 12; ++round)
    for (const std::size_t shape : shapes) {
      inTurn.push_back(shape);
      withShortOnes.insert(withShortOnes.end(), {shape, std::size_t(round % 3) * Chunk / 2});
    }
  mixes.push_back({"every shape in turn, 12 times", inTurn});
  mixes.push_back({"every shape in turn, 12 times, one chunk or less after each", withShortOnes});
  std::mt19937 random(23);
  std::vector<std::size_t> shuffled;
  for (int i = 0; i < 500; ++i)
    shuffled.push_back(shapes[random() % shapes.size()]);
  mixes.push_back({"500 shapes in random order", shuffled});
  for (const std::size_t shape : shapes)
    for (const std::size_t times : {1, 5, 21})
      mixes.push_back(
          {std::to_string(shape) + " " + std::to_string(times) + " times", std::vector<std::size_t>(times, shape)});
  for (const auto& [what, mix] : mixes)
    expectEachAsAlone(what, mix);

  // And b3sum's digests for the published vectors' input of each number of chunks, a byte under, on and over.
  std::vector<std::size_t> sizes;
  for (int round = 0; round < 10; ++round)
    for (const std::size_t count : counts)
      sizes.insert(sizes.end(), {count * Chunk - 1, count * Chunk, count * Chunk + 1});
  expectB3sumDigestsAtOnce(sizes);
}

// An input hashed in parts apart, as the threads that read a large file's parts hash them: each part but
// the last a subtree of a power of two chunks, finished alone; the last, whatever is left, finished with
// their roots. Parts of one chunk to a read's 256, the last of one byte, of a whole part and of anything
// between, each part given in pieces that end inside its chunks.
TEST_P(Blake3Test, AnInputHashedInPartsApartGivesItsDigest)
{
  for (const std::size_t partChunks : {1, 2, 16, 256}) {
    const std::size_t partBytes = partChunks * Chunk;
    for (const std::size_t size : lengths()) {
      if (size <= partBytes || size > (4 << 20) + Chunk)
        continue;
      const std::size_t parts = (size + partBytes - 1) / partBytes;
      std::vector<std::uint32_t> cvs(8 * (parts - 1));
      const auto fill = [size, partBytes](TBlake3& hasher, std::size_t part) {
        const std::size_t end = std::min(size, (part + 1) * partBytes);
        for (std::size_t at = part * partBytes; at < end; at += std::min<std::size_t>(end - at, 3000))
          hasher.Update(pattern().data() + at, std::min<std::size_t>(end - at, 3000));
      };
      for (std::size_t part = 0; part + 1 < parts; ++part) {
        TBlake3 hasher(part * partChunks);
        fill(hasher, part);
        hasher.SubtreeCv(cvs.data() + 8 * part);
      }
      TBlake3 last((parts - 1) * partChunks);
      fill(last, parts - 1);
      ASSERT_EQ(hex(TBlake3::DigestOfParts(cvs.data(), parts - 1, last)), oracle().Digests.at(size))
          << size << " bytes in parts of " << partChunks << " chunks";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryImplementation, Blake3Test,
                         ::testing::Values(TBlake3Impl::Portable, TBlake3Impl::Sse41, TBlake3Impl::Avx2,
                                           TBlake3Impl::Avx512),
                         [](const ::testing::TestParamInfo<TBlake3Impl>& info) {
                           return Blake3ImplementationName(info.param);
                         });

TEST(Blake3Dispatch, TheWidestImplementationTheProcessorHasRunsUnlessOneIsForced)
{
  const TBlake3Impl widest = Blake3ActiveImplementation();
  EXPECT_TRUE(Blake3ImplementationSupported(widest));
  EXPECT_TRUE(Blake3ImplementationSupported(TBlake3Impl::Portable));
  for (const TBlake3Impl wider : {TBlake3Impl::Sse41, TBlake3Impl::Avx2, TBlake3Impl::Avx512})
    if (Blake3ImplementationSupported(wider)) {
      EXPECT_GE(static_cast<int>(widest), static_cast<int>(wider)) << Blake3ImplementationName(wider);
    }
  EXPECT_EQ(Blake3ForceImplementation(TBlake3Impl::Portable), widest);
  EXPECT_EQ(Blake3ActiveImplementation(), TBlake3Impl::Portable);
  EXPECT_EQ(Blake3ForceImplementation(widest), TBlake3Impl::Portable);
  EXPECT_EQ(Blake3ActiveImplementation(), widest);
}

} // namespace
