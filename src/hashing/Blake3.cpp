#include "Blake3.h"

#include "Blake3Kernels.h"
#include "ProcessorFeatures.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

using namespace Blake3Detail;

namespace {

// Chunks hashed at a time: a read's 256 chunks and the one held back before them fill the lanes evenly.
constexpr std::size_t BatchChunks = 512;

// The compression's words one at a time, for the rounds written once for every implementation.
struct TScalar {
  using T = std::uint32_t;
  static T Add(T a, T b) { return a + b; }
  static T Xor(T a, T b) { return a ^ b; }
  static T Rot16(T x) { return (x >> 16) | (x << 16); }
  static T Rot12(T x) { return (x >> 12) | (x << 20); }
  static T Rot8(T x) { return (x >> 8) | (x << 24); }
  static T Rot7(T x) { return (x >> 7) | (x << 25); }
};

std::uint32_t loadWord(const std::uint8_t* bytes)
{
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

void storeWords(std::uint8_t* bytes, const std::uint32_t* words, std::size_t count)
{
  // A little-endian processor holds the words in the order of their bytes already.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, words, 4 * count);
  } else {
    for (std::size_t i = 0; i < count; ++i)
      for (int j = 0; j < 4; ++j)
        bytes[4 * i + j] = std::uint8_t(words[i] >> (8 * j));
  }
}

struct TWideKernel {
  std::size_t Lanes;
  THashChunksFunc Chunks;
  THashParentsFunc Parents;
};

// One implementation: its one-block compression and its kernels of many lanes, widest first.
struct TImplementation {
  TBlake3Impl Kind;
  TCompressFunc Compress;
  TWideKernel Wide[3];
};

constexpr TImplementation Implementations[] = {
    {TBlake3Impl::Portable, &CompressPortable, {}},
#if defined(VELMORA_HAVE_BLAKE3_X86)
    {TBlake3Impl::Sse41, &CompressSse41, {{4, &HashChunksSse41, &HashParentsSse41}}},
    {TBlake3Impl::Avx2,
     &CompressSse41,
     {{8, &HashChunksAvx2, &HashParentsAvx2}, {4, &HashChunksSse41, &HashParentsSse41}}},
    {TBlake3Impl::Avx512,
     &CompressAvx512,
     {{16, &HashChunksAvx512, &HashParentsAvx512},
      {8, &HashChunksAvx512x8, &HashParentsAvx512x8},
      {4, &HashChunksAvx512x4, &HashParentsAvx512x4}}},
#endif
};

const TImplementation* implementationOf(TBlake3Impl impl)
{
  for (const TImplementation& implementation : Implementations)
    if (implementation.Kind == impl)
      return &implementation;
  return nullptr;
}

bool processorHas(TBlake3Impl impl)
{
#if defined(VELMORA_HAVE_BLAKE3_X86)
  const TProcessorFeatures& features = ProcessorFeatures();
  switch (impl) {
  case TBlake3Impl::Portable:
    return true;
  case TBlake3Impl::Sse41:
    return features.Sse41;
  case TBlake3Impl::Avx2:
    return features.Sse41 && features.Avx2;
  case TBlake3Impl::Avx512:
    return features.Sse41 && features.Avx2 && features.Avx512f && features.Avx512vl;
  }
  return false;
#else
  return impl == TBlake3Impl::Portable;
#endif
}

const TImplementation* best()
{
  for (const TBlake3Impl impl : {TBlake3Impl::Avx512, TBlake3Impl::Avx2, TBlake3Impl::Sse41})
    if (implementationOf(impl) != nullptr && processorHas(impl))
      return implementationOf(impl);
  return &Implementations[0];
}

// Picked on first use from the processor's features, then fixed unless a test forces another.
std::atomic<const TImplementation*> active{nullptr};

const TImplementation& activeImplementation()
{
  const TImplementation* implementation = active.load(std::memory_order_relaxed);
  if (implementation == nullptr) {
    implementation = best();
    active.store(implementation, std::memory_order_relaxed);
  }
  return *implementation;
}

void compressInto(const TImplementation& impl, std::uint32_t cv[8], const std::uint8_t* block, std::uint64_t counter,
                  std::uint32_t size, std::uint32_t flags)
{
  std::uint32_t state[16];
  impl.Compress(cv, block, counter, size, flags, state);
  std::copy_n(state, 8, cv);
}

void chunkCv(const TImplementation& impl, const std::uint8_t* chunk, std::uint64_t counter, std::uint32_t* cv)
{
  std::copy_n(Iv, 8, cv);
  for (std::size_t block = 0; block < 16; ++block)
    compressInto(impl, cv, chunk + 64 * block, counter, 64,
                 (block == 0 ? ChunkStart : 0) | (block == 15 ? ChunkEnd : 0));
}

// The chaining value of an input's final chunk, Size bytes of it (a whole chunk only when it is the
// input's only one; none for an empty input), counted Counter: its blocks, the last zero-padded and
// compressed with Flags too. With Root, the first 8 words are the root's, the input's digest.
void finalChunkCv(const TImplementation& impl, const std::uint8_t* chunk, std::size_t size, std::uint64_t counter,
                  std::uint32_t flags, std::uint32_t* cv)
{
  std::copy_n(Iv, 8, cv);
  const std::size_t blocks = size == 0 ? 1 : (size + TBlake3::BlockBytes - 1) / TBlake3::BlockBytes;
  for (std::size_t i = 0; i + 1 < blocks; ++i)
    compressInto(impl, cv, chunk + TBlake3::BlockBytes * i, counter, TBlake3::BlockBytes, i == 0 ? ChunkStart : 0);
  std::uint8_t block[TBlake3::BlockBytes] = {};
  const std::size_t lastSize = size - TBlake3::BlockBytes * (blocks - 1);
  if (lastSize > 0)
    std::memcpy(block, chunk + TBlake3::BlockBytes * (blocks - 1), lastSize);
  compressInto(impl, cv, block, counter, static_cast<std::uint32_t>(lastSize),
               ChunkEnd | (blocks == 1 ? ChunkStart : 0) | flags);
}

// The kernel for Left chunks or parents still to hash: the widest while more are left than it has lanes, else
// the narrowest that takes all that are left, the rest of its lanes repeating the last. Lanes side by side cost
// less than one after the other, and a narrow kernel about what a wider one does with fewer lanes (a 4 KiB file
// alone is one call of four). None on the portable implementation.
const TWideKernel* kernelFor(const TImplementation& impl, std::size_t left)
{
  const TWideKernel* pick = nullptr;
  for (const TWideKernel& wide : impl.Wide)
    if (wide.Chunks != nullptr && (pick == nullptr || wide.Lanes >= left))
      pick = &wide;
  return pick;
}

// Count items in the kernels' lanes while two or more are left, each one's chaining value to Cvs[8 i]:
// Wide(kernel, items, cvs) hashes, lane by lane, the items whose indexes Items holds (a lane past the
// end repeats the last item) with that kernel, One(i, cv) one item alone.
template <typename TWide, typename TOne>
void inLanes(const TImplementation& impl, std::size_t count, std::uint32_t* cvs, TWide wide, TOne one)
{
  std::size_t done = 0;
  while (count - done >= 2) {
    const TWideKernel* pick = kernelFor(impl, count - done);
    if (pick == nullptr)
      break;
    std::size_t items[16];
    for (std::size_t lane = 0; lane < pick->Lanes; ++lane)
      items[lane] = std::min(done + lane, count - 1);
    if (pick->Lanes <= count - done) {
      wide(*pick, items, cvs + 8 * done);
      done += pick->Lanes;
      continue;
    }
    std::uint32_t paddedCvs[16 * 8];
    wide(*pick, items, paddedCvs);
    std::copy_n(paddedCvs, 8 * (count - done), cvs + 8 * done);
    done = count;
  }
  for (; done < count; ++done)
    one(done, cvs + 8 * done);
}

// The chaining values of whole chunks, Chunks[i] counted Counters[i], in the kernels' lanes while two or more
// are left.
void hashChunkRange(const TImplementation& impl, const std::uint8_t* const* chunks, const std::uint64_t* counters,
                    std::size_t count, std::uint32_t* cvs)
{
  inLanes(
      impl, count, cvs,
      [&](const TWideKernel& kernel, const std::size_t* items, std::uint32_t* out) {
        const std::uint8_t* laneChunks[16];
        std::uint64_t laneCounters[16];
        for (std::size_t lane = 0; lane < kernel.Lanes; ++lane) {
          laneChunks[lane] = chunks[items[lane]];
          laneCounters[lane] = counters[items[lane]];
        }
        kernel.Chunks(laneChunks, laneCounters, out);
      },
      [&](std::size_t i, std::uint32_t* cv) { chunkCv(impl, chunks[i], counters[i], cv); });
}

// As above, for at most BatchChunks chunks of one input in a row, the first counted First.
void hashChunkRun(const TImplementation& impl, const std::uint8_t* const* chunks, std::size_t count,
                  std::uint64_t first, std::uint32_t* cvs)
{
  std::uint64_t counters[BatchChunks];
  for (std::size_t i = 0; i < count; ++i)
    counters[i] = first + i;
  hashChunkRange(impl, chunks, counters, count, cvs);
}

// Count parents of the chaining values at Lefts[i] and Rights[i], compressed with Flags, theirs to Cvs[8 i]
// (for roots, the digests' words), in the kernels' lanes as chunks are. Cvs may be where the children are, as
// long as no parent's children lie before its own place in Cvs.
void hashParentRange(const TImplementation& impl, const std::uint32_t* const* lefts, const std::uint32_t* const* rights,
                     std::size_t count, std::uint32_t flags, std::uint32_t* cvs)
{
  inLanes(
      impl, count, cvs,
      [&](const TWideKernel& kernel, const std::size_t* items, std::uint32_t* out) {
        const std::uint32_t* laneLefts[16];
        const std::uint32_t* laneRights[16];
        for (std::size_t lane = 0; lane < kernel.Lanes; ++lane) {
          laneLefts[lane] = lefts[items[lane]];
          laneRights[lane] = rights[items[lane]];
        }
        kernel.Parents(laneLefts, laneRights, flags, out);
      },
      [&](std::size_t i, std::uint32_t* cv) {
        std::uint8_t block[64];
        storeWords(block, lefts[i], 8);
        storeWords(block + 32, rights[i], 8);
        std::copy_n(Iv, 8, cv);
        compressInto(impl, cv, block, 0, 64, flags);
      });
}

// Count parents of the chaining value pairs at Children, 16 words each, theirs to Cvs, which may be Children.
void hashParents(const TImplementation& impl, const std::uint32_t* children, std::size_t count, std::uint32_t* cvs)
{
  // A widest kernel's lanes at a time: the same calls as the whole run at once, with pointers for one call only.
  const std::uint32_t* lefts[16];
  const std::uint32_t* rights[16];
  for (std::size_t done = 0; done < count; done += 16) {
    const std::size_t run = std::min<std::size_t>(16, count - done);
    for (std::size_t i = 0; i < run; ++i) {
      lefts[i] = children + 16 * (done + i);
      rights[i] = lefts[i] + 8;
    }
    hashParentRange(impl, lefts, rights, run, Parent, cvs + 8 * done);
  }
}

// One input's tree of two leaves or more as the trees are finished level by level: the nodes of the level it
// has reached, Count of them in a row at At, then Last if there is one (a final chunk's chaining value that
// is not with the others, or a node carried up from a level below). Its digest goes to Digest.
struct TTree {
  const std::uint32_t* At;
  std::size_t Count;
  const std::uint32_t* Last;
  TBlake3::TDigest* Digest;
};

// Pairs of chaining values gathered from many trees until they fill the widest kernel's lanes.
struct TPairs {
  const std::uint32_t* Lefts[16];
  const std::uint32_t* Rights[16];
  std::size_t Count = 0;
};

// The digests of Count trees, finished together. Level by level, each tree's nodes are paired in order, the
// first with the second, the third with the fourth, and an odd last one is carried up unchanged; a tree down
// to two nodes has its root. That is the tree BLAKE3 defines, whose left subtree is always the largest power
// of two chunks less than the whole: at level j a node stands for the 2^j chunks from a multiple of 2^j, fewer
// only at the input's end, and it is paired only with a right sibling that exists, so a parent's left child
// is always full and holds more than half of the parent's chunks. The pairs of all the trees at a level share
// the lanes, and so do the roots, which are hashed last. Every parent goes to Nodes, one after the other, and
// nothing there or among the leaves is written over, so a node carried up or a root's children stay where
// they are until they are hashed: Nodes has room for every tree's leaves but two.
void finishTrees(const TImplementation& impl, TTree* trees, std::size_t count, std::uint32_t* nodes)
{
  TPairs roots;
  TBlake3::TDigest* rootDigests[16];
  const auto hashRoots = [&] {
    std::uint32_t words[16 * 8];
    hashParentRange(impl, roots.Lefts, roots.Rights, roots.Count, Parent | Root, words);
    for (std::size_t i = 0; i < roots.Count; ++i)
      storeWords(rootDigests[i]->data(), words + 8 * i, 8);
    roots.Count = 0;
  };
  TPairs pairs;
  // Parents gathered so far, those hashed before the ones still in Pairs.
  std::size_t written = 0;
  const auto hashPairs = [&] {
    hashParentRange(impl, pairs.Lefts, pairs.Rights, pairs.Count, Parent, nodes + 8 * (written - pairs.Count));
    pairs.Count = 0;
  };
  const auto addPair = [&](const std::uint32_t* left, const std::uint32_t* right) {
    pairs.Lefts[pairs.Count] = left;
    pairs.Rights[pairs.Count++] = right;
    ++written;
    if (pairs.Count == 16)
      hashPairs();
  };
  while (count > 0) {
    // The trees not yet at their root are kept in order at the front.
    std::size_t open = 0;
    for (std::size_t t = 0; t < count; ++t) {
      TTree tree = trees[t];
      if (tree.Count + (tree.Last != nullptr) == 2) {
        roots.Lefts[roots.Count] = tree.At;
        roots.Rights[roots.Count] = tree.Count == 2 ? tree.At + 8 : tree.Last;
        rootDigests[roots.Count++] = tree.Digest;
        if (roots.Count == 16)
          hashRoots();
        continue;
      }
      const std::uint32_t* const at = nodes + 8 * written;
      const std::size_t pairsHere = tree.Count / 2;
      for (std::size_t k = 0; k < pairsHere; ++k)
        addPair(tree.At + 16 * k, tree.At + 16 * k + 8);
      std::size_t next = pairsHere;
      if (tree.Count % 2 == 1) {
        const std::uint32_t* odd = tree.At + 8 * (tree.Count - 1);
        if (tree.Last != nullptr) {
          addPair(odd, tree.Last);
          tree.Last = nullptr;
          ++next;
        } else {
          tree.Last = odd;
        }
      }
      tree.At = at;
      tree.Count = next;
      trees[open++] = tree;
    }
    // The next level reads what this one wrote.
    if (pairs.Count > 0)
      hashPairs();
    count = open;
  }
  if (roots.Count > 0)
    hashRoots();
}

} // namespace

