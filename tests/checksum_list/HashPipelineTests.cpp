// The pipeline under a Generate run, without a window: a long run's results come in list order,
// skipped jobs never reach the caller, and files read alone wait for every file before them.
#include "checksum_list/HashPipeline.h"
#include "hashing/FileBlocks.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A result that names the job it came from.
TChecksumResult resultOf(const QString& path)
{
  TChecksumResult result{TChecksumResult::TKind::Digest, {}};
  const QByteArray bytes = path.toLatin1();
  std::copy(bytes.begin(), bytes.end(), result.Digest.begin());
  return result;
}

// The jobs' algorithms, which go with their paths to the read ahead.
THashAlgorithm algorithmOf(int job)
{
  return job % 3 == 1 ? THashAlgorithm::BLAKE3 : THashAlgorithm::SHA1;
}

// Run with workers taking one job at a time, and several at once with their paths told ahead.
class HashPipelineBatch : public ::testing::TestWithParam<int> {};

TEST_P(HashPipelineBatch, ALongRunGivesEveryResultInOrderAndNoSkippedOne)
{
  // Several thousand jobs: the run passes through many blocks of job states.
  constexpr int Count = 5000;
  const int batch = GetParam();
  // What each worker was told ahead and has not yet been told to let go of.
  std::mutex toldLock;
  std::map<std::thread::id, QStringList> told;
  const auto toldAhead = [&]() -> QStringList& {
    const std::lock_guard<std::mutex> lock(toldLock);
    return told[std::this_thread::get_id()];
  };
  std::atomic<int> toldTimes{0};
  std::atomic<int> misfits{0};
  // Jobs run by the worker their paths were told to.
  std::atomic<int> ranTold{0};
  std::atomic<int> readAloneRunning{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> skippedRan{0};
  const auto skipped = [](int i) { return i % 7 == 3 || (i >= 2000 && i < 3100); };
  const auto readAlone = [](const QString& path, std::optional<std::uint64_t>) { return path.endsWith(u'0'); };
  THashPipeline pipeline(
      Count,
      [](int i) {
        return THashTarget{QString::number(i), algorithmOf(i)};
      },
      [&](const THashTarget& target, const THashPipeline::TProgress& progress) {
        const QString& path = target.Path;
        // A file read alone, or not read ahead, runs as a job of its own.
        if (toldAhead().contains(path) && (readAlone(path, std::nullopt) || path.endsWith(u'5')))
          ++misfits;
        ranTold += toldAhead().contains(path) ? 1 : 0;
        if (path.toInt() >= 2100 && path.toInt() < 3100)
          ++skippedRan;
        if (readAlone(path, std::nullopt)) {
          overlapped = overlapped || readAloneRunning++ > 0;
          std::this_thread::sleep_for(50us);
          --readAloneRunning;
        }
        progress(1);
        return resultOf(path);
      },
      [] {},
      {3, 16, readAlone, [](const QString&) { return std::optional<std::uint64_t>(1); }, batch,
       [&](const QStringList& paths, const std::vector<THashAlgorithm>& algorithms) {
         // Told, then told to let go, before being told again.
         QStringList& toldHere = toldAhead();
         if (toldHere.isEmpty() == paths.isEmpty())
           ++misfits;
         if (algorithms.size() != std::size_t(paths.size()))
           ++misfits;
         for (std::size_t i = 0; i < algorithms.size() && i < std::size_t(paths.size()); ++i)
           misfits += algorithms[i] == algorithmOf(paths[qsizetype(i)].toInt()) ? 0 : 1;
         toldTimes += paths.isEmpty() ? 0 : 1;
         // Files whose names end in 5 are said not to be read: their jobs are given back.
         std::vector<bool> read;
         toldHere.clear();
         for (const QString& path : paths) {
           read.push_back(!path.endsWith(u'5'));
           if (read.back())
             toldHere.append(path);
         }
         return read;
       }});
  ASSERT_EQ(pipeline.Count(), Count);
  for (int i = 0; i < Count; ++i) {
    if (skipped(i)) {
      pipeline.Skip(i);
      continue;
    }
    pipeline.Advance(i);
    std::optional<TChecksumResult> result;
    while (!(result = pipeline.Take(i, 10ms))) {
    }
    ASSERT_EQ(result->Digest, resultOf(QString::number(i)).Digest) << i;
  }
  EXPECT_FALSE(overlapped) << "files read alone are read one at a time";
  // A skipped job may have run ahead of its turn, but never beyond the room ahead of the last one taken.
  EXPECT_EQ(skippedRan.load(), 0);
  for (int i = 0; i < 1000 && pipeline.TotalSize() == std::nullopt; ++i)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(pipeline.TotalSize(), std::optional<std::uint64_t>(Count));
  EXPECT_EQ(pipeline.Size(Count - 1), std::optional<std::uint64_t>(1));
  EXPECT_EQ(misfits.load(), 0);
  EXPECT_EQ(toldTimes > 0, batch > 1);
  EXPECT_EQ(ranTold > Count / 2, batch > 1);
}

INSTANTIATE_TEST_SUITE_P(JobsTakenAtOnce, HashPipelineBatch, ::testing::Values(1, 6));

// Jobs a worker took together and gave back unread are every worker's again: two large files
// given back are hashed at once, not one after the other by the worker that took them.
TEST(HashPipeline, JobsGivenBackAreTakenByEveryWorker)
{
  constexpr int Count = 4;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  THashPipeline pipeline(
      Count, [](int i) { return THashTarget{QString::number(i)}; },
      [&](const THashTarget& target, const THashPipeline::TProgress&) {
        const int now = ++running;
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Long enough for the other worker to start one of its own.
        for (int ms = 0; ms < 2000 && most < 2; ++ms)
          std::this_thread::sleep_for(1ms);
        --running;
        return resultOf(target.Path);
      },
      [] {}, {2, 16, {}, {}, Count, [](const QStringList& paths, const std::vector<THashAlgorithm>&) {
                // Slow enough for the other worker to find every job taken meanwhile.
                if (!paths.isEmpty())
                  std::this_thread::sleep_for(20ms);
                return std::vector<bool>(paths.size(), false);
              }});
  for (int i = 0; i < Count; ++i) {
    pipeline.Advance(i);
    while (!pipeline.Take(i, 10ms)) {
    }
  }
  EXPECT_EQ(most.load(), 2);
}

// The shell takes results in runs: every job done from the one it waits for, in order, up to the first
// still running; the window then waits there, and a job's error comes out where its result would.
TEST(HashPipeline, ResultsAreTakenInRunsUpToTheFirstJobNotDone)
{
  std::mutex lock;
  std::condition_variable released;
  bool release = false;
  THashPipeline pipeline(
      6, [](int i) { return THashTarget{QString::number(i)}; },
      [&](const THashTarget& target, const THashPipeline::TProgress&) {
        if (target.Path == u"3") {
          std::unique_lock<std::mutex> guard(lock);
          released.wait(guard, [&] { return release; });
        }
        if (target.Path == u"4")
          throw std::runtime_error("job 4 failed");
        return resultOf(target.Path);
      },
      [] {}, {2, 16, {}, {}, 1, {}});
  std::vector<std::optional<TChecksumResult>> results(6);
  int next = 0;
  for (int tries = 0; tries < 5000 && next < 3; ++tries) {
    next = pipeline.TakeDone(next, results);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(next, 3) << "job 3 still runs: the run stops before it";
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(results[std::size_t(i)]->Digest, resultOf(QString::number(i)).Digest) << i;
  EXPECT_FALSE(results[3].has_value());
  {
    const std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  released.notify_all();
  bool thrown = false;
  for (int tries = 0; tries < 5000 && !thrown; ++tries) {
    try {
      next = pipeline.TakeDone(next, results);
    } catch (const std::runtime_error& error) {
      thrown = std::string(error.what()) == "job 4 failed";
    }
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(results[3]->Digest, resultOf(QStringLiteral("3")).Digest) << "taken before the failed one";
}

// A pipeline started while another's workers hold every processor starts with one worker, so it never
// waits for the other, and takes more only as the other's end: more would only take turns with them.
TEST(HashPipeline, APipelineStartedBesideABusyOneTakesProcessorsAsTheyFree)
{
  const int processors = std::max(2, UsableProcessors());
  std::mutex lock;
  std::condition_variable changed;
  int busyRunning = 0;
  bool releaseBusy = false;
  bool releaseFirst = false;
  {
    THashPipeline busy(
        processors, [](int i) { return THashTarget{QString::number(i)}; },
        [&](const THashTarget& target, const THashPipeline::TProgress&) {
          std::unique_lock<std::mutex> guard(lock);
          ++busyRunning;
          changed.notify_all();
          changed.wait(guard, [&] { return releaseBusy; });
          return resultOf(target.Path);
        },
        [] {}, {processors, processors, {}, {}, 1, {}});
    {
      std::unique_lock<std::mutex> guard(lock);
      ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return busyRunning == processors; }));
    }
    THashPipeline beside(
        2, [](int i) { return THashTarget{QString::number(i)}; },
        [&](const THashTarget& target, const THashPipeline::TProgress&) {
          if (target.Path == u"0") {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return releaseFirst; });
          }
          return resultOf(target.Path);
        },
        [] {}, {2, 16, {}, {}, 1, {}});
    // Its one worker is held by its first job: the second waits for a processor.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(beside.Take(1).has_value());
    {
      const std::lock_guard<std::mutex> guard(lock);
      releaseBusy = true;
    }
    changed.notify_all();
    EXPECT_TRUE(beside.Take(1, 10s).has_value()) << "a processor freed by the busy pipeline takes the second job";
    EXPECT_FALSE(beside.Take(0).has_value());
    {
      const std::lock_guard<std::mutex> guard(lock);
      releaseFirst = true;
    }
    changed.notify_all();
    EXPECT_TRUE(beside.Take(0, 10s).has_value());
  }
  // No job at all starts no worker, and ends at once.
  const THashPipeline none(
      0, [](int) { return THashTarget{}; },
      [](const THashTarget&, const THashPipeline::TProgress&) { return TChecksumResult(); }, [] {},
      {processors, 16, {}, {}, 1, {}});
}

