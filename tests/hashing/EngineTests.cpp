// The SHA-1 engine against the standard's answers and an independent oracle, on every transform.
#include "HashAlgSHA1EngineBlocks.h"
#include "hashing/HashAlgSHA1Engine_U.h"
#include "support/Oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace detail = SHA1EngineDetail;

std::string hex(const std::uint8_t* bytes, std::size_t size)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::vector<std::uint8_t> pseudoRandomBytes(std::size_t size, unsigned seed)
{
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  return bytes;
}

const char* kindName(TSHA1TransformKind kind)
{
  return kind == TSHA1TransformKind::Portable ? "Portable" : "ShaExtensions";
}

} // namespace

void PrintTo(TSHA1TransformKind kind, std::ostream* out)
{
  *out << kindName(kind);
}

namespace {

// Runs each test once per block transform, with that transform forced.
class EngineTest : public ::testing::TestWithParam<TSHA1TransformKind> {
protected:
  void SetUp() override
  {
    if (!THashAlgSHA1Engine::TransformSupported(GetParam()))
      GTEST_SKIP() << kindName(GetParam()) << " transform not available on this processor";
    ASSERT_TRUE(THashAlgSHA1Engine::SelectTransform(GetParam()));
  }
  void TearDown() override { THashAlgSHA1Engine::SelectBestTransform(); }

  std::string digestOf(const std::vector<std::pair<const std::uint8_t*, std::uint32_t>>& pieces)
  {
    TSHA1Context context;
    std::uint8_t digest[20];
    engine.SHA1Init(context);
    for (const auto& [data, length] : pieces)
      engine.SHA1Update(context, data, length);
    engine.SHA1Final(digest, context);
    return hex(digest, sizeof digest);
  }
  std::string digestOf(const std::string& text)
  {
    return digestOf({{reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size())}});
  }

  THashAlgSHA1Engine engine;
};

