// The report view of the checksum list: a table with a header, grid lines and whole-row selection.
#pragma once

#include "checksum_list/ChecksumListModel.h"

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class TChecksumListView : public QTableView {
  Q_OBJECT

public:
  // Called before a cell of column 1 or higher is drawn; may set the text colour of that cell.
  using TCustomDrawSubItem = std::function<void(const TChecksumEntry& item, int subItem,
                                                const QStyleOptionViewItem& state, QColor& fontColor)>;

  explicit TChecksumListView(TChecksumListModel* model, QWidget* parent = nullptr);

  void SetCustomDrawSubItem(TCustomDrawSubItem handler);
  // Widens the checksum column to the longest digest the entries hold, taking the room from the file
  // column; only when that length changed, unless Always.
  void FitChecksumColumn(bool always = false);

  // Adds the path as a new entry with the checksum, or finds the entry that has it exactly, and
  // makes that entry the only selected one, shown at the next ApplyPendingScroll(). Returns its row.
  int AddOrSelectEntry(const QString& path, const QString& checksum, THashAlgorithm algorithm = THashAlgorithm::SHA1);
  // Removes every selected entry, in one pass per run of neighbours; reports no deselection.
  void RemoveSelectedEntries();
  // Removes the rows, given in ascending order, the same way.
  void RemoveEntryRows(const std::vector<int>& rows);
  // The selected entry nearest the top, or null.
  TChecksumEntry* FirstSelectedEntry() const;

  void SelectRow(int row);
  void DeselectAll();
  // Deselects every entry, then selects the row, with a notification for each entry whose flag
  // changed on the way; a row that was not selected takes one change of the selection.
  void SelectOnly(int row);
  // Selects exactly the rows, ascending, with a notification for each entry whose flag changed; the
  // first of them becomes the keyboard's current row and is scrolled into view.
  void SelectExactly(const std::vector<int>& rows);
  // Lowest selected row, or -1.
  int FirstSelectedRow() const;
  // Selected rows in ascending order.
  std::vector<int> SelectedRows() const;
  // Scrolls only when no part of the row is visible.
  void MakeRowVisible(int row);
  // Asks for the row to be made visible and to become the keyboard's current row at the next
  // ApplyPendingScroll(): during a long command the list follows once per painted frame.
  void RequestRowVisible(int row);
  void ApplyPendingScroll();

signals:
  // Once for each entry whose selected flag changed, before the change returns.
  void SelectItem(TChecksumEntry* item, bool selected);
  // Local files and folders dropped on the list, in the order the file manager gave them.
  void FilesDropped(const QStringList& paths);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  // While painting is held back, the scroll bars and header follow the rows once per painted frame,
  // not once per added row.
  void updateGeometries() override;
  // Home and End go to the first and last entry, not to the ends of a row: a list of files has rows only.
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  // Shift extends the selection from its anchor whatever else is held, as in a file manager.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void reportSelectionChange(const QItemSelection& selected, const QItemSelection& deselected);

  TChecksumListModel* FModel;
  TEntryRef FPendingRow;
  bool FGeometriesPending = false;
  // The widest hexadecimal digit in the list's face, and the digits the checksum column was fitted to.
  int FDigitWidth = 0;
  int FFittedDigits = 0;
};