void Blake3Detail::CompressPortable(const std::uint32_t Cv[8], const std::uint8_t Block[64], std::uint64_t Counter,
                                    std::uint32_t BlockSize, std::uint32_t Flags, std::uint32_t Out[16])
{
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = loadWord(Block + 4 * i);
  std::uint32_t s[16] = {Cv[0],
                         Cv[1],
                         Cv[2],
                         Cv[3],
                         Cv[4],
                         Cv[5],
                         Cv[6],
                         Cv[7],
                         Iv[0],
                         Iv[1],
                         Iv[2],
                         Iv[3],
                         std::uint32_t(Counter),
                         std::uint32_t(Counter >> 32),
                         BlockSize,
                         Flags};
  CompressLanes<TScalar>(s, m);
  for (int i = 0; i < 8; ++i) {
    Out[i] = s[i];
    Out[i + 8] = s[i + 8] ^ Cv[i];
  }
}

void TBlake3::hashChunks(const std::uint8_t* const* chunks, std::size_t count, const TKnownCvs& known)
{
  const TImplementation& impl = activeImplementation();
  alignas(64) std::uint32_t cvs[BatchChunks * 8];
  // The known chunks among these, [from, to), are copied; those before and after them hashed.
  const std::uint64_t next = FFirstChunk + FChunksDone;
  const std::uint64_t knownEnd = known.FirstChunk + known.Count;
  const std::size_t from = static_cast<std::size_t>(std::clamp(known.FirstChunk, next, next + count) - next);
  const std::size_t to = static_cast<std::size_t>(std::clamp(knownEnd, next + from, next + count) - next);
  hashChunkRun(impl, chunks, from, next, cvs);
  if (to > from)
    std::copy_n(known.Cvs + 8 * (next + from - known.FirstChunk), 8 * (to - from), cvs + 8 * from);
  hashChunkRun(impl, chunks + to, count - to, next + to, cvs + 8 * to);

  mergeCvs(FStack.data(), FStackSize, FChunksDone, cvs, count);
  FChunksDone += count;
}

