// The checksum list: entries in display order, with an index from caption to entry.
#pragma once

#include "checksum_list/CaptionIndex.h"
#include "checksum_list/ChecksumText.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// How many characters of a very long text's start and of its end the list and the panel lay out.
inline constexpr qsizetype ShownTextEnds = 400;

inline constexpr int CurrentSubItem = 0;
inline constexpr int ReferenceSubItem = 1;

// An entry's state image: none yet, unmarked by a run, or marked by a run as changed (drawn red).
inline constexpr int NoStateIndex = -1;
inline constexpr int UnmarkedStateIndex = 0;
inline constexpr int ChangedStateIndex = 1;

// One entry of the list. Its caption is kept as the name's bytes (text/EscapedUtf8.h), in the
// entry's own allocation: a million entries cost one allocation each, not three.
class TChecksumEntry {
public:
  TChecksumEntry(const TChecksumEntry&) = delete;
  TChecksumEntry& operator=(const TChecksumEntry&) = delete;

  QString Caption() const;
  QByteArrayView CaptionBytes() const { return {reinterpret_cast<const char*>(this + 1), FCaptionSize}; }
  QString SubItem(int subItem) const { return FSubItems[subItem].Text(); }
  const TChecksumText& Checksum(int subItem) const { return FSubItems[subItem]; }

  // The algorithm of both its checksums.
  THashAlgorithm Algorithm() const { return FAlgorithm; }
  // The algorithm its reference may be of instead, for a checksum whose digits do not tell (128
  // digits from a list that does not say: SHA-512 or BLAKE2b); Generate tries it when the first
  // does not match.
  std::optional<THashAlgorithm> Otherwise() const { return FOtherwise; }
  // Its list named it relative to the list's folder, which its caption begins with: a list written
  // in that folder names it so again.
  bool NamedRelative() const { return FNamedRelative; }

  int StateIndex = NoStateIndex;
  bool IsMarkedChanged() const { return StateIndex == ChangedStateIndex; }
  int Row = 0;         // position in the list; kept current by the model, -1 once removed

private:
  friend class TChecksumListModel;
  friend class TEntryRef;

  TChecksumEntry() = default;
  ~TChecksumEntry() = default;
  static TChecksumEntry* Create(QByteArrayView caption);
  static void Destroy(TChecksumEntry* entry);

  TChecksumText FSubItems[2]; // CurrentSubItem, ReferenceSubItem
  std::uint32_t FReferences = 0;
  THashAlgorithm FAlgorithm = THashAlgorithm::SHA1;
  std::optional<THashAlgorithm> FOtherwise;
  bool FNamedRelative = false;
  qsizetype FCaptionSize = 0;
};

// A counted reference to an entry. An entry lives while the list or a long command holds it, so a
// command can tell that an entry it holds was removed under it (its row is then -1). References are
// made and dropped on the window's thread only; a worker may read an entry that one keeps alive.
class TEntryRef {
public:
  TEntryRef() noexcept = default;
  TEntryRef(const TEntryRef& other) noexcept : FEntry(other.FEntry) { hold(); }
  TEntryRef(TEntryRef&& other) noexcept : FEntry(std::exchange(other.FEntry, nullptr)) {}
  TEntryRef& operator=(TEntryRef other) noexcept
  {
    std::swap(FEntry, other.FEntry);
    return *this;
  }
  ~TEntryRef() { release(); }

  TChecksumEntry* get() const { return FEntry; }
  TChecksumEntry* operator->() const { return FEntry; }
  TChecksumEntry& operator*() const { return *FEntry; }
  explicit operator bool() const { return FEntry != nullptr; }

private:
  friend class TChecksumListModel;
  explicit TEntryRef(TChecksumEntry* entry) noexcept : FEntry(entry) { hold(); }
  void hold()
  {
    if (FEntry != nullptr)
      ++FEntry->FReferences;
  }
  void release()
  {
    if (FEntry != nullptr && --FEntry->FReferences == 0)
      TChecksumEntry::Destroy(FEntry);
  }

  TChecksumEntry* FEntry = nullptr;
};

class TChecksumListModel : public QAbstractTableModel {
  Q_OBJECT

public:
  using QAbstractTableModel::QAbstractTableModel;
  ~TChecksumListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // What the list draws of a caption or checksum: the start and end of a very long text around an
  // ellipsis, and U+FFFD for a lone surrogate.
  static QString ShownText(const QString& text);

