// The Generate run and the working state around long commands.
#include "checksum_list/ChecksumListView.h"
#include "main_window/FileChecksumText.h"
#include "main_window/SHA1Forms.h"

void TSHA1Form::SetWorkingState(bool Finished)
{
  processMessages();
  processMessages();
  FPlatform.SetBusyCursor(!Finished);
  processMessages();
  resumePainting();
  repaint();
  processMessages();
}

void TSHA1Form::CalculateMenuItemClick(QObject* Sender)
{
  if (FListModel->Count() == 0) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("Please add at least one file."), TMsgButtons::Ok);
    return;
  }
  for (int row = 0; row < FListModel->Count(); ++row) {
    FListModel->SetSubItem(row, ReferenceSubItem, FListModel->Entry(row)->SubItems[CurrentSubItem]);
    FListModel->SetSubItem(row, CurrentSubItem, QString());
    FListModel->SetStateIndex(row, 0);
  }

  SetWorkingState(false);
  try {
    // Entries are followed by identity: one removed by a nested command is skipped, never written.
    std::vector<TEntryWeakRef> entries;
    entries.reserve(static_cast<std::size_t>(FListModel->Count()));
    for (int row = 0; row < FListModel->Count(); ++row)
      entries.push_back(FListModel->Entry(row));

    for (const TEntryWeakRef& ref : entries) {
      const TEntryRef entry = ref.lock();
      int row = FListModel->RowOf(entry.get());
      if (row < 0)
        continue;
      ListView->DeselectAll();
      ListView->SelectRow(row);
      ListView->RequestRowVisible(row);
      const QString reference = entry->SubItems[ReferenceSubItem];
      FListModel->SetSubItem(row, CurrentSubItem, QStringLiteral("Calculating..."));
      processMessages();

      row = FListModel->RowOf(entry.get());
      if (row < 0)
        continue;
      const QString path = entry->Caption;
      const QString result = FPlatform.FileExists(path) ? FileChecksumText(path) : QStringLiteral("Not exists");
      if (!reference.isEmpty() && reference != result)
        FListModel->SetStateIndex(row, 1);
      FListModel->SetSubItem(row, CurrentSubItem, result);
      ListViewSelectItem(Sender, entry.get(), true);
      processMessages();
    }
  } catch (...) {
    SetWorkingState(true);
    throw;
  }
  SetWorkingState(true);
}