void TBlake3::mergeCvs(TWords* stack, std::size_t& stackSize, std::uint64_t index, std::uint32_t* cvs,
                       std::size_t count)
{
  const TImplementation& impl = activeImplementation();
  // Level by level, the nodes are paired up in place. A first node with an odd index has its left
  // sibling on the stack; a last one with an even index waits for its right sibling.
  TWords waiting[64];
  std::size_t waitingCount = 0;
  for (std::size_t n = count; n > 0; index >>= 1) {
    const std::size_t odd = index & 1;
    if (odd) {
      std::uint32_t children[16];
      std::copy_n(stack[--stackSize].begin(), 8, children);
      std::copy_n(cvs, 8, children + 8);
      hashParents(impl, children, 1, cvs);
    }
    const std::size_t pairs = (n - odd) / 2;
    hashParents(impl, cvs + 8 * odd, pairs, cvs + 8 * odd);
    if ((n - odd) % 2 == 1)
      std::copy_n(cvs + 8 * (n - 1), 8, waiting[waitingCount++].begin());
    n = odd + pairs;
  }
  while (waitingCount > 0)
    stack[stackSize++] = waiting[--waitingCount];
}

void TBlake3::Update(const void* data, std::size_t size)
{
  Update(data, size, TKnownCvs());
}

