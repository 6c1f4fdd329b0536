#include "HashAlgBlake3_U.h"

#include "Blake3.h"
#include "FileBlocks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr std::uint64_t ChunkBytes = TBlake3::ChunkBytes;
// The reading thread's share of a block's chunks moves in steps of the widest kernel's lanes, up to half a read.
constexpr std::size_t ShareStep = 16;
constexpr std::size_t MostShared = 128;
constexpr std::size_t FirstShare = 32;

// What the reading thread of a file read ahead hashed of one block: whole chunks near its end.
struct TSharedBlock {
  std::uint64_t Sequence = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t Offset = 0;
  TBlake3::TKnownCvs Known;
  std::uint32_t Cvs[MostShared * 8];
};

// One more than the blocks read ahead: the reading thread fills a block's entry only once Consume
// has returned for the block that had it before.
using TSharedBlocks = std::array<TSharedBlock, ReadAheadBlocks + 1>;

// The reading thread copies out of the page cache faster than one core hashes, so it hashes some of
// each block's chunks too: more while the hashing thread lags behind, fewer while it waits for the reads.
class TSharedHashing {
public:
  // Per thread, made once: small files come by the thousand and most never use it.
  TSharedHashing() : FBlocks(blocks())
  {
    for (TSharedBlock& block : FBlocks)
      block.Sequence = std::numeric_limits<std::uint64_t>::max();
  }

  // On the reading thread, right after the read.
  void Prepare(const std::uint8_t* data, std::size_t size, std::uint64_t offset)
  {
    const std::uint64_t sequence = FPrepared++;
    const std::uint64_t behind = sequence - FConsumed.load(std::memory_order_acquire);
    if (behind >= ReadAheadBlocks / 2 && FShare < MostShared)
      FShare += ShareStep;
    else if (behind <= 1 && FShare > 0)
      FShare -= ShareStep;
    TSharedBlock& block = FBlocks[sequence % FBlocks.size()];
    block.Sequence = sequence;
    block.Offset = offset;
    block.Known = TBlake3::TKnownCvs();
    // Whole chunks only, and never the block's last, which may be the input's last.
    const std::uint64_t first = (offset + ChunkBytes - 1) / ChunkBytes;
    const std::uint64_t end = (offset + size) / ChunkBytes;
    if (end <= first + 1 || FShare == 0)
      return;
    const std::uint64_t count = std::min<std::uint64_t>(FShare, end - 1 - first);
    const std::uint64_t start = end - 1 - count;
    TBlake3::ChunkCvs(data + (start * ChunkBytes - offset), static_cast<std::size_t>(count), start, block.Cvs);
    block.Known = {start, static_cast<std::size_t>(count), block.Cvs};
  }

  // On the hashing thread: what the reading thread hashed of the next block, at Offset.
  TBlake3::TKnownCvs Known(std::uint64_t offset) const
  {
    const TSharedBlock& block = FBlocks[FConsumedHere % FBlocks.size()];
    return block.Sequence == FConsumedHere && block.Offset == offset ? block.Known : TBlake3::TKnownCvs();
  }
  void Consumed() { FConsumed.store(++FConsumedHere, std::memory_order_release); }

private:
  static TSharedBlocks& blocks()
  {
    thread_local const std::unique_ptr<TSharedBlocks> shared(new TSharedBlocks);
    return *shared;
  }

  TSharedBlocks& FBlocks;
  // The reading thread's own.
  std::uint64_t FPrepared = 0;
  std::size_t FShare = FirstShare;
  // The hashing thread's own, and what it tells the reading thread.
  std::uint64_t FConsumedHere = 0;
  std::atomic<std::uint64_t> FConsumed{0};
};

