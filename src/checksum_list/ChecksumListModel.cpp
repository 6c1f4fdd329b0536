#include "checksum_list/ChecksumListModel.h"

#include "text/EscapedUtf8.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <malloc.h>
#include <new>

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

TChecksumListModel::~TChecksumListModel() = default;

int TChecksumListModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : Count();
}

int TChecksumListModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : 2;
}

namespace {

// A caption as the list draws it, decoded only as far as that goes: a path of 50 MB decoded at every
// paint froze the window.
QString shownCaption(QByteArrayView bytes)
{
  // A UTF-16 unit takes at most three bytes, so these bytes hold more units than are drawn of each
  // end; the few beyond them let a cut character at the window's edge fall outside what is drawn.
  constexpr qsizetype EndBytes = 3 * ShownTextEnds + 4;
  if (bytes.size() <= 2 * EndBytes)
    return TChecksumListModel::ShownText(DecodeEscapedUtf8(bytes));
  const QString first = DecodeEscapedUtf8(bytes.first(EndBytes));
  const QString last = DecodeEscapedUtf8(bytes.last(EndBytes));
  return ShownEscapedText(first.first(ShownTextEnds) + QChar(0x2026) + last.last(ShownTextEnds));
}

} // namespace

QVariant TChecksumListModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= Count() || role != Qt::DisplayRole)
    return QVariant();
  const TChecksumEntry& entry = *Entry(index.row());
  return index.column() == 0 ? shownCaption(entry.CaptionBytes()) : ShownText(entry.SubItem(CurrentSubItem));
}

QString TChecksumListModel::ShownText(const QString& text)
{
  // Every paint shapes what it is given: a path of megabytes would freeze the window.
  // A byte of a file name that is not UTF-8 is held as a lone surrogate; it is drawn as U+FFFD.
  if (text.size() <= 2 * ShownTextEnds + 1)
    return ShownEscapedText(text);
  return ShownEscapedText(text.first(ShownTextEnds) + QChar(0x2026) + text.last(ShownTextEnds));
}

QVariant TChecksumListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal)
    return QVariant();
  if (role == Qt::DisplayRole)
  {
    if (section == 0)
      return QStringLiteral("File");
    // Named for the list's algorithm; a list of several says only what the column holds.
    const std::optional<THashAlgorithm> common = CommonAlgorithm(FEmptyListAlgorithm);
    return common ? QString::fromLatin1(AlgorithmInfo(*common).Tag) + QStringLiteral(" Checksum")
                  : QStringLiteral("Checksum");
  }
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

int TChecksumListModel::Append(const QString& caption, const QString& checksum, THashAlgorithm algorithm)
{
  return AppendCaptionBytes(EncodeEscapedUtf8(caption), checksum, algorithm);
}

int TChecksumListModel::AppendCaptionBytes(QByteArrayView captionBytes, const QString& checksum,
                                           THashAlgorithm algorithm)
{
  const std::optional<THashAlgorithm> header = CommonAlgorithm(FEmptyListAlgorithm);
  const int row = Count();
  TEntryRef entry(TChecksumEntry::Create(captionBytes));
  entry->FSubItems[CurrentSubItem] = TChecksumText(checksum);
  entry->FSubItems[ReferenceSubItem] = entry->FSubItems[CurrentSubItem];
  entry->FAlgorithm = algorithm;
  entry->Row = row;
  beginInsertRows(QModelIndex(), row, row);
  FIndex.Insert(entry.get());
  FEntries.push_back(std::move(entry));
  endInsertRows();
  countAlgorithm(algorithm, 1);
  headerMayHaveChanged(header);
  return row;
}

int TChecksumListModel::AppendNewCaptionBytes(const std::vector<QByteArrayView>& captions, THashAlgorithm algorithm)
{
  const int first = Count();
  int last = -1;
  std::vector<TEntryRef> added;
  try {
    for (const QByteArrayView caption : captions) {
      if (const TChecksumEntry* found = FIndex.Find(caption)) {
        last = found->Row;
        continue;
      }
      TEntryRef entry(TChecksumEntry::Create(caption));
      entry->FAlgorithm = algorithm;
      entry->Row = last = first + static_cast<int>(added.size());
      added.push_back(entry);
      FIndex.Insert(entry.get());
    }
    // Room for the entries first: once the views hear of them, nothing may fail.
    if (FEntries.capacity() < FEntries.size() + added.size())
      FEntries.reserve(std::max(FEntries.size() + added.size(), 2 * FEntries.capacity()));
  } catch (...) {
    for (const TEntryRef& entry : added)
      FIndex.Remove(entry.get());
    throw;
  }
  if (added.empty())
    return last;
  const std::optional<THashAlgorithm> header = CommonAlgorithm(FEmptyListAlgorithm);
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
  std::move(added.begin(), added.end(), std::back_inserter(FEntries));
  endInsertRows();
  countAlgorithm(algorithm, static_cast<int>(added.size()));
  headerMayHaveChanged(header);
  return last;
}

