#include "checksum_list/HashPipeline.h"

#include <algorithm>
#include <utility>

THashPipeline::THashPipeline(int count, TTargetOf targetOf, TJob job, std::function<void()> resultReady,
                             TOptions options)
    : FCount(count), FTargetOf(std::move(targetOf)), FJob(std::move(job)), FResultReady(std::move(resultReady)),
      FOptions(std::move(options)),
      FBlocks(static_cast<std::size_t>((count + JobsPerBlock - 1) / JobsPerBlock)),
      FSizes(new std::atomic<std::int64_t>[static_cast<std::size_t>(count)])
{
  for (int i = 0; i < count; ++i)
    FSizes[static_cast<std::size_t>(i)].store(-1, std::memory_order_relaxed);
  const int workers = std::clamp(FOptions.Workers, 1, std::max(1, Count()));
  for (int i = 0; i < workers && Count() > 0; ++i)
    FWorkers.emplace_back([this] { work(); });
  if (FOptions.FileSize && Count() > 0)
    FWorkers.emplace_back([this] { measureSizes(); });
  else
    FSized = !FOptions.FileSize;
}

THashPipeline::~THashPipeline()
{
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FRoom.notify_all();
  FJobDone.notify_all();
  for (std::thread& worker : FWorkers)
    worker.join();
}

void THashPipeline::Advance(int index)
{
  {
    const std::lock_guard<std::mutex> lock(FLock);
    if (index <= FPosition)
      return;
    FPosition = index;
    freeBlocksBehind();
    // Workers that ran out of room are woken once half of it is free again, not at every entry.
    if (FNext > FPosition + FOptions.MaxAhead / 2)
      return;
  }
  FRoom.notify_all();
}

std::optional<TChecksumResult> THashPipeline::Take(int index, std::chrono::milliseconds limit)
{
  std::unique_lock<std::mutex> lock(FLock);
  TJobState& job = this->job(index);
  if (job.State != TState::Done && limit.count() > 0)
    FJobDone.wait_for(lock, limit, [&job] { return job.State == TState::Done; });
  if (job.State != TState::Done)
    return std::nullopt;
  if (job.Error)
    std::rethrow_exception(job.Error);
  return job.Result;
}

void THashPipeline::Skip(int index)
{
  const std::lock_guard<std::mutex> lock(FLock);
  TJobState& job = this->job(index);
  job.Abandoned = true;
  if (job.State == TState::Waiting)
    job.State = TState::Skipped;
  FJobDone.notify_all();
}

std::uint64_t THashPipeline::BytesRead(int index) const
{
  const std::lock_guard<std::mutex> lock(FLock);
  const auto& block = FBlocks[static_cast<std::size_t>(index / JobsPerBlock)];
  return block ? block[index % JobsPerBlock].BytesRead.load(std::memory_order_relaxed) : 0;
}

std::optional<std::uint64_t> THashPipeline::Size(int index) const
{
  const std::int64_t size = FSizes[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
  return size < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(size));
}

std::optional<std::uint64_t> THashPipeline::TotalSize() const
{
  return FSized ? std::optional<std::uint64_t>(FTotalSize.load()) : std::nullopt;
}

THashPipeline::TJobState& THashPipeline::job(int index)
{
  // A freed block is never asked for again: made anew, it would hold a finished job as waiting.
  Q_ASSERT(index / JobsPerBlock >= FFreedBlocks);
  auto& block = FBlocks[static_cast<std::size_t>(index / JobsPerBlock)];
  if (!block)
    block.reset(new TJobState[JobsPerBlock]);
  return block[index % JobsPerBlock];
}

bool THashPipeline::allDoneBefore(int index)
{
  while (FDonePrefix < index && (job(FDonePrefix).State == TState::Done || job(FDonePrefix).State == TState::Skipped))
    ++FDonePrefix;
  return FDonePrefix >= index;
}

void THashPipeline::freeBlocksBehind()
{
  // A block goes once the window and the workers have passed it and none of its jobs runs: nothing
  // asks for them again. (The workers may lag behind jobs skipped before they were reached.)
  allDoneBefore(FPosition);
  const int behind = std::min({FDonePrefix, FPosition, FNext}) / JobsPerBlock;
  for (; FFreedBlocks < behind; ++FFreedBlocks)
    FBlocks[static_cast<std::size_t>(FFreedBlocks)].reset();
}

void THashPipeline::work()
{
  for (;;) {
    int index = -1;
    TJobState* state = nullptr;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FRoom.wait(lock, [this] { return FStop || FNext >= Count() || FNext <= FPosition + FOptions.MaxAhead; });
      while (!FStop && FNext < Count() && job(FNext).State == TState::Skipped)
        ++FNext;
      if (FStop || FNext >= Count())
        return;
      if (FNext > FPosition + FOptions.MaxAhead)
        continue;
      index = FNext++;
      state = &job(index);
      state->State = TState::Running;
    }

    TJobState& job = *state;
    const THashTarget target = FTargetOf(index);
    const QString& path = target.Path;
    TChecksumResult result;
    std::exception_ptr error;
    try {
      // Several readers on a rotating disk would only make its head seek between their files: such
      // a file is read once every file before it is done, so at most one at a time, in list order.
      if (FOptions.ReadAlone && FOptions.ReadAlone(path, Size(index))) {
        std::unique_lock<std::mutex> lock(FLock);
        FJobDone.wait(lock, [this, index] { return FStop || allDoneBefore(index); });
      }
      if (!job.Abandoned && !FStop) {
        result = FJob(target, [this, &job](std::uint64_t bytesRead) {
          FBytesDone.fetch_add(bytesRead - job.BytesRead.exchange(bytesRead), std::memory_order_relaxed);
          return !FStop.load(std::memory_order_relaxed) && !job.Abandoned.load(std::memory_order_relaxed);
        });
      }
    } catch (...) {
      error = std::current_exception();
    }

    bool waitedFor = false;
    {
      const std::lock_guard<std::mutex> lock(FLock);
      job.State = TState::Done;
      job.Result = std::move(result);
      job.Error = error;
      waitedFor = index <= FPosition;
    }
    FJobDone.notify_all();
    if (waitedFor && FResultReady)
      FResultReady();
  }
}

void THashPipeline::measureSizes()
{
  std::uint64_t total = 0;
  for (int i = 0; i < Count() && !FStop; ++i) {
    const auto size = FOptions.FileSize(FTargetOf(i).Path);
    FSizes[static_cast<std::size_t>(i)] = size ? static_cast<std::int64_t>(*size) : 0;
    total += size.value_or(0);
  }
  FTotalSize = total;
  FSized = !FStop;
}
