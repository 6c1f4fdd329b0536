#include "checksum_list/GenerateRun.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// Results computed ahead of the entry shown: enough to keep every worker busy on small files,
// few enough that a result is never much older than its turn.
constexpr int MaxJobsAhead = 32;
// A result this close is waited for without handling events: a wait in the event loop repaints
// the window, which costs more than a small file's hash.
constexpr std::chrono::milliseconds QuietWait(4);

} // namespace

int GenerateWorkerCount()
{
  return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

THashPipeline::TJob GenerateJob(THashPipeline::TJob fileChecksum, std::function<bool(const QString& path)> fileExists)
{
  return [fileChecksum = std::move(fileChecksum),
          fileExists = std::move(fileExists)](const QString& path, const THashPipeline::TProgress& progress) {
    const QString checksum = fileChecksum(path, progress);
    return checksum == u"ERROR" && !fileExists(path) ? QStringLiteral("Not exists") : checksum;
  };
}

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
  FEntries.clear();
  FEntries.reserve(static_cast<std::size_t>(FModel.Count()));
  QStringList paths;
  paths.reserve(FModel.Count());
  for (int row = 0; row < FModel.Count(); ++row) {
    FEntries.push_back(FModel.Entry(row));
    paths.append(FModel.Entry(row)->Caption);
  }

  TPlatform& platform = FPlatform;
  THashPipeline pipeline(
      std::move(paths),
      GenerateJob(FHost.FileChecksum, [&platform](const QString& path) { return platform.FileExists(path); }),
      FHost.WakeUp, {GenerateWorkerCount(), MaxJobsAhead, &WaitsForRotatingDisk, &RegularFileSize});
  FPipeline = &pipeline;
  struct TDetach {
    THashPipeline*& Pipeline;
    ~TDetach() { Pipeline = nullptr; }
  } detach{FPipeline};

  for (FCurrent = 0; FCurrent < FEntries.size(); ++FCurrent) {
    const int index = static_cast<int>(FCurrent);
    const TEntryRef entry = FEntries[FCurrent].lock();
    int row = FModel.RowOf(entry.get());
    if (row < 0) {
      pipeline.Skip(index);
      continue;
    }
    pipeline.Advance(index);
    FView.SelectOnly(row);
    FView.RequestRowVisible(row);
    const QString reference = entry->SubItems[ReferenceSubItem];
    FModel.SetSubItem(row, CurrentSubItem, QStringLiteral("Calculating..."));
    FHost.ProcessMessages();

    std::optional<QString> result = pipeline.Take(index, QuietWait);
    while (!result && !FHost.Stopped() && FModel.RowOf(entry.get()) >= 0 && !(result = pipeline.Take(index)))
      FHost.WaitForEvents();
    if (FHost.Stopped()) {
      restoreFrom(FCurrent);
      return;
    }
    row = FModel.RowOf(entry.get());
    if (row < 0) {
      pipeline.Skip(index);
      continue;
    }
    if (!reference.isEmpty() && reference != *result)
      FModel.SetStateIndex(row, 1);
    // An unchanged checksum shares its reference's text: a verified list of a million entries keeps one
    // copy of each checksum, not two.
    FModel.SetSubItem(row, CurrentSubItem, *result == reference ? reference : *result);
    FHost.ShowInPanel(entry.get());
    FHost.ProcessMessages();
    if (FHost.Stopped()) {
      restoreFrom(FCurrent + 1);
      return;
    }
  }
}

void TGenerateRun::restoreFrom(std::size_t first)
{
  for (std::size_t i = first; i < FEntries.size(); ++i) {
    const TEntryRef entry = FEntries[i].lock();
    const int row = FModel.RowOf(entry.get());
    if (row < 0)
      continue;
    FModel.SetSubItem(row, CurrentSubItem, entry->SubItems[ReferenceSubItem]);
    FModel.SetStateIndex(row, 0);
  }
}

TGenerateProgress TGenerateRun::Progress() const
{
  TGenerateProgress progress;
  progress.Count = static_cast<int>(FEntries.size());
  progress.Entry = static_cast<int>(std::min(FCurrent + 1, FEntries.size()));
  if (FPipeline != nullptr && FCurrent < FEntries.size()) {
    const int index = static_cast<int>(FCurrent);
    progress.EntryBytesRead = FPipeline->BytesRead(index);
    progress.EntrySize = FPipeline->Size(index);
    progress.BytesDone = FPipeline->BytesDone();
    progress.TotalSize = FPipeline->TotalSize();
  }
  return progress;
}
