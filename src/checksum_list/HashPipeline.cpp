#include "checksum_list/HashPipeline.h"

#include "hashing/FileBlocks.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>

namespace {

// The threads the pipelines' workers run on, each kept once started: what a thread makes for reading
// and hashing (its ring for many small files, its buffers) is made once, not for every run, and a
// check that hashes its list in many runs starts no thread per run.
class TWorkerThreads {
public:
  static TWorkerThreads& Get()
  {
    static TWorkerThreads threads;
    return threads;
  }
  ~TWorkerThreads()
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FWork.notify_all();
    for (std::thread& thread : FThreads)
      thread.join();
  }
  TWorkerThreads(const TWorkerThreads&) = delete;
  TWorkerThreads& operator=(const TWorkerThreads&) = delete;

  // Runs Task on a thread that waits for work, or on a new one.
  void Run(std::function<void()> task)
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FTasks.push_back(std::move(task));
    if (FIdle >= FTasks.size())
      FWork.notify_one();
    else
      FThreads.emplace_back([this] { serve(); });
  }

  // Runs Task Count times more for Owner, each on a thread that waits for work, never a new one, and
  // only while fewer than Most threads run a task: work the processors take on as other work ends.
  void Offer(const void* owner, const std::function<void()>& task, int count, int most)
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      for (int i = 0; i < count; ++i)
        FOffered.push_back({owner, task, most});
    }
    FWork.notify_all();
  }

  // Takes back what Owner offered and no thread has started: how many.
  int Withdraw(const void* owner)
  {
    const std::lock_guard<std::mutex> lock(FLock);
    const auto kept = std::remove_if(FOffered.begin(), FOffered.end(),
                                     [owner](const TOffered& offered) { return offered.Owner == owner; });
    const auto taken = static_cast<int>(FOffered.end() - kept);
    FOffered.erase(kept, FOffered.end());
    return taken;
  }

  // Threads running a task now.
  int Busy()
  {
    const std::lock_guard<std::mutex> lock(FLock);
    return FBusy;
  }

private:
  struct TOffered {
    const void* Owner;
    std::function<void()> Task;
    int Most;
  };

  TWorkerThreads() = default;

  // Under FLock: an offered task may start now.
  bool offerReady() const { return !FOffered.empty() && FBusy < FOffered.front().Most; }

  void serve()
  {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      ++FIdle;
      FWork.wait(lock, [this] { return FStop || !FTasks.empty() || offerReady(); });
      --FIdle;
      if (FTasks.empty() && (FStop || !offerReady()))
        return;
      // What must run goes before what was offered.
      std::function<void()> task;
      if (!FTasks.empty()) {
        task = std::move(FTasks.front());
        FTasks.pop_front();
      } else {
        task = std::move(FOffered.front().Task);
        FOffered.pop_front();
      }
      ++FBusy;
      lock.unlock();
      task();
      lock.lock();
      --FBusy;
      // A thread that waits may take an offered task now that this one is done.
      if (offerReady())
        FWork.notify_one();
    }
  }

  std::mutex FLock;
  std::condition_variable FWork;
  std::deque<std::function<void()>> FTasks;
  std::deque<TOffered> FOffered;
  std::size_t FIdle = 0;
  int FBusy = 0;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

} // namespace

THashPipeline::THashPipeline(int count, TTargetOf targetOf, TJob job, std::function<void()> resultReady,
                             TOptions options)
    : FCount(count), FTargetOf(std::move(targetOf)), FJob(std::move(job)), FResultReady(std::move(resultReady)),
      FOptions(std::move(options)), FBlocks(static_cast<std::size_t>((count + JobsPerBlock - 1) / JobsPerBlock)),
      FSizes(new std::atomic<std::int64_t>[static_cast<std::size_t>(count)])
{
  for (int i = 0; i < count; ++i)
    FSizes[static_cast<std::size_t>(i)].store(-1, std::memory_order_relaxed);
  const int workers = Count() > 0 ? std::clamp(FOptions.Workers, 1, Count()) : 0;
  const bool measured = FOptions.FileSize && Count() > 0;
  if (!measured)
    FSized = !FOptions.FileSize;
  FWorkersRunning = workers + (measured ? 1 : 0);
  // Told under the lock, which is the last this pipeline's memory is touched by the thread: the
  // destructor may free it the moment it is let go.
  const auto ended = [this] {
    const std::lock_guard<std::mutex> lock(FLock);
    --FWorkersRunning;
    FWorkerEnded.notify_all();
  };
  const auto worker = [this, ended] {
    work();
    ended();
  };
  // Workers beyond the processors that others' work leaves free start as that work ends (the shell's
  // next batch as the last one's workers finish): more would only take turns with them. One always
  // starts at once, so no pipeline waits for another.
  const int most = std::max(2, UsableProcessors());
  const int now = std::min(workers, std::max(1, most - TWorkerThreads::Get().Busy()));
  for (int i = 0; i < now; ++i)
    TWorkerThreads::Get().Run(worker);
  if (workers > now)
    TWorkerThreads::Get().Offer(this, worker, workers - now, most);
  if (measured) {
    TWorkerThreads::Get().Run([this, ended] {
      measureSizes();
      ended();
    });
  }
}