TEST_P(EngineTest, KnownAnswersOfTheStandard)
{
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(digestOf(c.message), c.digest) << "message of " << c.message.size() << " bytes";

  // The million 'a' once more, fed in the 1024-byte chunks that files are read in.
  const std::string chunk(1024, 'a');
  TSHA1Context context;
  std::uint8_t digest[20];
  engine.SHA1Init(context);
  for (std::uint32_t left = 1000000; left != 0;) {
    const std::uint32_t n = left < 1024 ? left : 1024;
    engine.SHA1Update(context, reinterpret_cast<const std::uint8_t*>(chunk.data()), n);
    left -= n;
  }
  engine.SHA1Final(digest, context);
  EXPECT_EQ(hex(digest, 20), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

TEST_P(EngineTest, EveryLengthUpTo4096MatchesTheOracle)
{
  const auto data = pseudoRandomBytes(4096, 1);
  for (std::uint32_t length = 0; length <= 4096; ++length)
    ASSERT_EQ(digestOf({{data.data(), length}}), OracleSha1Hex(data.data(), length)) << "length " << length;
}

TEST_P(EngineTest, AnySplitIntoPiecesGivesTheSameDigest)
{
  std::mt19937 random(7);
  for (std::size_t size : {1000u, 1024u, 3001u, 4096u}) {
    const auto data = pseudoRandomBytes(size, static_cast<unsigned>(size));
    const std::string expected = OracleSha1Hex(data.data(), data.size());

    std::vector<std::pair<const std::uint8_t*, std::uint32_t>> oneByteAtATime;
    for (std::size_t i = 0; i < size; ++i)
      oneByteAtATime.push_back({data.data() + i, 1});
    ASSERT_EQ(digestOf(oneByteAtATime), expected) << size << " bytes, one at a time";

    for (int round = 0; round < 50; ++round) {
      std::vector<std::pair<const std::uint8_t*, std::uint32_t>> pieces;
      std::string splits;
      for (std::size_t at = 0; at < size;) {
        // Mostly short pieces, some empty, some straddling several blocks.
        std::uint32_t length = random() % 4 == 0 ? random() % 200 : random() % 70;
        length = static_cast<std::uint32_t>(std::min<std::size_t>(length, size - at));
        pieces.push_back({data.data() + at, length});
        splits += std::to_string(length) + " ";
        at += length;
      }
      ASSERT_EQ(digestOf(pieces), expected) << size << " bytes split as: " << splits;
    }
  }
}

TEST_P(EngineTest, FinalWipesTheContextAndLeavesTheDigestTailAlone)
{
  TSHA1Context context;
  std::uint8_t digest[40];
  std::memset(digest, 0xA5, sizeof digest);
  const std::string message = "abc";
  engine.SHA1Init(context);
  engine.SHA1Update(context, reinterpret_cast<const std::uint8_t*>(message.data()), 3);
  engine.SHA1Final(digest, context);

  EXPECT_EQ(hex(digest, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  for (int i = 20; i < 40; ++i)
    EXPECT_EQ(digest[i], 0xA5) << "digest byte " << i;
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&context);
  for (std::size_t i = 0; i < sizeof context; ++i)
    ASSERT_EQ(raw[i], 0) << "context byte " << i;
}

TEST_P(EngineTest, A200ByteCallTakesTheFirstBlockThroughTheBufferAndKeepsEightBytes)
{
  const auto data = pseudoRandomBytes(200, 3);
  TSHA1Context context;
  engine.SHA1Init(context);
  engine.SHA1Update(context, data.data(), 200);

  EXPECT_EQ(context.Count[0], 1600u);
  EXPECT_EQ(context.Count[1], 0u);
  // Bytes 192 to 199 wait in the buffer; behind them still lies the first block, which went through it.
  EXPECT_EQ(std::memcmp(context.Buffer, data.data() + 192, 8), 0);
  EXPECT_EQ(std::memcmp(context.Buffer + 8, data.data() + 8, 56), 0);

  std::uint8_t digest[20];
  engine.SHA1Final(digest, context);
  EXPECT_EQ(hex(digest, 20), OracleSha1Hex(data.data(), 200));
}

TEST_P(EngineTest, TheBitCountCarriesIntoItsHighWordAfter512MiB)
{
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  TSHA1Context context;
  engine.SHA1Init(context);
  for (int i = 0; i < 512; ++i)
    engine.SHA1Update(context, zeros.data(), static_cast<std::uint32_t>(zeros.size()));
  EXPECT_EQ(context.Count[0], 0u);
  EXPECT_EQ(context.Count[1], 1u);

  std::uint8_t digest[20];
  engine.SHA1Final(digest, context);
  // SHA-1 of 2^29 zero bytes, as sha1sum prints it for head -c 536870912 /dev/zero.
  EXPECT_EQ(hex(digest, 20), "5B088492C9F4778F409B7AE61477DEC124C99033");
}

TEST_P(EngineTest, TransformOfOneBlockAtAnOffset)
{
  // The padded block of "abc", placed behind 5 bytes of noise.
  std::uint8_t data[69] = {1, 2, 3, 4, 5, 'a', 'b', 'c', 0x80};
  data[68] = 24;
  std::uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  detail::SHA1Transform(state, data, 5);
  std::uint8_t digest[20];
  detail::EncodeBigEndian(digest, state, 20);
  EXPECT_EQ(hex(digest, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

INSTANTIATE_TEST_SUITE_P(Transforms, EngineTest,
                         ::testing::Values(TSHA1TransformKind::Portable, TSHA1TransformKind::ShaExtensions),
                         [](const auto& info) { return std::string(kindName(info.param)); });

#if defined(__x86_64__)
// The kernel's view of the processor, independent of the engine's own CPUID test.
std::optional<std::set<std::string>> processorFlags()
{
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0)
      continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string flag; words >> flag;)
      flags.insert(flag);
    return flags;
  }
  return std::nullopt;
}
#endif

TEST(TransformDispatch, PicksTheShaExtensionsWhereTheProcessorHasThem)
{
#if !defined(__x86_64__)
  GTEST_SKIP() << "the SHA extensions' transform is built on x86-64 only";
#else
  const auto flags = processorFlags();
  if (!flags)
    GTEST_SKIP() << "the processor's flags are not readable here";
  if (!flags->count("sha_ni") || !flags->count("ssse3") || !flags->count("sse4_1"))
    GTEST_SKIP() << "this processor has no SHA extensions";

  THashAlgSHA1Engine::SelectBestTransform();
  EXPECT_TRUE(THashAlgSHA1Engine::TransformSupported(TSHA1TransformKind::ShaExtensions));
  EXPECT_EQ(THashAlgSHA1Engine::ActiveTransform(), TSHA1TransformKind::ShaExtensions);

  // Forcing the portable path and returning to the best one both take effect.
  ASSERT_TRUE(THashAlgSHA1Engine::SelectTransform(TSHA1TransformKind::Portable));
  EXPECT_EQ(THashAlgSHA1Engine::ActiveTransform(), TSHA1TransformKind::Portable);
  THashAlgSHA1Engine::SelectBestTransform();
  EXPECT_EQ(THashAlgSHA1Engine::ActiveTransform(), TSHA1TransformKind::ShaExtensions);
#endif
}

// The chaining values after whole blocks fed through SHA1Update with the given transform forced.
std::array<std::uint32_t, 5> stateAfterBlocks(TSHA1TransformKind kind, const std::array<std::uint32_t, 5>& initial,
                                              const std::uint8_t* data, std::size_t blocks)
{
  EXPECT_TRUE(THashAlgSHA1Engine::SelectTransform(kind));
  THashAlgSHA1Engine engine;
  TSHA1Context context;
  engine.SHA1Init(context);
  std::copy(initial.begin(), initial.end(), context.State);
  engine.SHA1Update(context, data, static_cast<std::uint32_t>(blocks * 64));
  THashAlgSHA1Engine::SelectBestTransform();
  std::array<std::uint32_t, 5> result;
  std::copy(context.State, context.State + 5, result.begin());
  return result;
}

TEST(TransformDispatch, BothTransformsAgreeOnRandomRunsOfBlocks)
{
  if (!THashAlgSHA1Engine::TransformSupported(TSHA1TransformKind::ShaExtensions))
    GTEST_SKIP() << "ShaExtensions transform not available on this processor";

  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    const std::size_t blocks = 1 + random() % 40;
    // Blocks at any byte offset: file chunks need not be aligned.
    const std::size_t offset = random() % 16;
    const auto data = pseudoRandomBytes(offset + blocks * 64, static_cast<unsigned>(random()));
    // Any chaining values, not only the standard's initial ones, as in the middle of a long file.
    std::array<std::uint32_t, 5> initial;
    for (auto& word : initial)
      word = static_cast<std::uint32_t>(random());

    const auto expected = stateAfterBlocks(TSHA1TransformKind::Portable, initial, data.data() + offset, blocks);
    const auto actual = stateAfterBlocks(TSHA1TransformKind::ShaExtensions, initial, data.data() + offset, blocks);
    ASSERT_EQ(actual, expected) << "round " << round << ": " << blocks << " blocks at offset " << offset;
  }
}

TEST(EngineHelpers, RoundConstantsAreTheRootsOfTwoThreeFiveAndTen)
{
  // Each constant is the integer part of 2^30 times a square root; the rounds at each range's edges.
  const struct {
    int round;
    double radicand;
  } cases[] = {{0, 2}, {19, 2}, {20, 3}, {39, 3}, {40, 5}, {59, 5}, {60, 10}, {79, 10}};
  for (const auto& row : cases)
    EXPECT_EQ(detail::RoundConstant(row.round), static_cast<std::uint32_t>(std::sqrt(row.radicand) * 0x40000000))
        << "round " << row.round;
}

TEST(EngineHelpers, RoundFunctionsByTheirTruthTables)
{
  // Bit i of B, C, D runs through all eight combinations, so each result byte is the function's truth table.
  const std::uint32_t b = 0xF0F0F0F0u, c = 0xCCCCCCCCu, d = 0xAAAAAAAAu;
  const std::uint32_t choose = 0xCACACACAu, parity = 0x96969696u, majority = 0xE8E8E8E8u;
  const struct {
    int round;
    std::uint32_t function;
  } cases[] = {{0, choose},    {19, choose},   {20, parity}, {39, parity},
               {40, majority}, {59, majority}, {60, parity}, {79, parity}};
  for (const auto& row : cases)
    EXPECT_EQ(detail::RoundFunction(b, c, d, row.round), row.function) << "round " << row.round;

  EXPECT_EQ(detail::RotateLeft(0x80000001u, 1), 0x00000003u);
  EXPECT_EQ(detail::RotateLeft(0x12345678u, 5), 0x468ACF02u);
  EXPECT_EQ(detail::RotateLeft(0x00000003u, 30), 0xC0000000u);
}

TEST(EngineHelpers, TheTextbookTransformFromTheHelpersMatchesThePortableOne)
{
  std::mt19937 random(5);
  for (int round = 0; round < 50; ++round) {
    const auto block = pseudoRandomBytes(64, static_cast<unsigned>(random()));
    std::array<std::uint32_t, 5> initial;
    for (auto& word : initial)
      word = static_cast<std::uint32_t>(random());

    std::uint32_t w[80];
    detail::DecodeBigEndian(w, block.data(), 64);
    for (int t = 16; t < 80; ++t)
      w[t] = detail::RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    auto [a, b, c, d, e] = initial;
    for (int t = 0; t < 80; ++t) {
      const std::uint32_t temp =
          detail::RotateLeft(a, 5) + detail::RoundFunction(b, c, d, t) + e + w[t] + detail::RoundConstant(t);
      e = d;
      d = c;
      c = detail::RotateLeft(b, 30);
      b = a;
      a = temp;
    }
    const std::array<std::uint32_t, 5> expected = {initial[0] + a, initial[1] + b, initial[2] + c, initial[3] + d,
                                                   initial[4] + e};

    auto actual = initial;
    detail::SHA1BlocksPortable(actual.data(), block.data(), 1);
    ASSERT_EQ(actual, expected) << "round " << round;
  }
}

TEST(EngineHelpers, BigEndianCodingAndByteCopies)
{
  const std::uint32_t words[2] = {0x01020304u, 0xA0B0C0D0u};
  std::uint8_t bytes[8];
  detail::EncodeBigEndian(bytes, words, 8);
  EXPECT_EQ(hex(bytes, 8), "01020304A0B0C0D0");
  std::uint32_t back[2] = {};
  detail::DecodeBigEndian(back, bytes, 8);
  EXPECT_EQ(back[0], words[0]);
  EXPECT_EQ(back[1], words[1]);

  std::uint8_t target[6] = {9, 9, 9, 9, 9, 9};
  detail::CopyBytes(target, bytes, 1, 4, 3);
  EXPECT_EQ(hex(target, 6), "09A0B0C00909");
  detail::FillBytes(target, 0, 2, 3);
  EXPECT_EQ(hex(target, 6), "09A000000009");
}

} // namespace
