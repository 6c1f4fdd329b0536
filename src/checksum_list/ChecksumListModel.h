// The checksum list: entries in display order, with an index from caption to entry.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

inline constexpr int CurrentSubItem = 0;
inline constexpr int ReferenceSubItem = 1;

struct TChecksumEntry {
  QString Caption;
  QString SubItems[2]; // CurrentSubItem, ReferenceSubItem
  int StateIndex = -1; // 1 marks a checksum that changed in the latest Generate run
  int Row = 0;         // position in the list; kept current by the model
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

// Entries are shared so that a long command can tell that an entry it holds was removed under it.
using TEntryRef = std::shared_ptr<TChecksumEntry>;
using TEntryWeakRef = std::weak_ptr<TChecksumEntry>;

class TChecksumListModel : public QAbstractTableModel {
  Q_OBJECT

public:
  using QAbstractTableModel::QAbstractTableModel;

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
  // The first entry whose caption equals the text exactly, or null.
  TChecksumEntry* Find(const QString& caption) const { return FIndex.value(caption, nullptr); }
  // Row of an entry still in the list, or -1 for one that was removed.
  int RowOf(const TChecksumEntry* entry) const;

  // Appends an entry whose current and reference checksums are both Checksum; returns its row.
  int Append(const QString& caption, const QString& checksum);
  void SetSubItem(int row, int subItem, const QString& text);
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
  QHash<QString, TChecksumEntry*> FIndex;
  bool FRemoving = false;
};