THashPipeline::~THashPipeline()
{
  const int neverStarted = TWorkerThreads::Get().Withdraw(this);
  std::unique_lock<std::mutex> lock(FLock);
  FWorkersRunning -= neverStarted;
  FStop = true;
  FRoom.notify_all();
  FJobDone.notify_all();
  FWorkerEnded.wait(lock, [this] { return FWorkersRunning == 0; });
}

void THashPipeline::Advance(int index)
{
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(FLock);
    wake = advance(index);
  }
  if (wake)
    FRoom.notify_all();
}

bool THashPipeline::advance(int index)
{
  if (index <= FPosition)
    return false;
  FPosition = index;
  freeBlocksBehind();
  // Workers that ran out of room are woken once half of it is free again, not at every entry; those
  // that wait for anything else are woken by what they wait for, never by the window's progress.
  return FRoomWaiters > 0 && FNext <= FPosition + std::max(1, FOptions.MaxAhead / 2);
}

int THashPipeline::TakeDone(int first, std::vector<std::optional<TChecksumResult>>& results)
{
  int index = first;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(FLock);
    for (; index < Count(); ++index) {
      const TJobState& state = job(index);
      if (state.State != TState::Done)
        break;
      if (state.Error)
        std::rethrow_exception(state.Error);
      results[std::size_t(index)] = state.Result;
    }
    wake = advance(std::min(index, Count() - 1));
  }
  if (wake)
    FRoom.notify_all();
  return index;
}