// A large file hashed in parts at once, each part a subtree of the file's tree on the thread that reads
// it; the parts' roots are merged once all are done.
class TPartHashing {
public:
  // Parts of a whole power of two chunks, none smaller than a read, about eight for each thread, so that
  // a thread slowed by others' work leaves little for the rest to wait for at the end.
  std::uint64_t Plan(std::uint64_t size, int threads)
  {
    const std::uint64_t chunks = (size + ChunkBytes - 1) / ChunkBytes;
    const std::uint64_t share = chunks / (PartsPerThread * static_cast<std::uint64_t>(threads));
    FPartChunks =
        std::max<std::uint64_t>(ReadBlockSize / ChunkBytes, std::bit_floor(std::max<std::uint64_t>(share, 1)));
    FParts = static_cast<std::size_t>((chunks + FPartChunks - 1) / FPartChunks);
    if (FParts < 2) {
      FParts = 0;
      return size;
    }
    FCvs.assign(8 * (FParts - 1), 0);
    FHashers.clear();
    FHashers.resize(FParts);
    return FPartChunks * ChunkBytes;
  }
  void Consume(std::size_t part, const std::uint8_t* block, std::size_t size)
  {
    std::unique_ptr<TBlake3>& hasher = FHashers[part];
    if (!hasher)
      hasher = std::make_unique<TBlake3>(part * FPartChunks);
    hasher->Update(block, size);
  }
  // The last part stays whole, to be finished with the others' roots.
  void Done(std::size_t part)
  {
    if (part + 1 == FParts)
      return;
    FHashers[part]->SubtreeCv(FCvs.data() + 8 * part);
    FHashers[part].reset();
  }
  bool Split() const { return FParts > 0; }
  TBlake3::TDigest Digest() const { return TBlake3::DigestOfParts(FCvs.data(), FParts - 1, *FHashers.back()); }

private:
  static constexpr std::uint64_t PartsPerThread = 8;
  std::uint64_t FPartChunks = 0;
  std::size_t FParts = 0;
  std::vector<std::uint32_t> FCvs;
  std::vector<std::unique_ptr<TBlake3>> FHashers;
};

THashDigest digestOf(const TBlake3& hasher)
{
  THashDigest digest{};
  const auto bytes = hasher.Digest();
  std::copy(bytes.begin(), bytes.end(), digest.begin());
  return digest;
}

} // namespace

THashAlgBLAKE3::THashAlgBLAKE3(TComponent* AOwner) : THashAlg(AOwner)
{
  FDigestSize = 8 * TBlake3::DigestBytes;
}

THashDigest THashAlgBLAKE3::HashText(const std::u16string& Text)
{
  const std::vector<std::uint8_t> bytes = TextBytes(Text);
  TBlake3 hasher;
  hasher.Update(bytes.data(), bytes.size());
  return digestOf(hasher);
}

bool THashAlgBLAKE3::HashFile(const std::string& FileName, THashDigest& Digest, const TReadProgress& Progress)
{
  TBlake3 hasher;
  TSharedHashing shared;
  std::uint64_t offset = 0;
  // A small file read ahead with others comes hashed already; a large one may come in parts.
  const std::uint8_t* made = nullptr;
  TPartHashing parts;
  const TFileParts split{
      [&parts](std::uint64_t Size, int Threads) { return parts.Plan(Size, Threads); },
      [&parts](std::size_t Part, const std::uint8_t* Block, std::size_t Size) { parts.Consume(Part, Block, Size); },
      [&parts](std::size_t Part) { parts.Done(Part); }};
  const bool complete = ReadFileBlocks(
      FileName, Progress,
      [&](const std::uint8_t* Block, std::size_t Size) {
        hasher.Update(Block, Size, shared.Known(offset));
        offset += Size;
        shared.Consumed();
        return true;
      },
      [&shared](const std::uint8_t* Block, std::size_t Size, std::uint64_t Offset) {
        shared.Prepare(Block, Size, Offset);
      },
      [&made](const std::uint8_t* MadeDigest) { made = MadeDigest; }, &split);
  if (!complete)
    return false;
  if (parts.Split()) {
    Digest = THashDigest{};
    const TBlake3::TDigest digest = parts.Digest();
    std::copy(digest.begin(), digest.end(), Digest.begin());
    return true;
  }
  if (made == nullptr) {
    Digest = digestOf(hasher);
    return true;
  }
  Digest = THashDigest{};
  std::copy_n(made, TBlake3::DigestBytes, Digest.begin());
  return true;
}
