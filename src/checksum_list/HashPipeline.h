// Hashes the files of a Generate run on worker threads, in list order and ahead of the entry the
// window shows, so that reading and hashing never hold up the window.
#pragma once

#include "checksum_list/ChecksumText.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// What a job hashes: a file, with an algorithm. A checksum whose digits do not tell which of several
// algorithms gave it (128 digits: SHA-512 or BLAKE2b; 64: SHA-256, BLAKE3 or BLAKE2b-256) names the
// second as Otherwise, and the digest Expected: the file is hashed with each of the others of its
// size (BareDigitAlgorithms) when the first does not give Expected.
struct THashTarget {
  QString Path;
  THashAlgorithm Algorithm = THashAlgorithm::SHA1;
  std::optional<THashAlgorithm> Otherwise = std::nullopt;
  TChecksumText Expected = TChecksumText();
};

class THashPipeline {
public:
  // Told the bytes read so far; returns false when the file is no longer wanted.
  using TProgress = std::function<bool(std::uint64_t bytesRead)>;
  // The result of one path. Runs on a worker; an error it throws is rethrown by Take().
  using TJob = std::function<TChecksumResult(const THashTarget& target, const TProgress& progress)>;
  // True for a file that must be read alone and in list order: reading it would make a disk seek.
  // Told the file's size when the sizes measured for the progress have reached it.
  using TReadAlone = std::function<bool(const QString& path, std::optional<std::uint64_t> size)>;
  // The size of a path's file, for the progress shown; none when it has no size to read.
  using TFileSize = std::function<std::optional<std::uint64_t>(const QString& path)>;
  // The file of a job. Called on the workers: it may only read what stays as it is while the
  // pipeline lives. A list of a million paths is thus never copied for a run.
  using TTargetOf = std::function<THashTarget(int index)>;

  // Told the paths of jobs in a row (files read alone left out), on a worker, to read together
  // those it can, and beside each its target's algorithm: it tells which it read. The worker then
  // runs those jobs at once, tells no paths to let go of what was read, and gives the other jobs
  // back to every worker: a file that takes long never holds up one after it.
  using TReadAhead =
      std::function<std::vector<bool>(const QStringList& paths, const std::vector<THashAlgorithm>& algorithms)>;

  struct TOptions {
    int Workers = 2;
    // How many jobs beyond the one the window shows may be started.
    int MaxAhead = 16;
    TReadAlone ReadAlone;
    TFileSize FileSize;
    // How many jobs in a row a worker takes at once to read ahead, room ahead allowing.
    int Batch = 1;
    TReadAhead ReadAhead;
  };

  // Starts the workers on the first jobs. ResultReady is called from a worker when the job the
  // window waits for is done.
  THashPipeline(int count, TTargetOf targetOf, TJob job, std::function<void()> resultReady, TOptions options);
  // Abandons what is still running and waits for the workers: never longer than one read.
  ~THashPipeline();
  THashPipeline(const THashPipeline&) = delete;
  THashPipeline& operator=(const THashPipeline&) = delete;

  int Count() const { return FCount; }
  // The window has reached this job: workers may start jobs up to MaxAhead beyond it.
  void Advance(int index);
  // The window moves to First, and on over the jobs done from there, whose results go to Results (by
  // index) with one look at the lock for them all; returns the first job not done (Count() when all
  // are). Rethrows the error of a job taken.
  int TakeDone(int first, std::vector<std::optional<TChecksumResult>>& results);
  // Waits at most Limit for the job to be done (no wait past the last job): the workers wake the
  // waiting thread once for each run of jobs they store, not for every file.
  void WaitFor(int index, std::chrono::milliseconds limit);
  // The job's result once it is done, waiting at most Limit for it; rethrows the job's error.
  std::optional<TChecksumResult> Take(int index, std::chrono::milliseconds limit = std::chrono::milliseconds(0));
  // The job's result is not wanted: it is never started, or abandoned if it runs.
  void Skip(int index);
  // Every job has been started or skipped: no worker takes another.
  bool AllStarted() const;

  // For the progress shown: bytes read of a job so far, and its size once known.
  std::uint64_t BytesRead(int index) const;
  std::optional<std::uint64_t> Size(int index) const;
  // Bytes read by every job so far, and the size of all the files once every size is known.
  std::uint64_t BytesDone() const { return FBytesDone.load(std::memory_order_relaxed); }
  std::optional<std::uint64_t> TotalSize() const;

private:
  enum class TState { Waiting, Running, Done, Skipped };
  struct TJobState {
    TState State = TState::Waiting;
    TChecksumResult Result;
    std::exception_ptr Error;
    std::atomic<std::uint64_t> BytesRead{0};
    std::atomic<bool> Abandoned{false};
  };
  // Job states are kept for the jobs around the window only, in blocks made as jobs are reached
  // and freed once every job in them is done: a run over a million files holds a few blocks.
  static constexpr int JobsPerBlock = 1024;

  void work();
  // Under FLock: the jobs a worker takes next, into Run (empty when it must wait); false when no
  // job is left for it.
  bool takeJobs(std::vector<int>& run);
  // A job's result, made outside the lock and stored under it.
  struct TDoneJob {
    int Index;
    TJobState* State;
    TChecksumResult Result;
    std::exception_ptr Error;
  };
  // Runs one job that a worker took; ReadAlone tells whether it waits for every job before it.
  void runJob(int index, const THashTarget& target, bool readAlone);
  // The job's result into Done, unless it was abandoned; never throws.
  void computeJob(TDoneJob& done, const THashTarget& target);
  // Under FLock: the job is done with its result; true when the window waits for it already.
  bool publish(TDoneJob& done);
  void measureSizes();
  // Under FLock: the window has reached this job; true when waiting workers have room again.
  bool advance(int index);
  // Under FLock: the job's state, its block made if need be.
  TJobState& job(int index);
  // Under FLock: every job before this one is done or skipped.
  bool allDoneBefore(int index);
  // Under FLock: frees the blocks that every job has left.
  void freeBlocksBehind();

  const int FCount;
  const TTargetOf FTargetOf;
  const TJob FJob;
  const std::function<void()> FResultReady;
  const TOptions FOptions;
  std::vector<std::unique_ptr<TJobState[]>> FBlocks;
  int FFreedBlocks = 0;
  // The size of each job's file, -1 until it is known.
  std::unique_ptr<std::atomic<std::int64_t>[]> FSizes;

  mutable std::mutex FLock;
  // Workers wait for room ahead of the window; the window and files read alone wait for jobs done.
  std::condition_variable FRoom;
  std::condition_variable FJobDone;
  int FNext = 0;
  // Jobs before FNext that a worker took and gave back, waiting again; taken before FNext.
  std::set<int> FGivenBack;
  // Runs of several jobs that workers hold: until they end, jobs may still be given back.
  int FRunsHeld = 0;
  int FPosition = 0;
  int FDonePrefix = 0;
  // Workers waiting for room ahead of the window, which only Advance makes.
  int FRoomWaiters = 0;

  std::atomic<bool> FStop{false};
  std::atomic<std::uint64_t> FBytesDone{0};
  std::atomic<bool> FSized{false};
  std::atomic<std::uint64_t> FTotalSize{0};
  // The workers run on threads kept from one pipeline to the next; these are this one's still running.
  int FWorkersRunning = 0;
  std::condition_variable FWorkerEnded;
};