void THashPipeline::WaitFor(int index, std::chrono::milliseconds limit)
{
  if (index >= Count())
    return;
  std::unique_lock<std::mutex> lock(FLock);
  TJobState& job = this->job(index);
  FJobDone.wait_for(lock, limit, [&job] { return job.State == TState::Done; });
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

bool THashPipeline::AllStarted() const
{
  const std::lock_guard<std::mutex> lock(FLock);
  return FNext >= Count() && FGivenBack.empty() && FRunsHeld == 0;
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
  // The last block holds only the jobs there are: a check of one file makes one job, not a block.
  if (!block)
    block.reset(new TJobState[std::size_t(std::min(JobsPerBlock, FCount - index / JobsPerBlock * JobsPerBlock))]);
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

bool THashPipeline::takeJobs(std::vector<int>& run)
{
  // Jobs given back are older than any not yet taken: they come first, one at a time. Jobs not
  // yet taken only as far as the room ahead of the window goes (Run may stay empty).
  while (!FGivenBack.empty()) {
    const int index = *FGivenBack.begin();
    FGivenBack.erase(FGivenBack.begin());
    if (job(index).State == TState::Waiting) {
      job(index).State = TState::Running;
      run.push_back(index);
      return true;
    }
  }
  while (FNext < Count() && job(FNext).State == TState::Skipped)
    ++FNext;
  // Every job was taken; a worker that holds several may still give some back.
  if (FNext >= Count())
    return FRunsHeld > 0;
  const int batch = FOptions.ReadAhead ? std::max(1, FOptions.Batch) : 1;
  const int end = std::min({Count(), FNext + batch, FPosition + FOptions.MaxAhead + 1});
  // Where there is no room the worker waits again.
  for (; FNext < end; ++FNext) {
    TJobState& state = job(FNext);
    if (state.State == TState::Skipped)
      continue;
    state.State = TState::Running;
    run.push_back(FNext);
  }
  FRunsHeld += run.size() > 1 ? 1 : 0;
  return true;
}

void THashPipeline::work()
{
  std::vector<int> run;
  std::vector<THashTarget> targets;
  std::vector<bool> alone;
  QStringList paths;
  std::vector<THashAlgorithm> algorithms;
  std::vector<TDoneJob> done;
  for (;;) {
    run.clear();
    {
      std::unique_lock<std::mutex> lock(FLock);
      for (;;) {
        const bool noRoom = FNext < Count() && FNext > FPosition + FOptions.MaxAhead;
        if (FStop || !FGivenBack.empty() || (FNext >= Count() ? FRunsHeld == 0 : !noRoom))
          break;
        FRoomWaiters += noRoom ? 1 : 0;
        FRoom.wait(lock);
        FRoomWaiters -= noRoom ? 1 : 0;
      }
      if (FStop || !takeJobs(run))
        return;
    }
    if (run.empty())
      continue;

    targets.clear();
    alone.clear();
    for (const int index : run) {
      targets.push_back(FTargetOf(index));
      // Several readers on a rotating disk would only make its head seek between their files: such
      // a file is read once every file before it is done, so at most one at a time, in list order.
      alone.push_back(FOptions.ReadAlone && FOptions.ReadAlone(targets.back().Path, Size(index)));
    }
    if (run.size() == 1) {
      runJob(run.front(), targets.front(), alone.front());
      continue;
    }

    paths.clear();
    algorithms.clear();
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (!alone[i]) {
        paths.append(targets[i].Path);
        algorithms.push_back(targets[i].Algorithm);
      }
    }
    std::vector<bool> readAhead(run.size(), false);
    if (!paths.isEmpty()) {
      // Told in the order of the jobs not read alone.
      const std::vector<bool> read = FOptions.ReadAhead(paths, algorithms);
      for (std::size_t i = 0, told = 0; i < run.size() && told < read.size(); ++i) {
        if (!alone[i])
          readAhead[i] = read[told++];
      }
    }
    // What was read is in memory: those jobs take no time, and their results are stored together,
    // with one look at the lock for them all. The rest may, so any worker takes them.
    done.clear();
    {
      const std::lock_guard<std::mutex> lock(FLock);
      for (std::size_t i = 0; i < run.size(); ++i)
        if (readAhead[i])
          done.push_back({run[i], &job(run[i]), {}, {}});
    }
    for (std::size_t i = 0, next = 0; i < run.size(); ++i)
      if (readAhead[i])
        computeJob(done[next++], targets[i]);
    if (!paths.isEmpty())
      FOptions.ReadAhead({}, {});
    bool waitedFor = false;
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(FLock);
      for (TDoneJob& finished : done)
        waitedFor = publish(finished) || waitedFor;
      for (std::size_t i = 0; i < run.size(); ++i) {
        if (!readAhead[i]) {
          job(run[i]).State = TState::Waiting;
          FGivenBack.insert(run[i]);
        }
      }
      --FRunsHeld;
      // Workers wait for jobs given back, or for the last run held to end before they end.
      wake = !FGivenBack.empty() || (FRunsHeld == 0 && FNext >= Count());
    }
    if (!done.empty())
      FJobDone.notify_all();
    if (waitedFor && FResultReady)
      FResultReady();
    if (wake)
      FRoom.notify_all();
  }
}

void THashPipeline::runJob(int index, const THashTarget& target, bool readAlone)
{
  TDoneJob done{index, nullptr, {}, {}};
  {
    const std::lock_guard<std::mutex> lock(FLock);
    done.State = &job(index);
  }
  try {
    if (readAlone) {
      std::unique_lock<std::mutex> lock(FLock);
      FJobDone.wait(lock, [this, index] { return FStop || allDoneBefore(index); });
    }
    // A file read alone is read from its start to its end, never in parts at once.
    const TReadInOrder inOrder(readAlone);
    computeJob(done, target);
  } catch (...) {
    done.Error = std::current_exception();
  }
  bool waitedFor = false;
  {
    const std::lock_guard<std::mutex> lock(FLock);
    waitedFor = publish(done);
  }
  FJobDone.notify_all();
  if (waitedFor && FResultReady)
    FResultReady();
}

void THashPipeline::computeJob(TDoneJob& done, const THashTarget& target)
{
  TJobState& job = *done.State;
  if (job.Abandoned || FStop)
    return;
  try {
    done.Result = FJob(target, [this, &job](std::uint64_t bytesRead) {
      FBytesDone.fetch_add(bytesRead - job.BytesRead.exchange(bytesRead), std::memory_order_relaxed);
      return !FStop.load(std::memory_order_relaxed) && !job.Abandoned.load(std::memory_order_relaxed);
    });
  } catch (...) {
    done.Error = std::current_exception();
  }
}

bool THashPipeline::publish(TDoneJob& done)
{
  done.State->State = TState::Done;
  done.State->Result = std::move(done.Result);
  done.State->Error = done.Error;
  return done.Index <= FPosition;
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
