#include "main_window/ChecksumListView.h"

#include "text/EscapedUtf8.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

class TChecksumItemDelegate : public QStyledItemDelegate {
public:
  TChecksumItemDelegate(TChecksumListModel* model, QObject* parent) : QStyledItemDelegate(parent), FModel(model) {}

  TChecksumListView::TCustomDrawSubItem OnCustomDrawSubItem;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
  {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() < 1 || !OnCustomDrawSubItem || index.row() >= FModel->Count())
      return;
    QColor fontColor;
    OnCustomDrawSubItem(*FModel->Entry(index.row()), index.column(), *option, fontColor);
    if (!fontColor.isValid())
      return;
    option->palette.setColor(QPalette::Text, fontColor);
    option->palette.setColor(QPalette::HighlightedText, fontColor);
    // A paler highlight keeps the coloured text legible in a selected row.
    const QColor highlight = option->palette.color(QPalette::Active, QPalette::Highlight);
    option->palette.setColor(QPalette::Highlight, highlight.lighter(175));
  }

private:
  TChecksumListModel* FModel;
};

// The local files of a drop, read from the URI list itself: a name's bytes are percent-encoded
// there, and QUrl would turn those that are not UTF-8 into U+FFFD.
QStringList localPaths(const QMimeData* data)
{
  QStringList paths;
  if (data == nullptr || !data->hasUrls())
    return paths;
  for (const QByteArray& line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
    const QByteArray uri = line.trimmed();
    if (uri.isEmpty() || uri.startsWith('#'))
      continue;
    // Some programs put a name's bytes in unencoded; they are taken as the bytes they are.
    QByteArray ascii;
    for (const char c : uri) {
      if (static_cast<unsigned char>(c) < 0x80)
        ascii += c;
      else
        ascii += '%' + QByteArray(1, c).toHex().toUpper();
    }
    const QUrl url(QString::fromLatin1(ascii));
    if (!url.isLocalFile())
      continue;
    QString path = DecodeEscapedUtf8(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    if (!url.host().isEmpty() && url.host() != u"localhost")
      path.prepend(QStringLiteral("//") + url.host());
    if (!path.isEmpty())
      paths.append(path);
  }
  return paths;
}

// The rows a selection touches, each once, top to bottom; a range may span one column or both.
std::vector<int> rowsOf(const QItemSelection& selection)
{
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selection) {
    for (int row = range.top(); row <= range.bottom(); ++row)
      rows.push_back(row);
  }
  // A selection of a million rows in one range is in order already.
  if (!std::is_sorted(rows.begin(), rows.end()))
    std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

} // namespace

