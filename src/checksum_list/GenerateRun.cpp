#include "checksum_list/GenerateRun.h"

#include "file_system/DiskKind.h"
#include "file_system/FileStatus.h"
#include "hashing/FileBlocks.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

// Results computed ahead of the entry shown: enough to keep every worker busy on small files,
// few enough that a result is never much older than its turn.
constexpr int MaxJobsAhead = 64;
// Jobs a worker takes at once: small files among them are opened, read and closed together.
constexpr int WindowBatch = 16;
// A result this close is waited for without handling events: a wait in the event loop repaints
// the window, which costs more than a small file's hash.
constexpr std::chrono::milliseconds QuietWait(4);

} // namespace

int GenerateWorkerCount()
{
  // The processors this process may run on, not all the machine has: a container or taskset may
  // give it two of fifteen, and thirteen more workers would only take turns on them.
  return std::max(2, UsableProcessors());
}

TChecksumResult TargetChecksum(const THashPipeline::TJob& fileChecksum, const THashTarget& target,
                               const THashPipeline::TProgress& progress, TLearntAlgorithm* learnt)
{
  if (!target.Otherwise || !target.Expected.IsDigest())
    return fileChecksum(target, progress);
  // The target's own first, then the others of its size (Otherwise among them); the one learnt before all.
  std::array<THashAlgorithm, std::tuple_size_v<decltype(TBareDigitAlgorithms::Algorithms)> + 1> tries{target.Algorithm};
  std::size_t count = 1;
  const TBareDigitAlgorithms others = BareDigitAlgorithms(std::size_t(target.Expected.Text().size()));
  for (const THashAlgorithm other : others.All()) {
    if (other != target.Algorithm && count < tries.size())
      tries[count++] = other;
  }
  const int known = learnt ? learnt->load(std::memory_order_relaxed) : NothingLearnt;
  const auto end = tries.begin() + count;
  if (const auto first = std::find_if(tries.begin(), end, [known](THashAlgorithm a) { return int(a) == known; });
      first != end)
    std::rotate(tries.begin(), first, first + 1);
  TChecksumResult own;
  for (std::size_t i = 0; i < count; ++i) {
    TChecksumResult result = fileChecksum({target.Path, tries[i]}, progress);
    if (result.Kind != TChecksumResult::TKind::Digest)
      return result;
    if (TChecksumText(result) == target.Expected) {
      if (tries[i] != target.Algorithm) {
        result.ByOtherwise = tries[i];
        if (learnt)
          learnt->store(int(tries[i]), std::memory_order_relaxed);
      }
      return result;
    }
    if (tries[i] == target.Algorithm)
      own = std::move(result);
  }
  // None gives it: the file changed, and its checksum is told in the target's own algorithm.
  return own;
}

THashPipeline::TJob GenerateJob(THashPipeline::TJob fileChecksum, std::function<bool(const QString& path)> fileExists)
{
  return [fileChecksum = std::move(fileChecksum), fileExists = std::move(fileExists),
          learnt = std::make_shared<TLearntAlgorithm>(NothingLearnt)](const THashTarget& target,
                                                                      const THashPipeline::TProgress& progress) {
    const TChecksumResult result = TargetChecksum(fileChecksum, target, progress, learnt.get());
    return result.Kind == TChecksumResult::TKind::Unreadable && !fileExists(target.Path) ? TChecksumResult::NotFound()
                                                                                         : result;
  };
}

TGenerateRun::TGenerateRun(TChecksumListModel& model, TGenerateRunHost host) : FModel(model), FHost(std::move(host))
{
}

void TGenerateRun::MoveChecksumsToReferences()
{
  FModel.MoveChecksumsToReferences();
}

void TGenerateRun::ComputeAll()
{
  std::vector<TEntryRef> entries(static_cast<std::size_t>(FModel.Count()));
  for (int row = 0; row < FModel.Count(); ++row)
    entries[static_cast<std::size_t>(row)] = FModel.Entry(row);
  Compute(std::move(entries));
}