void TBlake3::ChunkCvs(const std::uint8_t* chunks, std::size_t count, std::uint64_t firstChunk, std::uint32_t* cvs)
{
  const TImplementation& impl = activeImplementation();
  const std::uint8_t* pointers[BatchChunks];
  for (std::size_t done = 0; done < count; done += BatchChunks) {
    const std::size_t batch = std::min(BatchChunks, count - done);
    for (std::size_t i = 0; i < batch; ++i)
      pointers[i] = chunks + ChunkBytes * (done + i);
    hashChunkRun(impl, pointers, batch, firstChunk + done, cvs + 8 * done);
  }
}

void TBlake3::Update(const void* data, std::size_t size, const TKnownCvs& known)
{
  auto bytes = static_cast<const std::uint8_t*>(data);
  if (size <= FBuffer.size() - FBufferSize) {
    // An empty piece may come without bytes at all.
    if (size > 0)
      std::memcpy(FBuffer.data() + FBufferSize, bytes, size);
    FBufferSize += size;
    return;
  }
  // More than the buffer holds: its bytes, made whole chunks, are not the last, nor is any chunk
  // with bytes after it.
  const std::size_t fill = (ChunkBytes - FBufferSize % ChunkBytes) % ChunkBytes;
  std::memcpy(FBuffer.data() + FBufferSize, bytes, fill);
  FBufferSize += fill;
  bytes += fill;
  size -= fill;
  const std::uint8_t* chunks[BatchChunks];
  std::size_t count = 0;
  for (std::size_t at = 0; at < FBufferSize; at += ChunkBytes)
    chunks[count++] = FBuffer.data() + at;
  for (; size > ChunkBytes; bytes += ChunkBytes, size -= ChunkBytes) {
    if (count == BatchChunks) {
      hashChunks(chunks, count, known);
      count = 0;
    }
    chunks[count++] = bytes;
  }
  hashChunks(chunks, count, known);
  std::memcpy(FBuffer.data(), bytes, size);
  FBufferSize = size;
}

