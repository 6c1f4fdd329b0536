#include "FileParts.h"

#include "file_system/ReadBuffer.h"
#include "file_system/RegularFileOpen.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

std::function<void(std::size_t Part)> FilePartStarted;

namespace {

// How often the thread that owns a file tells its progress while helpers finish the last parts.
constexpr std::chrono::milliseconds ProgressEvery(10);

// One file read in parts: what the threads that read it share.
struct TSplitFile {
  int Fd;
  std::uint64_t Size;
  std::uint64_t PartBytes;
  std::size_t Parts;
  const TFileParts& Handler;
  std::atomic<std::size_t> Next{0};
  std::atomic<std::uint64_t> BytesRead{0};
  std::atomic<bool> Stop{false};
  // The first failure, 0 while there is none.
  std::atomic<int> Failure{0};
  // Under the helpers' lock: how many more may join, and how many are reading its parts.
  int HelpersWanted = 0;
  int HelpersIn = 0;
};

void fail(TSplitFile& file, int error)
{
  int none = 0;
  file.Failure.compare_exchange_strong(none, error);
  file.Stop = true;
}

// One part's blocks, in order, to the file's handler; AfterBlock, if given, may stop the file.
void readPart(TSplitFile& file, std::size_t part, std::uint8_t* buffer, const std::function<bool()>* afterBlock)
{
  if (FilePartStarted)
    FilePartStarted(part);
  std::uint64_t offset = part * file.PartBytes;
  const std::uint64_t end = std::min(offset + file.PartBytes, file.Size);
  while (offset < end) {
    if (file.Stop.load(std::memory_order_relaxed))
      return;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(ReadBlockSize, end - offset));
    ssize_t read;
    while ((read = ::pread(file.Fd, buffer, wanted, static_cast<off_t>(offset))) < 0 && errno == EINTR) {
    }
    // Nothing where the file had bytes when it was opened: it was cut short meanwhile.
    if (read <= 0)
      return fail(file, read < 0 ? errno : FileChangedError);
    try {
      file.Handler.Consume(part, buffer, static_cast<std::size_t>(read));
    } catch (...) {
      return fail(file, ENOMEM);
    }
    offset += static_cast<std::uint64_t>(read);
    file.BytesRead.fetch_add(static_cast<std::uint64_t>(read), std::memory_order_relaxed);
    if (afterBlock && !(*afterBlock)())
      return;
  }
  try {
    file.Handler.Done(part);
  } catch (...) {
    fail(file, ENOMEM);
  }
}

// Parts of the file, one after another, until none is left or the file is stopped.
void readParts(TSplitFile& file, std::uint8_t* buffer, const std::function<bool()>* afterBlock)
{
  while (!file.Stop.load(std::memory_order_relaxed)) {
    const std::size_t part = file.Next.fetch_add(1, std::memory_order_relaxed);
    if (part >= file.Parts)
      return;
    readPart(file, part, buffer, afterBlock);
  }
}

// Threads kept to read other threads' files' parts, each with its own buffer, made once.
class TPartHelpers {
public:
  static TPartHelpers& Get()
  {
    static TPartHelpers helpers;
    return helpers;
  }
  ~TPartHelpers()
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FWork.notify_all();
    for (std::thread& thread : FThreads)
      thread.join();
  }
  TPartHelpers(const TPartHelpers&) = delete;
  TPartHelpers& operator=(const TPartHelpers&) = delete;

  // The file's parts are there for up to Helpers helpers to take.
  void Offer(TSplitFile& file, int helpers)
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      file.HelpersWanted = helpers;
      FFiles.push_back(&file);
      FWanted += helpers;
      // Threads are made as files first want them, and kept: no more than one file asks for, or than
      // the processors this process may use.
      const int most = std::max(helpers, UsableProcessors() - 1);
      while (static_cast<int>(FThreads.size()) - FBusy < FWanted && static_cast<int>(FThreads.size()) < most)
        FThreads.emplace_back([this] { serve(); });
    }
    FWork.notify_all();
  }

  // No helper joins the file from now on; returns once those that joined have left it, calling Tick
  // every so often meanwhile.
  void Withdraw(TSplitFile& file, const std::function<void()>& tick)
  {
    std::unique_lock<std::mutex> lock(FLock);
    FFiles.erase(std::find(FFiles.begin(), FFiles.end(), &file));
    FWanted -= file.HelpersWanted;
    file.HelpersWanted = 0;
    while (file.HelpersIn > 0) {
      if (!FLeft.wait_for(lock, ProgressEvery, [&file] { return file.HelpersIn == 0; })) {
        lock.unlock();
        tick();
        lock.lock();
      }
    }
  }

private:
  TPartHelpers() = default;

  // Under FLock: a file with parts left that wants another helper.
  TSplitFile* wanting() const
  {
    for (TSplitFile* file : FFiles)
      if (file->HelpersWanted > 0 && file->Next.load(std::memory_order_relaxed) < file->Parts)
        return file;
    return nullptr;
  }

  void serve()
  {
    const TReadBuffer buffer(ReadBlockSize);
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      FWork.wait(lock, [this] { return FStop || wanting() != nullptr; });
      if (FStop)
        return;
      TSplitFile& file = *wanting();
      --file.HelpersWanted;
      --FWanted;
      ++file.HelpersIn;
      ++FBusy;
      lock.unlock();
      readParts(file, buffer.Data(), nullptr);
      lock.lock();
      --FBusy;
      --file.HelpersIn;
      FLeft.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FWork;
  std::condition_variable FLeft;
  std::vector<TSplitFile*> FFiles;
  // Helpers the files offered still want, and helpers reading a part.
  int FWanted = 0;
  int FBusy = 0;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

} // namespace

int ReadFileParts(int Fd, std::uint64_t Size, std::uint64_t PartBytes, int Threads, const TFileParts& Parts,
                  const TReadProgress& Progress, std::uint8_t* Buffer)
{
  TSplitFile file{Fd, Size, PartBytes, static_cast<std::size_t>((Size + PartBytes - 1) / PartBytes), Parts};
  bool stopped = false;
  std::uint64_t told = 0;
  // Progress is told on this thread only, and never again once it said stop.
  const std::function<bool()> tell = [&] {
    if (stopped || !Progress)
      return !stopped;
    told = file.BytesRead.load(std::memory_order_relaxed);
    stopped = !Progress(told);
    if (stopped)
      file.Stop = true;
    return !stopped;
  };
  const int helpers =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(Threads, 1) - 1), file.Parts - 1));
  if (helpers > 0)
    TPartHelpers::Get().Offer(file, helpers);
  readParts(file, Buffer, &tell);
  if (helpers > 0)
    TPartHelpers::Get().Withdraw(file, [&] {
      if (!file.Stop.load(std::memory_order_relaxed))
        tell();
    });
  if (stopped)
    return PartsStopped;
  if (const int failure = file.Failure.load())
    return failure;
  // The parts the helpers read last are told too.
  if (told < Size && (tell(), stopped))
    return PartsStopped;
  return 0;
}
