// BLAKE3, as its authors' description defines it: a tree of 1 KiB chunks, each hashed block by
// block with a 7-round compression function, the chunks' chaining values merged pairwise up to the
// root. The hash mode only, with the default 32-byte output. Many chunks, and many parents, are
// hashed at once on the widest vector instructions the processor has, chosen on first use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The implementations BLAKE3 can run on; all give the same digests bit for bit. Each wider one
// hashes the groups too small for it on the narrower ones below it.
enum class TBlake3Impl { Portable, Sse41, Avx2, Avx512 };

class TBlake3 {
public:
  static constexpr std::size_t BlockBytes = 64;
  static constexpr std::size_t ChunkBytes = 1024;
  static constexpr std::size_t DigestBytes = 32;
  using TDigest = std::array<std::uint8_t, DigestBytes>;

  // Chaining values of whole chunks hashed elsewhere, chunk FirstChunk (counted from the input's start) on.
  struct TKnownCvs {
    std::uint64_t FirstChunk = 0;
    std::size_t Count = 0;
    const std::uint32_t* Cvs = nullptr;
  };

  TBlake3() = default;
  // A hasher of one part of a larger input, the part starting at chunk FirstChunk: a multiple of a power
  // of two no smaller than the part's chunks, so that the part is a subtree of the input's tree, or the
  // left edge of its last one. Its chunks count from there; SubtreeCv or DigestOfParts finishes it.
  explicit TBlake3(std::uint64_t firstChunk) : FFirstChunk(firstChunk) {}
  void Update(const void* data, std::size_t size);
  // As Update; the chunks of Known among these bytes take its chaining values rather than being hashed.
  void Update(const void* data, std::size_t size, const TKnownCvs& known);
  // The chaining values of Count whole chunks at Chunks, the first being chunk FirstChunk of an input
  // of more than one chunk, 8 words each to Cvs: another thread's share of what Update does.
  static void ChunkCvs(const std::uint8_t* chunks, std::size_t count, std::uint64_t firstChunk, std::uint32_t* cvs);
  // The digest of every byte given so far; the hasher may be given more afterwards.
  TDigest Digest() const;

  // The chaining value of a part of an input (see TBlake3(firstChunk)) given a whole power of two chunks,
  // none of them the input's last: the root of its subtree, 8 words to Cv.
  void SubtreeCv(std::uint32_t* cv) const;
  // The digest of an input made of Count parts of the same power of two chunks, their subtrees' chaining
  // values at Cvs (8 words each, in order), then the part Last, made with the chunks of those parts for its
  // FirstChunk and given every byte after them.
  static TDigest DigestOfParts(const std::uint32_t* cvs, std::size_t count, const TBlake3& last);

  // One of the inputs DigestMany hashes: Size bytes at Data (none needed when Size is 0).
  struct TInput {
    const void* Data = nullptr;
    std::size_t Size = 0;
  };
  // The digest of each input, as a hasher given that input alone makes it, to Digests[i]. The whole
  // chunks of the inputs of more than one chunk are hashed side by side, several inputs' in the lanes of
  // one kernel, and their trees are then finished together, level by level, the parents of several inputs
  // in the lanes of one kernel and their roots too: a 4 KiB input alone fills four lanes, sixty-four of them
  // fill sixteen lanes sixteen times, their 128 parents eight times and their roots four. Digests holds one
  // per input.
  static void DigestMany(std::span<const TInput> inputs, std::span<TDigest> digests);

private:
  using TWords = std::array<std::uint32_t, 8>;
  // An input this short stays whole in the buffer until its digest, which hashes its chunks side by side.
  static constexpr std::size_t BufferChunks = 16;

  // Hashes whole chunks, each known not to be the last, and merges the subtrees they complete.
  void hashChunks(const std::uint8_t* const* chunks, std::size_t count, const TKnownCvs& known);
  // Adds the chaining values of Count chunks, the first being chunk Index, to the stack, merging in
  // place the subtrees they complete; more chunks must follow them.
  static void mergeCvs(TWords* stack, std::size_t& stackSize, std::uint64_t index, std::uint32_t* cvs,
                       std::size_t count);
  // The digest of an input that outgrew the buffer, from the chaining values of its chunks still there:
  // Count of them, chunk Index on, merged onto the stack of the subtrees before them, then the parents from
  // the right over the final chunk's, Last, up to the root. Stack has room for a subtree per set bit of
  // Index + Count.
  static TDigest rootOf(TWords* stack, std::size_t stackSize, std::uint64_t index, std::uint32_t* cvs,
                        std::size_t count, const std::uint32_t* last);

  // The input's last bytes, a chunk or less once it has outgrown the buffer: hashed only once more
  // input shows they are not the root's.
  alignas(64) std::array<std::uint8_t, ChunkBytes * BufferChunks> FBuffer;
  std::size_t FBufferSize = 0;
  // The input's chunks before this hasher's first; its subtrees merge as if it began the input.
  std::uint64_t FFirstChunk = 0;
  std::uint64_t FChunksDone = 0;
  // Chaining values of complete subtrees, largest first: one per set bit of the chunks done.
  std::array<TWords, 54> FStack;
  std::size_t FStackSize = 0;
};

// The implementation's name as the benchmarks and tests write it: Portable, Sse41, Avx2, Avx512.
const char* Blake3ImplementationName(TBlake3Impl Impl);
// The implementation in use: the widest the processor has, unless one was forced.
TBlake3Impl Blake3ActiveImplementation();
// Whether the implementation is built in and the processor has what it needs.
bool Blake3ImplementationSupported(TBlake3Impl Impl);
// For tests and benchmarks: every hasher from now on runs on Impl, if supported (else nothing
// changes). Returns the implementation in use before.
TBlake3Impl Blake3ForceImplementation(TBlake3Impl Impl);
