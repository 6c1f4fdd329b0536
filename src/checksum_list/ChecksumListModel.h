// The checksum list: entries in display order, with an index from caption to entry.
#pragma once

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int CurrentSubItem = 0;
inline constexpr int ReferenceSubItem = 1;

// A checksum cell as the list holds it. A digest of 40 upper-case hexadecimal digits is kept as its
// 20 bytes and the texts the program writes itself as a kind, so a verified list of a million
// entries holds no text for them at all; any other text (an imported list may hold anything behind
// its last comma) is kept as it is. Text() gives back exactly the text it was made from.
class TChecksumText {
public:
  TChecksumText() noexcept = default;
  explicit TChecksumText(QStringView text);
  TChecksumText(const TChecksumText& other);
  TChecksumText(TChecksumText&& other) noexcept;
  TChecksumText& operator=(TChecksumText other) noexcept;
  ~TChecksumText();

  QString Text() const;
  bool IsEmpty() const { return FKind == TKind::Empty; }
  bool IsDigest() const { return FKind == TKind::Digest; }
  bool operator==(const TChecksumText& other) const;

private:
  enum class TKind : std::uint8_t { Empty, Digest, NotExists, Error, Calculating, Other };
  static constexpr int DigestBytes = 20;

  // Other text lives on the heap; its pointer is kept in the digest's bytes.
  QString* other() const;

  unsigned char FBytes[DigestBytes] = {};
  TKind FKind = TKind::Empty;
};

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

  int StateIndex = -1; // 1 marks a checksum that changed in the latest Generate run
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
  qsizetype FCaptionSize = 0;
};

// What the latest Generate run found for an entry, as its texts and mark tell.
enum class TEntryOutcome { Unchanged, Changed, NotFound, Unreadable, New };
TEntryOutcome EntryOutcome(const TChecksumEntry& entry);
// The entries a user looks for after a run: red, "Not exists" or "ERROR".
bool IsMarkedEntry(const TChecksumEntry& entry);

// Called once at the start of the program, before any thread: every thread allocates from one
// memory arena, so that the texts the Generate run's workers make for the entries go back to the
// system with the entries (the workers' own arenas kept them: 124 MiB after Clear All of a million).
void UseOneMemoryArena();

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
  int Append(const QString& caption, const QString& checksum);
  int AppendCaptionBytes(QByteArrayView captionBytes, const QString& checksum);
  void SetSubItem(int row, int subItem, const QString& text) { SetChecksum(row, subItem, TChecksumText(text)); }
  void SetChecksum(int row, int subItem, TChecksumText checksum);
  void SetStateIndex(int row, int stateIndex);
  // Removes the rows first..last, both included.
  void RemoveRows(int first, int last);
  void RemoveAll();
  // Removes the rows, given in ascending order, in one pass over the list whatever their pattern.
  // Many scattered rows are removed as one reset of the model (views keep no selection of them).
  void RemoveRowSet(const std::vector<int>& rows);
  // True while rows are being removed.
  bool Removing() const { return FRemoving; }

private:
  void giveBackMemory(std::size_t removed);

  std::vector<TEntryRef> FEntries;
  TCaptionIndex FIndex;
  bool FRemoving = false;
};
