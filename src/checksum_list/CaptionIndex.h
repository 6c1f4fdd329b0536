// Entries by the bytes of their caption, for the exact-path search of the list.
#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <vector>

class TChecksumEntry;

// Entries by caption bytes: open addressing over the entries themselves, one word a slot, so the
// index of a million entries takes 16 MiB, not a node each. A slot keeps bits of its caption's hash
// in the bits that an address leaves unused: a probe reads an entry only when they match.
class TCaptionIndex {
public:
  TChecksumEntry* Find(QByteArrayView caption) const;
  // The caption must not be in the index yet.
  void Insert(TChecksumEntry* entry);
  void Remove(const TChecksumEntry* entry);
  void Clear();
  // Gives back the room of a much larger list.
  void Squeeze();

private:
  using TSlot = std::uintptr_t;
  static std::size_t hashOf(QByteArrayView caption);
  static TSlot slotFor(TChecksumEntry* entry, std::size_t hash);
  static TChecksumEntry* entryIn(TSlot slot);
  // False when the slot's hash bits tell that its entry has another caption.
  static bool mayHold(TSlot slot, std::size_t hash);
  std::size_t next(std::size_t slot) const { return (slot + 1) & (FSlots.size() - 1); }
  std::size_t homeOf(std::size_t hash) const { return hash & (FSlots.size() - 1); }
  void place(TSlot slot, std::size_t hash);
  void rehash(std::size_t slotCount);

  std::vector<TSlot> FSlots;
  std::size_t FCount = 0;
};
