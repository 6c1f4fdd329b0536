// BLAKE3, as its authors' description defines it: a tree of 1 KiB chunks, each hashed block by
// block with a 7-round compression function, the chunks' chaining values merged pairwise up to the
// root. The hash mode only, with the default 32-byte output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class TBlake3 {
public:
  static constexpr std::size_t BlockBytes = 64;
  static constexpr std::size_t ChunkBytes = 1024;
  static constexpr std::size_t DigestBytes = 32;

  TBlake3();
  void Update(const void* data, std::size_t size);
  // The digest of every byte given so far; the hasher may be given more afterwards.
  std::array<std::uint8_t, DigestBytes> Digest() const;

private:
  using TWords = std::array<std::uint32_t, 8>;
  // The chunk being hashed: its chaining value so far, its unhashed block, and how far it has come.
  struct TChunk {
    TWords Cv;
    std::array<std::uint8_t, BlockBytes> Block{};
    std::uint8_t BlockSize = 0;
    std::uint8_t BlocksDone = 0;
    std::uint64_t Counter = 0;
    std::size_t Size() const { return std::size_t(BlocksDone) * BlockBytes + BlockSize; }
  };
  void startChunk(std::uint64_t counter);
  void updateChunk(const std::uint8_t* data, std::size_t size);
  // Adds the chaining value of a whole chunk, merging the subtrees it completes; TotalChunks counts it.
  void addChunkCv(TWords cv, std::uint64_t totalChunks);

  TChunk FChunk;
  // Chaining values of complete subtrees, largest first: one per set bit of the chunks done.
  std::array<TWords, 54> FStack;
  std::size_t FStackSize = 0;
};
