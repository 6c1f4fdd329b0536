// The Generate run over the checksum list: every entry's checksum computed again, top to bottom,
// and a mark on every entry whose checksum differs from the one it showed before.
#pragma once

#include "checksum_list/ChecksumListModel.h"
#include "checksum_list/HashPipeline.h"

#include <atomic>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// What a run needs from the window around the list.
struct TGenerateRunHost {
  // Handles the queued input, timers and paints, then returns.
  std::function<void()> ProcessMessages;
  // Shows the list as it is, then handles input, timers and paints until something happens.
  std::function<void()> WaitForEvents;
  // Called from a worker thread when the result the window waits for is ready: ends WaitForEvents.
  std::function<void()> WakeUp;
  // True once the user asked the run to stop (Esc, or closing the window).
  std::function<bool()> Stopped;
  // The checksum of a file, or Unreadable; runs on a worker and may be abandoned.
  THashPipeline::TJob FileChecksum;
  // Reads small files together ahead of their checksums (see THashPipeline::TReadAhead); may be empty.
  THashPipeline::TReadAhead ReadAhead;
  // True when something of that name exists; asked on a worker, only of files that could not be hashed.
  std::function<bool(const QString& path)> FileExists;
  // Makes the row the only selected one and brings it into view.
  std::function<void(int row)> ShowRow;
  // Shows the entry's new checksum in the checksum panel.
  std::function<void(TChecksumEntry* entry)> ShowInPanel;
};

// Where a run is, for the progress shown while it lasts.
struct TGenerateProgress {
  int Entry = 0; // 1-based
  int Count = 0;
  std::uint64_t EntryBytesRead = 0;
  std::optional<std::uint64_t> EntrySize;
  std::uint64_t BytesDone = 0;
  std::optional<std::uint64_t> TotalSize;
};

// How many files a run hashes at once: at least two, so that one hashes while another waits for the disk.
int GenerateWorkerCount();

// The job a run gives its workers: the file's checksum, Unreadable where it cannot be read and
// NotFound where nothing of that name exists. Most files exist, so the hash is tried first and
// only a failure asks whether the file is there: the result is the same, and a look per file is saved.
// A target with an Otherwise algorithm whose first digest is not the expected one is hashed again
// with the others, and ByOtherwise when the file then gives it (TargetChecksum, learning for the run).
THashPipeline::TJob GenerateJob(THashPipeline::TJob fileChecksum, std::function<bool(const QString& path)> fileExists);

// The algorithm a run's files matched by, shared by the workers of a run; none at first.
using TLearntAlgorithm = std::atomic<int>;
inline constexpr int NothingLearnt = -1;

// The file's checksum as FileChecksum gives it, with the other algorithms of a target's digits tried
// in turn when the first does not give the expected digest. Once a file matched with another one,
// Learnt (when given) holds it, and the targets after it try that one first: a list of BLAKE2b's
// bare digits is then hashed once per file, not twice.
TChecksumResult TargetChecksum(const THashPipeline::TJob& fileChecksum, const THashTarget& target,
                               const THashPipeline::TProgress& progress, TLearntAlgorithm* learnt = nullptr);

class TGenerateRun {
public:
  TGenerateRun(TChecksumListModel& model, TGenerateRunHost host);

  // Every current checksum becomes the entry's reference; every cell is emptied and every mark cleared.
  void MoveChecksumsToReferences();
  // Computes the entries in list order, files hashed ahead on workers. An entry that a nested
  // command removes is skipped, never written. When stopped, the entries not done show again what
  // they showed before the run, unmarked.
  void ComputeAll();
  // As ComputeAll, for these entries alone (in their order): new files hashed again with another algorithm, say.
  void Compute(std::vector<TEntryRef> entries);

  TGenerateProgress Progress() const;

  // What the entry shows as far as this run is concerned: its result once the run gave it one, else
  // what it showed before the run (what a stop gives back), never the run's passing texts.
  const TChecksumText& ShownChecksum(const TChecksumEntry& entry) const;

  // The entries this run gave a result, in list order; some may have been removed since.
  const std::vector<TEntryRef>& Results() const { return FResults; }

private:
  void restoreFrom(std::size_t first);

  TChecksumListModel& FModel;
  TGenerateRunHost FHost;
  std::vector<TEntryRef> FEntries;
  std::vector<TEntryRef> FResults;
  THashPipeline* FPipeline = nullptr;
  std::size_t FCurrent = 0;
  // The run's entries still in the list, all of them and those before CountedTo, as Progress last
  // counted them among Of entries; counted again only once the list has lost entries since.
  struct TRemaining {
    std::size_t Of = 0;
    std::uint64_t RemovedEntries = 0;
    std::size_t Total = 0;
    std::size_t Before = 0;
    std::size_t CountedTo = 0;
  };
  mutable TRemaining FRemaining;
};