TBlake3::TDigest TBlake3::Digest() const
{
  const TImplementation& impl = activeImplementation();
  // The final chunk is the partial one, else the last whole one; an empty input has one, empty.
  const std::size_t whole = FBufferSize / ChunkBytes;
  const std::size_t before = FBufferSize % ChunkBytes > 0 || whole == 0 ? whole : whole - 1;
  const std::uint8_t* const last = FBuffer.data() + ChunkBytes * before;
  const std::size_t lastSize = FBufferSize - ChunkBytes * before;
  const std::uint64_t lastChunk = FFirstChunk + FChunksDone + before;
  std::uint32_t cv[8];
  TDigest digest;
  if (lastChunk == 0) {
    finalChunkCv(impl, last, lastSize, 0, Root, cv);
    storeWords(digest.data(), cv, 8);
    return digest;
  }

  // The whole chunks still in the buffer side by side, the final one among them when it is whole and
  // not alone, and the subtrees they complete on a copy of the stack.
  const std::uint8_t* chunks[BufferChunks];
  const std::size_t count = lastSize == ChunkBytes ? before + 1 : before;
  for (std::size_t i = 0; i < count; ++i)
    chunks[i] = FBuffer.data() + ChunkBytes * i;
  alignas(64) std::uint32_t cvs[BufferChunks * 8];
  hashChunkRun(impl, chunks, count, FFirstChunk + FChunksDone, cvs);
  if (lastSize == ChunkBytes)
    std::copy_n(cvs + 8 * before, 8, cv);
  else
    finalChunkCv(impl, last, lastSize, lastChunk, 0, cv);
  if (FChunksDone > 0) {
    std::array<TWords, 64> stack;
    std::copy_n(FStack.begin(), FStackSize, stack.begin());
    return rootOf(stack.data(), FStackSize, FChunksDone, cvs, before, cv);
  }
  // The whole input is in the buffer: its tree, from the chunks' chaining values, as DigestMany finishes one.
  TTree tree{cvs, count, lastSize == ChunkBytes ? nullptr : cv, &digest};
  std::uint32_t nodes[BufferChunks * 8];
  finishTrees(impl, &tree, 1, nodes);
  return digest;
}