void TChecksumListModel::SetChecksum(int row, int subItem, TChecksumText checksum)
{
  TChecksumEntry& entry = *Entry(row);
  if (entry.FSubItems[subItem].IsSameText(checksum))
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

void TChecksumListModel::MoveChecksumsToReferences()
{
  bool changed = false;
  for (const TEntryRef& entry : FEntries) {
    TChecksumText& current = entry->FSubItems[CurrentSubItem];
    changed = changed || !current.IsEmpty() || entry->StateIndex != UnmarkedStateIndex;
    entry->FSubItems[ReferenceSubItem] = std::exchange(current, TChecksumText());
    entry->StateIndex = UnmarkedStateIndex;
  }
  // A million entries told of one by one kept the window from answering for half a second.
  if (changed)
    emit dataChanged(index(0, 0), index(Count() - 1, 1), {Qt::DisplayRole, Qt::ForegroundRole});
}

void TChecksumListModel::RemoveRows(int first, int last)
{
  const std::optional<THashAlgorithm> header = CommonAlgorithm(FEmptyListAlgorithm);
  FRemoving = true;
  beginRemoveRows(QModelIndex(), first, last);
  const bool all = first == 0 && last == Count() - 1;
  if (all)
    FIndex.Clear();
  for (int row = first; row <= last; ++row) {
    TChecksumEntry* entry = Entry(row).get();
    entry->Row = -1;
    countAlgorithm(entry->FAlgorithm, -1);
    if (!all)
      FIndex.Remove(entry);
  }
  FEntries.erase(FEntries.begin() + first, FEntries.begin() + last + 1);
  FRemovedEntries += static_cast<std::uint64_t>(last - first + 1);
  for (int row = first; row < Count(); ++row)
    FEntries[static_cast<std::size_t>(row)]->Row = row;
  endRemoveRows();
  FRemoving = false;
  headerMayHaveChanged(header);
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
      countAlgorithm(entry->FAlgorithm, -1);
      FIndex.Remove(entry);
    }
    std::erase_if(FEntries, [](const TEntryRef& entry) { return entry->Row < 0; });
    FRemovedEntries += rows.size();
    for (int row = 0; row < Count(); ++row)
      FEntries[static_cast<std::size_t>(row)]->Row = row;
    endResetModel();
    FRemoving = false;
    giveBackMemory(rows.size());
  }
}

void TChecksumListModel::SetOtherwise(int row, std::optional<THashAlgorithm> algorithm)
{
  Entry(row)->FOtherwise = algorithm;
}

void TChecksumListModel::SettleAlgorithm(int row, THashAlgorithm algorithm)
{
  TChecksumEntry& entry = *Entry(row);
  entry.FOtherwise.reset();
  if (entry.FAlgorithm == algorithm)
    return;
  const std::optional<THashAlgorithm> header = CommonAlgorithm(FEmptyListAlgorithm);
  countAlgorithm(entry.FAlgorithm, -1);
  entry.FAlgorithm = algorithm;
  countAlgorithm(algorithm, 1);
  headerMayHaveChanged(header);
}

void TChecksumListModel::SetAlgorithm(int row, THashAlgorithm algorithm)
{
  const bool other = Entry(row)->FAlgorithm != algorithm;
  SettleAlgorithm(row, algorithm);
  if (!other)
    return;
  // A checksum of another algorithm can be compared with nothing the entry will give.
  SetChecksum(row, ReferenceSubItem, TChecksumText());
  SetChecksum(row, CurrentSubItem, TChecksumText());
  SetStateIndex(row, UnmarkedStateIndex);
}

std::optional<THashAlgorithm> TChecksumListModel::CommonAlgorithm(THashAlgorithm fallback) const
{
  if (FEntries.empty())
    return fallback;
  for (std::size_t i = 0; i < FAlgorithmCounts.size(); ++i) {
    if (FAlgorithmCounts[i] == Count())
      return static_cast<THashAlgorithm>(i);
  }
  return std::nullopt;
}

void TChecksumListModel::SetEmptyListAlgorithm(THashAlgorithm algorithm)
{
  const std::optional<THashAlgorithm> header = CommonAlgorithm(FEmptyListAlgorithm);
  FEmptyListAlgorithm = algorithm;
  headerMayHaveChanged(header);
}

void TChecksumListModel::countAlgorithm(THashAlgorithm algorithm, int change)
{
  int& count = FAlgorithmCounts[static_cast<std::size_t>(algorithm)];
  const bool had = count > 0;
  count += change;
  const int digits = 2 * AlgorithmInfo(algorithm).DigestBytes;
  if (!had && count > 0) {
    FLongestDigits = std::max(FLongestDigits, digits);
  } else if (had && count == 0 && digits == FLongestDigits) {
    FLongestDigits = 0;
    for (std::size_t value = 0; value < FAlgorithmCounts.size(); ++value) {
      if (FAlgorithmCounts[value] > 0)
        FLongestDigits = std::max(FLongestDigits, 2 * AlgorithmInfo(static_cast<THashAlgorithm>(value)).DigestBytes);
    }
  }
}

int TChecksumListModel::LongestDigestDigits() const
{
  return FEntries.empty() ? 2 * AlgorithmInfo(FEmptyListAlgorithm).DigestBytes : FLongestDigits;
}

void TChecksumListModel::headerMayHaveChanged(std::optional<THashAlgorithm> before)
{
  // The column's caption names the common algorithm, and its width follows the longest digest.
  if (CommonAlgorithm(FEmptyListAlgorithm) != before || LongestDigestDigits() != FToldDigits) {
    FToldDigits = LongestDigestDigits();
    emit headerDataChanged(Qt::Horizontal, 1, 1);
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
