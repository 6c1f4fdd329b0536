#include "checksum_list/GenerateRun.h"

#include <utility>
#include <vector>

TGenerateRun::TGenerateRun(TChecksumListView& view, TChecksumListModel& model, TPlatform& platform,
                           TGenerateRunHost host)
    : FView(view), FModel(model), FPlatform(platform), FHost(std::move(host))
{
}

void TGenerateRun::MoveChecksumsToReferences()
{
  for (int row = 0; row < FModel.Count(); ++row) {
    FModel.SetSubItem(row, ReferenceSubItem, FModel.Entry(row)->SubItems[CurrentSubItem]);
    FModel.SetSubItem(row, CurrentSubItem, QString());
    FModel.SetStateIndex(row, 0);
  }
}

void TGenerateRun::ComputeAll()
{
  // Entries are followed by identity: one removed by a nested command is skipped, never written.
  std::vector<TEntryWeakRef> entries;
  entries.reserve(static_cast<std::size_t>(FModel.Count()));
  for (int row = 0; row < FModel.Count(); ++row)
    entries.push_back(FModel.Entry(row));

  for (const TEntryWeakRef& ref : entries) {
    const TEntryRef entry = ref.lock();
    int row = FModel.RowOf(entry.get());
    if (row < 0)
      continue;
    FView.DeselectAll();
    FView.SelectRow(row);
    FView.RequestRowVisible(row);
    const QString reference = entry->SubItems[ReferenceSubItem];
    FModel.SetSubItem(row, CurrentSubItem, QStringLiteral("Calculating..."));
    FHost.ProcessMessages();

    row = FModel.RowOf(entry.get());
    if (row < 0)
      continue;
    const QString path = entry->Caption;
    const QString result = FPlatform.FileExists(path) ? FHost.FileChecksum(path) : QStringLiteral("Not exists");
    if (!reference.isEmpty() && reference != result)
      FModel.SetStateIndex(row, 1);
    FModel.SetSubItem(row, CurrentSubItem, result);
    FHost.ShowInPanel(entry.get());
    FHost.ProcessMessages();
  }
}