void TBlake3::SubtreeCv(std::uint32_t* cv) const
{
  const TImplementation& impl = activeImplementation();
  // Every chunk still in the buffer is whole, and none is the input's last.
  const std::size_t count = FBufferSize / ChunkBytes;
  const std::uint8_t* chunks[BufferChunks];
  for (std::size_t i = 0; i < count; ++i)
    chunks[i] = FBuffer.data() + ChunkBytes * i;
  alignas(64) std::uint32_t cvs[BufferChunks * 8];
  hashChunkRun(impl, chunks, count, FFirstChunk + FChunksDone, cvs);
  std::array<TWords, 64> stack;
  std::size_t stackSize = FStackSize;
  std::copy_n(FStack.begin(), FStackSize, stack.begin());
  mergeCvs(stack.data(), stackSize, FChunksDone, cvs, count);
  // A power of two of chunks leaves a single subtree.
  std::copy_n(stack[0].begin(), 8, cv);
}

TBlake3::TDigest TBlake3::DigestOfParts(const std::uint32_t* cvs, std::size_t count, const TBlake3& last)
{
  // The parts' subtrees merged as a hasher merges chunks: the stack a hasher has after them, whose subtrees
  // are all larger than any of the last part's, which go on top of it.
  std::vector<std::uint32_t> merged(cvs, cvs + 8 * count);
  std::array<TWords, 64> stack;
  std::size_t stackSize = 0;
  mergeCvs(stack.data(), stackSize, 0, merged.data(), count);
  TBlake3 whole(last);
  std::copy_n(last.FStack.begin(), last.FStackSize, stack.begin() + stackSize);
  std::copy_n(stack.begin(), stackSize + last.FStackSize, whole.FStack.begin());
  whole.FStackSize = stackSize + last.FStackSize;
  whole.FChunksDone = last.FFirstChunk + last.FChunksDone;
  whole.FFirstChunk = 0;
  return whole.Digest();
}

TBlake3::TDigest TBlake3::rootOf(TWords* stack, std::size_t stackSize, std::uint64_t index, std::uint32_t* cvs,
                                 std::size_t count, const std::uint32_t* last)
{
  const TImplementation& impl = activeImplementation();
  mergeCvs(stack, stackSize, index, cvs, count);
  // The stack's subtrees are merged from the right, over the final chunk, the last parent the root.
  std::uint32_t cv[8];
  std::copy_n(last, 8, cv);
  for (std::size_t i = stackSize; i > 0; --i) {
    std::uint8_t block[BlockBytes];
    storeWords(block, stack[i - 1].data(), 8);
    storeWords(block + 32, cv, 8);
    std::copy_n(Iv, 8, cv);
    compressInto(impl, cv, block, 0, BlockBytes, Parent | (i == 1 ? Root : 0));
  }
  TDigest digest;
  storeWords(digest.data(), cv, 8);
  return digest;
}

