#include "checksum_list/ChecksumListModel.h"

#include "text/EscapedUtf8.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <new>

namespace {

constexpr QStringView NotExistsText = u"Not exists";
constexpr QStringView ErrorText = u"ERROR";
constexpr QStringView CalculatingText = u"Calculating...";
constexpr char HexDigits[] = "0123456789ABCDEF";

int upperHexValue(QChar c)
{
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9')
    return u - u'0';
  if (u >= u'A' && u <= u'F')
    return u - u'A' + 10;
  return -1;
}

} // namespace

void UseOneMemoryArena()
{
  ::mallopt(M_ARENA_MAX, 1);
}

TChecksumText::TChecksumText(QStringView text)
{
  if (text.isEmpty())
    return;
  if (text.size() == 2 * DigestBytes) {
    bool digest = true;
    for (int i = 0; i < DigestBytes && digest; ++i) {
      const int high = upperHexValue(text[2 * i]);
      const int low = upperHexValue(text[2 * i + 1]);
      digest = high >= 0 && low >= 0;
      FBytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    if (digest) {
      FKind = TKind::Digest;
      return;
    }
  }
  if (text == NotExistsText) {
    FKind = TKind::NotExists;
  } else if (text == ErrorText) {
    FKind = TKind::Error;
  } else if (text == CalculatingText) {
    FKind = TKind::Calculating;
  } else {
    QString* const copy = new QString(text.toString());
    std::memcpy(FBytes, &copy, sizeof copy);
    FKind = TKind::Other;
    return;
  }
  std::memset(FBytes, 0, sizeof FBytes);
}

TChecksumText::TChecksumText(const TChecksumText& other) : FKind(other.FKind)
{
  if (FKind == TKind::Other) {
    QString* const copy = new QString(*other.other());
    std::memcpy(FBytes, &copy, sizeof copy);
  } else {
    std::memcpy(FBytes, other.FBytes, sizeof FBytes);
  }
}

TChecksumText::TChecksumText(TChecksumText&& other) noexcept : FKind(std::exchange(other.FKind, TKind::Empty))
{
  std::memcpy(FBytes, other.FBytes, sizeof FBytes);
}

TChecksumText& TChecksumText::operator=(TChecksumText other) noexcept
{
  std::swap(FKind, other.FKind);
  std::swap(FBytes, other.FBytes);
  return *this;
}

TChecksumText::~TChecksumText()
{
  if (FKind == TKind::Other)
    delete other();
}

QString* TChecksumText::other() const
{
  QString* text = nullptr;
  std::memcpy(&text, FBytes, sizeof text);
  return text;
}

QString TChecksumText::Text() const
{
  switch (FKind) {
  case TKind::Empty:
    break;
  case TKind::Digest: {
    QString text(2 * DigestBytes, Qt::Uninitialized);
    QChar* out = text.data();
    for (const unsigned char byte : FBytes) {
      *out++ = QLatin1Char(HexDigits[byte >> 4]);
      *out++ = QLatin1Char(HexDigits[byte & 0xF]);
    }
    return text;
  }
  case TKind::NotExists:
    return NotExistsText.toString();
  case TKind::Error:
    return ErrorText.toString();
  case TKind::Calculating:
    return CalculatingText.toString();
  case TKind::Other:
    return *other();
  }
  return QString();
}

bool TChecksumText::operator==(const TChecksumText& other) const
{
  if (FKind != other.FKind)
    return false;
  if (FKind == TKind::Other)
    return *this->other() == *other.other();
  return FKind != TKind::Digest || std::memcmp(FBytes, other.FBytes, sizeof FBytes) == 0;
}

QString TChecksumEntry::Caption() const
{
  return DecodeEscapedUtf8(CaptionBytes());
}

TChecksumEntry* TChecksumEntry::Create(QByteArrayView caption)
{
  void* const memory = ::operator new(sizeof(TChecksumEntry) + static_cast<std::size_t>(caption.size()));
  auto* const entry = new (memory) TChecksumEntry;
  entry->FCaptionSize = caption.size();
  if (!caption.isEmpty())
    std::memcpy(reinterpret_cast<char*>(entry + 1), caption.data(), static_cast<std::size_t>(caption.size()));
  return entry;
}

void TChecksumEntry::Destroy(TChecksumEntry* entry)
{
  entry->~TChecksumEntry();
  ::operator delete(entry);
}

TEntryOutcome EntryOutcome(const TChecksumEntry& entry)
{
  static const TChecksumText NotExists(NotExistsText);
  static const TChecksumText Error(ErrorText);
  const TChecksumText& current = entry.Checksum(CurrentSubItem);
  if (current == NotExists)
    return TEntryOutcome::NotFound;
  if (current == Error)
    return TEntryOutcome::Unreadable;
  if (entry.Checksum(ReferenceSubItem).IsEmpty())
    return TEntryOutcome::New;
  return entry.StateIndex == 1 ? TEntryOutcome::Changed : TEntryOutcome::Unchanged;
}

bool IsMarkedEntry(const TChecksumEntry& entry)
{
  const TEntryOutcome outcome = EntryOutcome(entry);
  return outcome != TEntryOutcome::Unchanged && outcome != TEntryOutcome::New;
}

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
  for (const TSlot slot : old) {
    if (slot != 0)
      place(slot, hashOf(entryIn(slot)->CaptionBytes()));
  }
}

TChecksumListModel::~TChecksumListModel() = default;

int TChecksumListModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : Count();
}

int TChecksumListModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : 2;
}

