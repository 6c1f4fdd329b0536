#include "HashAlgBlake3_U.h"

#include "Blake3.h"
#include "FileBlocks.h"

#include <algorithm>
#include <array>
#include <atomic>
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
  // A small file read ahead with others comes hashed already.
  const std::uint8_t* made = nullptr;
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
      [&made](const std::uint8_t* MadeDigest) { made = MadeDigest; });
  if (!complete)
    return false;
  if (made == nullptr) {
    Digest = digestOf(hasher);
    return true;
  }
  Digest = THashDigest{};
  std::copy_n(made, TBlake3::DigestBytes, Digest.begin());
  return true;
}