void TBlake3::DigestMany(std::span<const TInput> inputs, std::span<TDigest> digests)
{
  const TImplementation& impl = activeImplementation();
  // The chunks of a group of inputs, in input order, hashed at once; then the group's digests.
  const std::uint8_t* chunks[BatchChunks];
  std::uint64_t counters[BatchChunks];
  alignas(64) std::uint32_t cvs[BatchChunks * 8];
  std::size_t gathered = 0;
  std::size_t first = 0;
  // The whole chunks of an input that go to the lanes: none of an input of one chunk, whose only chunk is the root.
  const auto laneChunks = [](const TInput& input) { return input.Size > ChunkBytes ? input.Size / ChunkBytes : 0; };
  // The final partial chunks' chaining values, then the parents: no more than a chaining value a whole chunk,
  // since an input of W whole chunks and a partial one has W - 1 parents besides its root.
  alignas(64) std::uint32_t nodes[BatchChunks * 8];
  TTree trees[BatchChunks];
  const auto finishGroup = [&](std::size_t end) {
    hashChunkRange(impl, chunks, counters, gathered, cvs);
    const std::uint32_t* at = cvs;
    std::size_t partials = 0;
    std::size_t treeCount = 0;
    for (; first < end; ++first) {
      const TInput& input = inputs[first];
      const auto bytes = static_cast<const std::uint8_t*>(input.Data);
      const std::size_t whole = laneChunks(input);
      if (whole == 0) {
        std::uint32_t cv[8];
        finalChunkCv(impl, bytes, input.Size, 0, Root, cv);
        storeWords(digests[first].data(), cv, 8);
        continue;
      }
      const std::size_t partial = input.Size - ChunkBytes * whole;
      std::uint32_t* last = nullptr;
      if (partial > 0) {
        last = nodes + 8 * partials++;
        finalChunkCv(impl, bytes + ChunkBytes * whole, partial, whole, 0, last);
      }
      trees[treeCount++] = {at, whole, last, &digests[first]};
      at += 8 * whole;
    }
    finishTrees(impl, trees, treeCount, nodes + 8 * partials);
    gathered = 0;
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::size_t whole = laneChunks(inputs[i]);
    if (gathered + whole > BatchChunks)
      finishGroup(i);
    if (whole > BatchChunks) {
      // Long enough to fill the lanes alone.
      TBlake3 hasher;
      hasher.Update(inputs[i].Data, inputs[i].Size);
      digests[i] = hasher.Digest();
      ++first;
      continue;
    }
    const auto bytes = static_cast<const std::uint8_t*>(inputs[i].Data);
    for (std::size_t chunk = 0; chunk < whole; ++chunk, ++gathered) {
      chunks[gathered] = bytes + ChunkBytes * chunk;
      counters[gathered] = chunk;
    }
  }
  finishGroup(inputs.size());
}

const char* Blake3ImplementationName(TBlake3Impl Impl)
{
  switch (Impl) {
  case TBlake3Impl::Portable:
    return "Portable";
  case TBlake3Impl::Sse41:
    return "Sse41";
  case TBlake3Impl::Avx2:
    return "Avx2";
  case TBlake3Impl::Avx512:
    return "Avx512";
  }
  return "Unknown";
}

TBlake3Impl Blake3ActiveImplementation()
{
  return activeImplementation().Kind;
}

bool Blake3ImplementationSupported(TBlake3Impl Impl)
{
  return implementationOf(Impl) != nullptr && processorHas(Impl);
}

TBlake3Impl Blake3ForceImplementation(TBlake3Impl Impl)
{
  const TBlake3Impl previous = Blake3ActiveImplementation();
  if (Blake3ImplementationSupported(Impl))
    active.store(implementationOf(Impl), std::memory_order_relaxed);
  return previous;
}
