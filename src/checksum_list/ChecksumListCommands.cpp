// Adding an entry, the red mark, and the commands that remove entries.
#include "checksum_list/ChecksumListView.h"
#include "main_window/SHA1Forms.h"

void TSHA1Form::AddFileItem(const QString& path, const QString& checksum)
{
  // The index gives the same first exact match as a search from the top, without the search.
  TChecksumEntry* match = FListModel->Find(path);
  ListView->DeselectAll();
  const int row = match != nullptr ? FListModel->RowOf(match) : FListModel->Append(path, checksum);
  ListView->SelectRow(row);
  ListView->RequestRowVisible(row);
  processMessages();
}

void TSHA1Form::ListViewCustomDrawSubItem(QObject*, const TChecksumEntry& Item, int SubItem,
                                          const QStyleOptionViewItem&, QColor& FontColor)
{
  if (Item.StateIndex == 1 && SubItem == CurrentSubItem + 1)
    FontColor = QColor(255, 0, 0);
}

void TSHA1Form::RemoveFilesMenuItemClick(QObject* Sender)
{
  if (FListModel->Count() == 0)
    return;
  const std::vector<int> selected = ListView->SelectedRows();
  if (selected.empty()) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("Please select at least one file to delete."),
                         TMsgButtons::Ok);
    return;
  }
  // From the last selected entry up, a run of neighbours at a time.
  for (auto it = selected.rbegin(); it != selected.rend();) {
    const int last = *it;
    int first = last;
    for (++it; it != selected.rend() && *it == first - 1; ++it)
      first = *it;
    FListModel->RemoveRows(first, last);
  }
  const int firstSelected = ListView->FirstSelectedRow();
  ListViewSelectItem(Sender, firstSelected >= 0 ? FListModel->Entry(firstSelected).get() : nullptr, true);
}

void TSHA1Form::ClearAllMenuItemClick(QObject* Sender)
{
  if (FListModel->Count() == 0)
    return;
  if (FPlatform.MessageBox(this, TMsgKind::Confirmation, QStringLiteral("Do you clear all items?"),
                           TMsgButtons::YesNo) != TMsgResult::Yes)
    return;
  FListModel->RemoveAll();
  const int firstSelected = ListView->FirstSelectedRow();
  ListViewSelectItem(Sender, firstSelected >= 0 ? FListModel->Entry(firstSelected).get() : nullptr, true);
}