  int Count() const { return static_cast<int>(FEntries.size()); }
  const TEntryRef& Entry(int row) const { return FEntries[static_cast<std::size_t>(row)]; }
  // The entry whose caption names the same bytes, or null.
  TChecksumEntry* Find(const QString& caption) const;
  TChecksumEntry* FindCaptionBytes(QByteArrayView captionBytes) const { return FIndex.Find(captionBytes); }
  // Row of an entry still in the list, or -1 for one that was removed.
  int RowOf(const TChecksumEntry* entry) const;

  // Appends an entry whose current and reference checksums are both Checksum; returns its row.
  int Append(const QString& caption, const QString& checksum, THashAlgorithm algorithm = THashAlgorithm::SHA1);
  int AppendCaptionBytes(QByteArrayView captionBytes, const QString& checksum,
                         THashAlgorithm algorithm = THashAlgorithm::SHA1);
  // Appends an entry without checksums for each caption the list does not hold yet, in order, told
  // to the views as one insertion; the row of the last caption's entry, added or already there, or
  // -1 for no caption.
  int AppendNewCaptionBytes(const std::vector<QByteArrayView>& captions, THashAlgorithm algorithm);
  // Gives the entry another algorithm; its checksums, of the one before, are emptied and its mark cleared.
  void SetAlgorithm(int row, THashAlgorithm algorithm);
  // The algorithm the entry's reference may be of instead (TChecksumEntry::Otherwise).
  void SetOtherwise(int row, std::optional<THashAlgorithm> algorithm);
  // The entry was named relative to its list's folder (TChecksumEntry::NamedRelative).
  void SetNamedRelative(int row) { Entry(row)->FNamedRelative = true; }
  // The entry's reference was found to be of its Otherwise algorithm: that is its algorithm now,
  // and its checksums stay.
  void SettleAlgorithm(int row, THashAlgorithm algorithm);
  // The algorithm every entry has, or none when they differ; Fallback for an empty list.
  std::optional<THashAlgorithm> CommonAlgorithm(THashAlgorithm fallback) const;
  // The algorithm the checksum column names while the list is empty.
  void SetEmptyListAlgorithm(THashAlgorithm algorithm);
  // The hexadecimal digits of the longest digest the entries' algorithms give (that algorithm's while
  // the list is empty): what the checksum column must hold.
  int LongestDigestDigits() const;
  void SetSubItem(int row, int subItem, const QString& text) { SetChecksum(row, subItem, TChecksumText(text)); }
  void SetChecksum(int row, int subItem, TChecksumText checksum);
  void SetStateIndex(int row, int stateIndex);
  // Generate's first pass: every current checksum becomes its entry's reference, every cell is
  // emptied and every mark cleared, told to the views as one change.
  void MoveChecksumsToReferences();
  // Removes the rows first..last, both included.
  void RemoveRows(int first, int last);
  void RemoveAll();
  // Removes the rows, given in ascending order, in one pass over the list whatever their pattern.
  // Many scattered rows are removed as one reset of the model (views keep no selection of them).
  void RemoveRowSet(const std::vector<int>& rows);
  // True while rows are being removed.
  bool Removing() const { return FRemoving; }
  // How many entries were ever removed: one who holds entries learns cheaply whether any may be gone.
  std::uint64_t RemovedEntries() const { return FRemovedEntries; }

private:
  void giveBackMemory(std::size_t removed);

  void countAlgorithm(THashAlgorithm algorithm, int change);
  void headerMayHaveChanged(std::optional<THashAlgorithm> before);

  std::vector<TEntryRef> FEntries;
  TCaptionIndex FIndex;
  // Entries of each algorithm, for the checksum column's caption.
  std::array<int, AlgorithmValueCount> FAlgorithmCounts{};
  int FLongestDigits = 0;
  // The longest digest's digits as the last change of the header told them.
  int FToldDigits = 2 * AlgorithmInfo(THashAlgorithm::SHA1).DigestBytes;
  THashAlgorithm FEmptyListAlgorithm = THashAlgorithm::SHA1;
  bool FRemoving = false;
  std::uint64_t FRemovedEntries = 0;
};
