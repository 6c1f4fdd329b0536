#include "Blake3.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<std::uint32_t, 8> Iv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                             0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::array<std::uint8_t, 16> Permutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

constexpr std::uint32_t ChunkStart = 1;
constexpr std::uint32_t ChunkEnd = 2;
constexpr std::uint32_t Parent = 4;
constexpr std::uint32_t Root = 8;

std::uint32_t rotateRight(std::uint32_t word, int bits)
{
  return (word >> bits) | (word << (32 - bits));
}

void mix(std::uint32_t* s, int a, int b, int c, int d, std::uint32_t x, std::uint32_t y)
{
  s[a] = s[a] + s[b] + x;
  s[d] = rotateRight(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = rotateRight(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + y;
  s[d] = rotateRight(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotateRight(s[b] ^ s[c], 7);
}

std::uint32_t loadWord(const std::uint8_t* bytes)
{
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

// The compression function: the 16 words of state after 7 rounds over one block.
std::array<std::uint32_t, 16> compress(const std::array<std::uint32_t, 8>& cv, const std::uint8_t* block,
                                       std::uint64_t counter, std::uint32_t blockSize, std::uint32_t flags)
{
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = loadWord(block + 4 * i);
  std::array<std::uint32_t, 16> s = {cv[0],
                                     cv[1],
                                     cv[2],
                                     cv[3],
                                     cv[4],
                                     cv[5],
                                     cv[6],
                                     cv[7],
                                     Iv[0],
                                     Iv[1],
                                     Iv[2],
                                     Iv[3],
                                     std::uint32_t(counter),
                                     std::uint32_t(counter >> 32),
                                     blockSize,
                                     flags};
  for (int round = 0; round < 7; ++round) {
    mix(s.data(), 0, 4, 8, 12, m[0], m[1]);
    mix(s.data(), 1, 5, 9, 13, m[2], m[3]);
    mix(s.data(), 2, 6, 10, 14, m[4], m[5]);
    mix(s.data(), 3, 7, 11, 15, m[6], m[7]);
    mix(s.data(), 0, 5, 10, 15, m[8], m[9]);
    mix(s.data(), 1, 6, 11, 12, m[10], m[11]);
    mix(s.data(), 2, 7, 8, 13, m[12], m[13]);
    mix(s.data(), 3, 4, 9, 14, m[14], m[15]);
    if (round < 6) {
      std::uint32_t permuted[16];
      for (int i = 0; i < 16; ++i)
        permuted[i] = m[Permutation[i]];
      std::memcpy(m, permuted, sizeof m);
    }
  }
  for (int i = 0; i < 8; ++i) {
    s[i] ^= s[i + 8];
    s[i + 8] ^= cv[i];
  }
  return s;
}

std::array<std::uint32_t, 8> chainingValue(const std::array<std::uint32_t, 16>& state)
{
  std::array<std::uint32_t, 8> cv;
  std::copy_n(state.begin(), 8, cv.begin());
  return cv;
}

std::array<std::uint32_t, 8> parentCv(const std::array<std::uint32_t, 8>& left,
                                      const std::array<std::uint32_t, 8>& right, std::uint32_t flags)
{
  std::uint8_t block[64];
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) {
      block[4 * i + j] = std::uint8_t(left[i] >> (8 * j));
      block[32 + 4 * i + j] = std::uint8_t(right[i] >> (8 * j));
    }
  }
  return chainingValue(compress(Iv, block, 0, 64, Parent | flags));
}

} // namespace

TBlake3::TBlake3()
{
  startChunk(0);
}

void TBlake3::startChunk(std::uint64_t counter)
{
  FChunk = TChunk{};
  FChunk.Cv = Iv;
  FChunk.Counter = counter;
}

void TBlake3::updateChunk(const std::uint8_t* data, std::size_t size)
{
  while (size > 0) {
    // A full block is compressed only once more input shows it is not the chunk's last.
    if (FChunk.BlockSize == BlockBytes) {
      FChunk.Cv = chainingValue(compress(FChunk.Cv, FChunk.Block.data(), FChunk.Counter, BlockBytes,
                                         FChunk.BlocksDone == 0 ? ChunkStart : 0));
      ++FChunk.BlocksDone;
      FChunk.BlockSize = 0;
    }
    const std::size_t take = std::min(size, BlockBytes - FChunk.BlockSize);
    std::memcpy(FChunk.Block.data() + FChunk.BlockSize, data, take);
    FChunk.BlockSize = std::uint8_t(FChunk.BlockSize + take);
    data += take;
    size -= take;
  }
}

void TBlake3::addChunkCv(TWords cv, std::uint64_t totalChunks)
{
  // Each trailing zero bit of the count closes a subtree: its left half waits on the stack.
  while ((totalChunks & 1) == 0) {
    cv = parentCv(FStack[--FStackSize], cv, 0);
    totalChunks >>= 1;
  }
  FStack[FStackSize++] = cv;
}

void TBlake3::Update(const void* data, std::size_t size)
{
  auto bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // A full chunk is finished only once more input shows it is not the last, which is the root's.
    if (FChunk.Size() == ChunkBytes) {
      const TWords cv = chainingValue(compress(FChunk.Cv, FChunk.Block.data(), FChunk.Counter, FChunk.BlockSize,
                                               (FChunk.BlocksDone == 0 ? ChunkStart : 0) | ChunkEnd));
      const std::uint64_t total = FChunk.Counter + 1;
      addChunkCv(cv, total);
      startChunk(total);
    }
    const std::size_t take = std::min(size, ChunkBytes - FChunk.Size());
    updateChunk(bytes, take);
    bytes += take;
    size -= take;
  }
}

std::array<std::uint8_t, TBlake3::DigestBytes> TBlake3::Digest() const
{
  // The node that would be the root: the last chunk's output, or the parents over it, as the
  // stack's subtrees are merged from the right.
  std::array<std::uint8_t, BlockBytes> block = FChunk.Block;
  std::fill(block.begin() + FChunk.BlockSize, block.end(), 0);
  TWords cv = FChunk.Cv;
  std::uint64_t counter = FChunk.Counter;
  std::uint32_t size = FChunk.BlockSize;
  std::uint32_t flags = (FChunk.BlocksDone == 0 ? ChunkStart : 0) | ChunkEnd;
  for (std::size_t i = FStackSize; i > 0; --i) {
    const TWords right = chainingValue(compress(cv, block.data(), counter, size, flags));
    for (int w = 0; w < 8; ++w) {
      for (int j = 0; j < 4; ++j) {
        block[4 * w + j] = std::uint8_t(FStack[i - 1][w] >> (8 * j));
        block[32 + 4 * w + j] = std::uint8_t(right[w] >> (8 * j));
      }
    }
    cv = Iv;
    counter = 0;
    size = BlockBytes;
    flags = Parent;
  }
  const std::array<std::uint32_t, 16> state = compress(cv, block.data(), counter, size, flags | Root);
  std::array<std::uint8_t, DigestBytes> digest;
  for (int w = 0; w < 8; ++w) {
    for (int j = 0; j < 4; ++j)
      digest[4 * w + j] = std::uint8_t(state[w] >> (8 * j));
  }
  return digest;
}
