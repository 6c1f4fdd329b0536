#include "checksum_list/CaptionIndex.h"

#include "checksum_list/ChecksumListModel.h"

#include <QHashFunctions>

#include <algorithm>
#include <utility>

namespace {

// Addresses of user memory leave the top bits of a 64-bit word unused: the top bit marks a slot
// that carries 15 bits of its caption's hash above the address's 48.
constexpr bool TaggedSlots = sizeof(std::uintptr_t) == 8;
constexpr int AddressBits = 48;
constexpr std::uint64_t AddressMask = (std::uint64_t(1) << AddressBits) - 1;
constexpr std::uint64_t TaggedBit = std::uint64_t(1) << 63;

std::uint64_t tagOf(std::size_t hash)
{
  return (static_cast<std::uint64_t>(hash) >> 49) & 0x7FFF;
}

} // namespace

std::size_t TCaptionIndex::hashOf(QByteArrayView caption)
{
  return qHash(caption);
}

TCaptionIndex::TSlot TCaptionIndex::slotFor(TChecksumEntry* entry, std::size_t hash)
{
  const auto address = reinterpret_cast<TSlot>(entry);
  if constexpr (TaggedSlots) {
    if ((static_cast<std::uint64_t>(address) & ~AddressMask) == 0)
      return static_cast<TSlot>(address | TaggedBit | tagOf(hash) << AddressBits);
  }
  return address;
}

TChecksumEntry* TCaptionIndex::entryIn(TSlot slot)
{
  if constexpr (TaggedSlots) {
    if ((static_cast<std::uint64_t>(slot) & TaggedBit) != 0)
      return reinterpret_cast<TChecksumEntry*>(static_cast<TSlot>(slot & AddressMask));
  }
  return reinterpret_cast<TChecksumEntry*>(slot);
}

bool TCaptionIndex::mayHold(TSlot slot, std::size_t hash)
{
  if constexpr (TaggedSlots) {
    if ((static_cast<std::uint64_t>(slot) & TaggedBit) != 0)
      return (static_cast<std::uint64_t>(slot) >> AddressBits & 0x7FFF) == tagOf(hash);
  }
  return true;
}

TChecksumEntry* TCaptionIndex::Find(QByteArrayView caption) const
{
  if (FCount == 0)
    return nullptr;
  const std::size_t hash = hashOf(caption);
  for (std::size_t slot = homeOf(hash); FSlots[slot] != 0; slot = next(slot)) {
    if (mayHold(FSlots[slot], hash) && entryIn(FSlots[slot])->CaptionBytes() == caption)
      return entryIn(FSlots[slot]);
  }
  return nullptr;
}

void TCaptionIndex::Insert(TChecksumEntry* entry)
{
  // At most two thirds full: probes stay short.
  if (3 * (FCount + 1) > 2 * FSlots.size())
    rehash(std::max<std::size_t>(64, 2 * FSlots.size()));
  const std::size_t hash = hashOf(entry->CaptionBytes());
  place(slotFor(entry, hash), hash);
  ++FCount;
}

void TCaptionIndex::place(TSlot slot, std::size_t hash)
{
  std::size_t at = homeOf(hash);
  while (FSlots[at] != 0)
    at = next(at);
  FSlots[at] = slot;
}

void TCaptionIndex::Remove(const TChecksumEntry* entry)
{
  if (FCount == 0)
    return;
  std::size_t slot = homeOf(hashOf(entry->CaptionBytes()));
  while (entryIn(FSlots[slot]) != entry) {
    if (FSlots[slot] == 0)
      return;
    slot = next(slot);
  }
  // The entries that follow in the run move back into the hole when that shortens their probe.
  const std::size_t mask = FSlots.size() - 1;
  std::size_t hole = slot;
  for (std::size_t at = next(hole); FSlots[at] != 0; at = next(at)) {
    const std::size_t home = homeOf(hashOf(entryIn(FSlots[at])->CaptionBytes()));
    if (((at - home) & mask) >= ((at - hole) & mask)) {
      FSlots[hole] = FSlots[at];
      hole = at;
    }
  }
  FSlots[hole] = 0;
  --FCount;
}

void TCaptionIndex::Clear()
{
  FSlots = std::vector<TSlot>();
  FCount = 0;
}

void TCaptionIndex::Squeeze()
{
  std::size_t slotCount = 64;
  while (3 * FCount > 2 * slotCount)
    slotCount *= 2;
  if (FCount == 0)
    Clear();
  else if (slotCount < FSlots.size())
    rehash(slotCount);
}

void TCaptionIndex::rehash(std::size_t slotCount)
{
  const std::vector<TSlot> old = std::exchange(FSlots, std::vector<TSlot>(slotCount, 0));
  // The entries lie all over memory, in no order of their slots: each caption is asked for a few
  // slots before it is read, or a million entries wait for memory a million times over.
  constexpr std::size_t Ahead = 8;
  const auto prefetch = [](TSlot slot) {
    if (slot == 0)
      return;
    const auto* caption = reinterpret_cast<const char*>(entryIn(slot) + 1);
    __builtin_prefetch(caption - sizeof(qsizetype));
    __builtin_prefetch(caption + 56);
  };
  for (std::size_t i = 0; i < std::min(Ahead, old.size()); ++i)
    prefetch(old[i]);
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (i + Ahead < old.size())
      prefetch(old[i + Ahead]);
    if (old[i] != 0)
      place(old[i], hashOf(entryIn(old[i])->CaptionBytes()));
  }
}