// Ending a pipeline abandons the jobs that run (their progress says so) and starts no other.
TEST(HashPipeline, ARunLeftHalfWayAbandonsItsRunningJobsAndStartsNoMore)
{
  std::atomic<int> started{0};
  std::atomic<int> abandoned{0};
  std::atomic<int> outlasted{0};
  {
    THashPipeline pipeline(
        100'000, [](int i) { return THashTarget{QString::number(i)}; },
        [&](const THashTarget& target, const THashPipeline::TProgress& progress) {
          const QString& path = target.Path;
          ++started;
          // Long enough to outlast any test run; only the pipeline's end stops it sooner.
          for (int ms = 0; ms < 60'000; ++ms) {
            if (!progress(0)) {
              ++abandoned;
              return resultOf(path);
            }
            std::this_thread::sleep_for(1ms);
          }
          ++outlasted;
          return resultOf(path);
        },
        [] {}, {2, 8, {}, {}, 1, {}});
    pipeline.Advance(5);
    EXPECT_FALSE(pipeline.Take(5).has_value());
    EXPECT_EQ(pipeline.BytesRead(3000), 0u) << "a job far ahead has read nothing";
    for (int i = 0; i < 5000 && started < 2; ++i)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(started.load(), 2) << "both workers run a job";
  }
  EXPECT_EQ(started.load(), 2) << "no job starts once the pipeline ends";
  EXPECT_EQ(abandoned.load(), 2) << "every running job was told to stop";
  EXPECT_EQ(outlasted.load(), 0);
}

} // namespace