void TGenerateRun::Compute(std::vector<TEntryRef> entries)
{
  // Entries are followed by identity: one removed by a nested command is skipped, never written.
  // The run keeps them alive, so the workers read each path from its entry.
  FEntries = std::move(entries);
  // The algorithms as the run found them: a nested command may give an entry another one, which
  // the workers must not read while it changes.
  std::vector<THashAlgorithm> algorithms(FEntries.size());
  // So are the few entries whose checksum may be of either of two algorithms, with that checksum.
  std::unordered_map<std::size_t, std::pair<THashAlgorithm, TChecksumText>> otherwise;
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    algorithms[i] = FEntries[i]->Algorithm();
    if (const std::optional<THashAlgorithm> second = FEntries[i]->Otherwise())
      otherwise.emplace(i, std::pair(*second, FEntries[i]->Checksum(ReferenceSubItem)));
  }
  // Once the run ends, after its workers, the entries it held are the list's alone again: a removed
  // one goes at once.
  const auto release = qScopeGuard([this] { FEntries = std::vector<TEntryRef>(); });
  THashPipeline pipeline(
      static_cast<int>(FEntries.size()),
      [this, &algorithms, &otherwise](int index) {
        const auto i = static_cast<std::size_t>(index);
        const auto second = otherwise.empty() ? otherwise.end() : otherwise.find(i);
        if (second == otherwise.end())
          return THashTarget{FEntries[i]->Caption(), algorithms[i]};
        return THashTarget{FEntries[i]->Caption(), algorithms[i], second->second.first, second->second.second};
      },
      GenerateJob(FHost.FileChecksum, FHost.FileExists), FHost.WakeUp,
      {GenerateWorkerCount(), MaxJobsAhead, &WaitsForRotatingDisk, &RegularFileSize, WindowBatch, FHost.ReadAhead});
  FPipeline = &pipeline;
  const auto detach = qScopeGuard([this] { FPipeline = nullptr; });
  // The entry's row, or -1 once it was removed or given another algorithm (which emptied it): then
  // nothing of this run belongs in it.
  const auto rowToWrite = [this, &algorithms](const TEntryRef& entry) {
    return entry->Algorithm() == algorithms[FCurrent] ? FModel.RowOf(entry.get()) : -1;
  };

  for (FCurrent = 0; FCurrent < FEntries.size(); ++FCurrent) {
    const int index = static_cast<int>(FCurrent);
    const TEntryRef& entry = FEntries[FCurrent];
    int row = rowToWrite(entry);
    if (row < 0) {
      pipeline.Skip(index);
      continue;
    }
    pipeline.Advance(index);
    FHost.ShowRow(row);
    const TChecksumText reference = entry->Checksum(ReferenceSubItem);
    FModel.SetChecksum(row, CurrentSubItem, TChecksumText::Calculating());
    FHost.ProcessMessages();

    std::optional<TChecksumResult> result = pipeline.Take(index, QuietWait);
    while (!result && !FHost.Stopped() && rowToWrite(entry) >= 0 && !(result = pipeline.Take(index)))
      FHost.WaitForEvents();
    if (FHost.Stopped()) {
      restoreFrom(FCurrent);
      return;
    }
    row = rowToWrite(entry);
    if (row < 0) {
      pipeline.Skip(index);
      continue;
    }
    // The checksum was of the other algorithm its digits may be of: the entry is of that one from now on.
    if (result->ByOtherwise)
      FModel.SettleAlgorithm(row, *result->ByOtherwise);
    TChecksumText checksum(*result);
    // Red: the checksum differs from the one the entry showed before the run.
    if (!reference.IsEmpty() && !(reference == checksum))
      FModel.SetStateIndex(row, ChangedStateIndex);
    FModel.SetChecksum(row, CurrentSubItem, std::move(checksum));
    FResults.push_back(entry);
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
    const TEntryRef& entry = FEntries[i];
    const int row = FModel.RowOf(entry.get());
    if (row < 0)
      continue;
    FModel.SetChecksum(row, CurrentSubItem, entry->Checksum(ReferenceSubItem));
    FModel.SetStateIndex(row, UnmarkedStateIndex);
  }
}

const TChecksumText& TGenerateRun::ShownChecksum(const TChecksumEntry& entry) const
{
  // An entry the run has not finished holds an empty cell or "Calculating..."; its reference is
  // what it showed before. Any other entry's current checksum is its own.
  const TChecksumText& current = entry.Checksum(CurrentSubItem);
  return current.IsResult() ? current : entry.Checksum(ReferenceSubItem);
}

TGenerateProgress TGenerateRun::Progress() const
{
  // Entries a nested command removed are no longer counted: a pass over the run's entries only
  // when the list lost some, else only over those the run passed since.
  const auto remains = [this](std::size_t i) { return FModel.RowOf(FEntries[i].get()) >= 0; };
  const std::size_t current = std::min(FCurrent, FEntries.size());
  if (FRemaining.Of != FEntries.size() || FRemaining.RemovedEntries != FModel.RemovedEntries() ||
      FRemaining.CountedTo > current) {
    FRemaining = {FEntries.size(), FModel.RemovedEntries(), 0, 0, 0};
    for (std::size_t i = 0; i < FEntries.size(); ++i)
      FRemaining.Total += remains(i);
  }
  for (; FRemaining.CountedTo < current; ++FRemaining.CountedTo)
    FRemaining.Before += remains(FRemaining.CountedTo);
  TGenerateProgress progress;
  progress.Count = static_cast<int>(FRemaining.Total);
  progress.Entry = static_cast<int>(std::min(FRemaining.Before + 1, FRemaining.Total));
  if (FPipeline != nullptr && FCurrent < FEntries.size()) {
    const int index = static_cast<int>(FCurrent);
    progress.EntryBytesRead = FPipeline->BytesRead(index);
    progress.EntrySize = FPipeline->Size(index);
    progress.BytesDone = FPipeline->BytesDone();
    progress.TotalSize = FPipeline->TotalSize();
  }
  return progress;
}