TChecksumListView::TChecksumListView(TChecksumListModel* model, QWidget* parent) : QTableView(parent), FModel(model)
{
  setModel(model);
  setItemDelegate(new TChecksumItemDelegate(model, this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setCornerButtonEnabled(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  // Per pixel, so that adding a row does not make the view add up every row's height again.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
    FDigitWidth = std::max(FDigitWidth, fontMetrics().horizontalAdvance(digit));
  FitChecksumColumn();
  // The column follows the longest digest the entries hold; a reset forgets the widths, which come back.
  connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { FitChecksumColumn(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { FitChecksumColumn(true); });
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
  // The hidden row header has nothing to show for the current row, and following it costs a pass over all rows.
  disconnect(selectionModel(), nullptr, verticalHeader(), nullptr);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TChecksumListView::reportSelectionChange);
}

void TChecksumListView::FitChecksumColumn(bool always)
{
  // Forty digits, as SHA-1 gives, at least: the designed widths stand for SHA-1 lists.
  constexpr int DesignedDigits = 40;
  constexpr int DesignedFileWidth = 450;
  constexpr int DesignedChecksumWidth = 350;
  // The file column gives what the checksums need beyond their designed width, down to a third of its own.
  constexpr int NarrowestFileWidth = DesignedFileWidth / 3;
  const int digits = std::max(DesignedDigits, FModel->LongestDigestDigits());
  if (digits == FFittedDigits && !always)
    return;
  FFittedDigits = digits;
  const int checksumWidth = std::max(DesignedChecksumWidth,
                                     digits * FDigitWidth + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8);
  horizontalHeader()->resizeSection(
      0, std::max(NarrowestFileWidth, DesignedFileWidth + DesignedChecksumWidth - checksumWidth));
  horizontalHeader()->resizeSection(1, checksumWidth);
}

void TChecksumListView::SetCustomDrawSubItem(TCustomDrawSubItem handler)
{
  static_cast<TChecksumItemDelegate*>(itemDelegate())->OnCustomDrawSubItem = std::move(handler);
}

void TChecksumListView::reportSelectionChange(const QItemSelection& selected, const QItemSelection& deselected)
{
  // Removing entries changes no entry's selected flag: the removed ones are gone, not deselected.
  if (FModel->Removing())
    return;
  const auto report = [this](const QItemSelection& ranges, bool isSelected) {
    for (int row : rowsOf(ranges)) {
      if (row < FModel->Count())
        emit SelectItem(FModel->Entry(row).get(), isSelected);
    }
  };
  report(deselected, false);
  report(selected, true);
}

void TChecksumListView::SelectRow(int row)
{
  selectionModel()->select(FModel->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TChecksumListView::SelectOnly(int row)
{
  // A selected row is deselected and selected again, and the panel hears of both.
  if (selectionModel()->isRowSelected(row, QModelIndex())) {
    DeselectAll();
    SelectRow(row);
    return;
  }
  selectionModel()->select(FModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TChecksumListView::SelectExactly(const std::vector<int>& rows)
{
  QItemSelection selection;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t last = i;
    while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
      ++last;
    selection.select(FModel->index(rows[i], 0), FModel->index(rows[last], FModel->columnCount() - 1));
    i = last + 1;
  }
  // Whole rows already: with the Rows flag Qt would merge each range into the others, which is
  // quadratic in the number of ranges.
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (rows.empty())
    return;
  selectionModel()->setCurrentIndex(FModel->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
  MakeRowVisible(rows.front());
}

void TChecksumListView::DeselectAll()
{
  if (selectionModel()->hasSelection())
    selectionModel()->clearSelection();
}

std::vector<int> TChecksumListView::SelectedRows() const
{
  return rowsOf(selectionModel()->selection());
}

int TChecksumListView::AddOrSelectEntry(const QString& path, const QString& checksum, THashAlgorithm algorithm)
{
  // The index gives the same first exact match as a search from the top, without the search.
  const QByteArray captionBytes = EncodeEscapedUtf8(path);
  TChecksumEntry* match = FModel->FindCaptionBytes(captionBytes);
  const int row = match != nullptr ? FModel->RowOf(match) : FModel->AppendCaptionBytes(captionBytes, checksum, algorithm);
  SelectOnly(row);
  RequestRowVisible(row);
  return row;
}

void TChecksumListView::RemoveSelectedEntries()
{
  RemoveEntryRows(SelectedRows());
}

void TChecksumListView::RemoveEntryRows(const std::vector<int>& rows)
{
  // Many scattered entries go in one reset of the model, which would also forget the columns'
  // widths and the scroll position: they are kept.
  const int firstWidth = horizontalHeader()->sectionSize(0);
  const int secondWidth = horizontalHeader()->sectionSize(1);
  const int fitted = FFittedDigits;
  const int left = horizontalScrollBar()->value();
  const int top = verticalScrollBar()->value();
  FModel->RemoveRowSet(rows);
  // Widths the user gave are kept, unless the longest digest left is of another length.
  if (FFittedDigits == fitted &&
      (horizontalHeader()->sectionSize(0) != firstWidth || horizontalHeader()->sectionSize(1) != secondWidth)) {
    horizontalHeader()->resizeSection(0, firstWidth);
    horizontalHeader()->resizeSection(1, secondWidth);
  }
  horizontalScrollBar()->setValue(left);
  verticalScrollBar()->setValue(top);
}

TChecksumEntry* TChecksumListView::FirstSelectedEntry() const
{
  const int row = FirstSelectedRow();
  return row >= 0 ? FModel->Entry(row).get() : nullptr;
}

int TChecksumListView::FirstSelectedRow() const
{
  int first = -1;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    if (first < 0 || range.top() < first)
      first = range.top();
  }
  return first;
}

void TChecksumListView::RequestRowVisible(int row)
{
  FPendingRow = FModel->Entry(row);
}

void TChecksumListView::updateGeometries()
{
  if (!updatesEnabled()) {
    FGeometriesPending = true;
    return;
  }
  FGeometriesPending = false;
  QTableView::updateGeometries();
}

void TChecksumListView::ApplyPendingScroll()
{
  if (FGeometriesPending) {
    FGeometriesPending = false;
    QTableView::updateGeometries();
  }
  const TEntryRef entry = std::exchange(FPendingRow, TEntryRef());
  const int row = FModel->RowOf(entry.get());
  if (row < 0)
    return;
  // The keyboard goes on from the entry last shown; scrolling stays this view's own choice.
  const bool scrolls = hasAutoScroll();
  setAutoScroll(false);
  selectionModel()->setCurrentIndex(FModel->index(row, 0), QItemSelectionModel::NoUpdate);
  setAutoScroll(scrolls);
  MakeRowVisible(row);
}

void TChecksumListView::MakeRowVisible(int row)
{
  const int top = rowViewportPosition(row);
  const int height = rowHeight(row);
  if (top + height > 0 && top < viewport()->height())
    return;
  // Scroll up or down only; the horizontal position stays where the user left it.
  const int left = horizontalScrollBar()->value();
  scrollTo(FModel->index(row, 0), QAbstractItemView::EnsureVisible);
  horizontalScrollBar()->setValue(left);
}

void TChecksumListView::keyPressEvent(QKeyEvent* event)
{
  // Only the panel's Copy button writes the clipboard.
  if (event->matches(QKeySequence::Copy)) {
    event->ignore();
    return;
  }
  QTableView::keyPressEvent(event);
}

QModelIndex TChecksumListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
  if ((cursorAction == MoveHome || cursorAction == MoveEnd) && FModel->Count() > 0) {
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return FModel->index(cursorAction == MoveHome ? 0 : FModel->Count() - 1, column);
  }
  return QTableView::moveCursor(cursorAction, modifiers);
}

QItemSelectionModel::SelectionFlags TChecksumListView::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const
{
  if (event != nullptr && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    static constexpr int Moves[] = {Qt::Key_Up,   Qt::Key_Down, Qt::Key_Left,   Qt::Key_Right,
                                    Qt::Key_Home, Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown};
    if (key->modifiers().testFlag(Qt::ShiftModifier) &&
        std::find(std::begin(Moves), std::end(Moves), key->key()) != std::end(Moves))
      return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows | QItemSelectionModel::Current;
  }
  return QTableView::selectionCommand(index, event);
}

void TChecksumListView::dragEnterEvent(QDragEnterEvent* event)
{
  if (localPaths(event->mimeData()).isEmpty())
    event->ignore();
  else
    event->acceptProposedAction();
}

void TChecksumListView::dragMoveEvent(QDragMoveEvent* event)
{
  if (localPaths(event->mimeData()).isEmpty())
    event->ignore();
  else
    event->acceptProposedAction();
}

void TChecksumListView::dropEvent(QDropEvent* event)
{
  const QStringList paths = localPaths(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit FilesDropped(paths);
}