QVariant TChecksumListModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= Count() || role != Qt::DisplayRole)
    return QVariant();
  const TChecksumEntry& entry = *Entry(index.row());
  return ShownText(index.column() == 0 ? entry.Caption() : entry.SubItem(CurrentSubItem));
}

QString TChecksumListModel::ShownText(const QString& text)
{
  // Every paint shapes what it is given: a path of megabytes would freeze the window.
  constexpr qsizetype Shown = 400;
  // A byte of a file name that is not UTF-8 is held as a lone surrogate; it is drawn as U+FFFD.
  if (text.size() <= 2 * Shown + 1)
    return ShownEscapedText(text);
  return ShownEscapedText(text.first(Shown) + QChar(0x2026) + text.last(Shown));
}

QVariant TChecksumListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal)
    return QVariant();
  if (role == Qt::DisplayRole)
    return section == 0 ? QStringLiteral("File") : QStringLiteral("SHA1 Checksum");
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return QVariant();
}

Qt::ItemFlags TChecksumListModel::flags(const QModelIndex& index) const
{
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int TChecksumListModel::RowOf(const TChecksumEntry* entry) const
{
  if (entry == nullptr || entry->Row < 0 || entry->Row >= Count() || Entry(entry->Row).get() != entry)
    return -1;
  return entry->Row;
}

TChecksumEntry* TChecksumListModel::Find(const QString& caption) const
{
  return FIndex.Find(EncodeEscapedUtf8(caption));
}

int TChecksumListModel::Append(const QString& caption, const QString& checksum)
{
  return AppendCaptionBytes(EncodeEscapedUtf8(caption), checksum);
}

int TChecksumListModel::AppendCaptionBytes(QByteArrayView captionBytes, const QString& checksum)
{
  const int row = Count();
  TEntryRef entry(TChecksumEntry::Create(captionBytes));
  entry->FSubItems[CurrentSubItem] = TChecksumText(checksum);
  entry->FSubItems[ReferenceSubItem] = entry->FSubItems[CurrentSubItem];
  entry->Row = row;
  beginInsertRows(QModelIndex(), row, row);
  FIndex.Insert(entry.get());
  FEntries.push_back(std::move(entry));
  endInsertRows();
  return row;
}

void TChecksumListModel::SetChecksum(int row, int subItem, TChecksumText checksum)
{
  TChecksumEntry& entry = *Entry(row);
  if (entry.FSubItems[subItem] == checksum)
    return;
  entry.FSubItems[subItem] = std::move(checksum);
  if (subItem == CurrentSubItem) {
    const QModelIndex cell = index(row, 1);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
  }
}

void TChecksumListModel::SetStateIndex(int row, int stateIndex)
{
  TChecksumEntry& entry = *Entry(row);
  if (entry.StateIndex == stateIndex)
    return;
  entry.StateIndex = stateIndex;
  emit dataChanged(index(row, 0), index(row, 1), {Qt::ForegroundRole});
}

void TChecksumListModel::RemoveRows(int first, int last)
{
  FRemoving = true;
  beginRemoveRows(QModelIndex(), first, last);
  const bool all = first == 0 && last == Count() - 1;
  if (all)
    FIndex.Clear();
  for (int row = first; row <= last; ++row) {
    TChecksumEntry* entry = Entry(row).get();
    entry->Row = -1;
    if (!all)
      FIndex.Remove(entry);
  }
  FEntries.erase(FEntries.begin() + first, FEntries.begin() + last + 1);
  for (int row = first; row < Count(); ++row)
    FEntries[static_cast<std::size_t>(row)]->Row = row;
  endRemoveRows();
  FRemoving = false;
  giveBackMemory(static_cast<std::size_t>(last - first + 1));
}

void TChecksumListModel::RemoveAll()
{
  if (FEntries.empty())
    return;
  RemoveRows(0, Count() - 1);
}

void TChecksumListModel::RemoveRowSet(const std::vector<int>& rows)
{
  std::size_t runs = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    runs += i == 0 || rows[i] != rows[i - 1] + 1;
  // A few runs are removed one by one, each told to the views as it is; many would each cost a
  // pass over the list and over the views' own rows.
  constexpr std::size_t MostRunsOneByOne = 8;
  if (runs <= MostRunsOneByOne) {
    // Each run gives back its own memory once it is large.
    for (auto it = rows.rbegin(); it != rows.rend();) {
      const int last = *it;
      int first = last;
      for (++it; it != rows.rend() && *it == first - 1; ++it)
        first = *it;
      RemoveRows(first, last);
    }
  } else {
    FRemoving = true;
    beginResetModel();
    for (const int row : rows) {
      TChecksumEntry* entry = Entry(row).get();
      entry->Row = -1;
      FIndex.Remove(entry);
    }
    std::erase_if(FEntries, [](const TEntryRef& entry) { return entry->Row < 0; });
    for (int row = 0; row < Count(); ++row)
      FEntries[static_cast<std::size_t>(row)]->Row = row;
    endResetModel();
    FRemoving = false;
    giveBackMemory(rows.size());
  }
}

void TChecksumListModel::giveBackMemory(std::size_t removed)
{
  // After a large removal the entries' memory goes back to the system, not only to the heap.
  constexpr std::size_t Large = 4096;
  if (removed < Large)
    return;
  if (FEntries.capacity() > 2 * FEntries.size()) {
    FEntries.shrink_to_fit();
    FIndex.Squeeze();
  }
  ::malloc_trim(0);
}
