#include "BenchSupport.h"
#include "hashing/HashAlgSHA1Engine_U.h"
#include "hashing/HashAlgSHA1_U.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* ChildCaseVariable = "VELMORA_BENCH_CHILD_CASE";
// Marks the lines of a child's figures among whatever else it writes to standard output.
constexpr const char* FigureTag = "VELMORA_BENCH_FIGURE";

long statusKiB(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ':';
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0)
      return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

std::map<std::string, std::string> reportedFigures(const std::string& output)
{
  std::map<std::string, std::string> figures;
  std::istringstream lines(output);
  std::string line;
  const std::string prefix = std::string(FigureTag) + ' ';
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) != 0)
      continue;
    const std::size_t nameEnd = line.find(' ', prefix.size());
    if (nameEnd != std::string::npos)
      figures[line.substr(prefix.size(), nameEnd - prefix.size())] = line.substr(nameEnd + 1);
  }
  return figures;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR)
      return false;
  }
  return true;
}

std::string formatted(const char* pattern, double value)
{
  char text[128];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

bool measured(std::optional<double> value)
{
  return value && !std::isnan(*value);
}

} // namespace

void TRateCollector::ReportRuns(const std::vector<Run>& reports)
{
  ConsoleReporter::ReportRuns(reports);
  for (const Run& run : reports) {
    if (run.error_occurred)
      continue;
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty())
      name += "/" + run.run_name.args;
    // Repetitions shown only as aggregates still leave their median.
    if (run.run_type == Run::RT_Aggregate) {
      if (run.aggregate_name != "median")
        continue;
      FMedians.insert(name);
      FRates[name].clear();
    } else if (FMedians.count(name) != 0) {
      continue;
    }
    for (const auto& [counter, value] : run.counters)
      FRates[name][counter].push_back(value.value);
  }
}

void TRateCollector::AddRate(const std::string& name, const std::string& counter, double value)
{
  FRates[name][counter].push_back(value);
}

std::optional<double> TRateCollector::Rate(const std::string& name, const std::string& counter) const
{
  const auto byName = FRates.find(name);
  if (byName == FRates.end())
    return std::nullopt;
  const auto byCounter = byName->second.find(counter);
  if (byCounter == byName->second.end() || byCounter->second.empty())
    return std::nullopt;
  std::vector<double> values = byCounter->second;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void RunOnce(benchmark::internal::Benchmark* benchmark)
{
  benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

std::int64_t MonotonicNanoseconds()
{
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double SecondsSince(std::int64_t startNs)
{
  return static_cast<double>(MonotonicNanoseconds() - startNs) / 1e9;
}

double ThreadCpuSeconds()
{
  struct timespec now {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds()
{
  struct timespec now {};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long PeakResidentKiB()
{
  return statusKiB("VmHWM");
}

long ResidentKiB()
{
  return statusKiB("VmRSS");
}

void ResetPeakResident()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

double TChildResult::Figure(const std::string& name) const
{
  const auto figure = Figures.find(name);
  return figure == Figures.end() ? NotMeasured : std::strtod(figure->second.c_str(), nullptr);
}

std::string TChildResult::FigureText(const std::string& name) const
{
  const auto figure = Figures.find(name);
  return figure == Figures.end() ? std::string() : figure->second;
}

TChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& extraEnvironment)
{
  TChildResult result;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    return result;

  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argStrings)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings(extraEnvironment);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string key = entry.substr(0, entry.find('=') + 1);
    const bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                      [&](const std::string& extra) { return extra.rfind(key, 0) == 0; });
    if (!replaced)
      envStrings.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : envStrings)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  // Spawned rather than forked: the window's worker threads may hold locks that a forked child would inherit.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  const std::int64_t startNs = MonotonicNanoseconds();
  pid_t pid = -1;
  const int spawnError = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawnError != 0) {
    ::close(pipeEnds[0]);
    return result;
  }

  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0)
      result.Output.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  ::close(pipeEnds[0]);

  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.EndedNs = MonotonicNanoseconds();
  result.Seconds = static_cast<double>(result.EndedNs - startNs) / 1e9;
  result.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.SystemSeconds =
      static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  result.Exited = WIFEXITED(status);
  result.ExitCode = result.Exited ? WEXITSTATUS(status) : -1;
  result.Figures = reportedFigures(result.Output);
  return result;
}

TChildResult RunShell(const std::string& script, const std::vector<std::string>& arguments)
{
  std::vector<std::string> shellArguments{"-c", script, "sh"};
  shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
  return RunChild("sh", shellArguments);
}

TChildResult RunChildCase(const std::string& caseName, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment)
{
  std::vector<std::string> environment(extraEnvironment);
  environment.push_back(std::string(ChildCaseVariable) + "=" + caseName);
  return RunChild(SelfExecutable(), arguments, environment);
}

std::string ChildCase()
{
  const char* caseName = std::getenv(ChildCaseVariable);
  return caseName != nullptr ? caseName : "";
}

void ReportFigure(const std::string& name, double value)
{
  ReportFigure(name, formatted("%.17g", value));
}

void ReportFigure(const std::string& name, const std::string& text)
{
  std::printf("%s %s %s\n", FigureTag, name.c_str(), text.c_str());
  std::fflush(stdout);
}

void ShellCommandCase(benchmark::State& state, const std::string& script, const std::vector<std::string>& arguments,
                      std::uint64_t bytes, const std::vector<std::string>& warm)
{
  double seconds = 0;
  for (auto _ : state) {
    // Untimed: the run's time is the child's alone.
    if (!ReadFilesWhole(warm)) {
      state.SkipWithError("cannot read the files to warm the page cache");
      return;
    }
    const TChildResult child = RunShell(script, arguments);
    seconds = child.Seconds;
    state.SetIterationTime(seconds);
    if (!child.Succeeded()) {
      state.SkipWithError(("the command failed: " + script).c_str());
      return;
    }
  }
  state.counters["seconds"] = seconds;
  state.counters["bytes_per_second"] = static_cast<double>(bytes) / seconds;
}

std::string SelfExecutable()
{
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::vector<std::string> ForwardedArguments(int argc, char** argv)
{
  std::vector<std::string> kept;
  for (int i = 1; i < argc; ++i) {
    const std::string arg(argv[i]);
    for (const char* prefix : {"--benchmark_filter=", "--benchmark_min_time=", "--benchmark_repetitions=",
                               "--benchmark_enable_random_interleaving=", "--benchmark_report_aggregates_only=",
                               "--benchmark_display_aggregates_only="})
      if (arg.rfind(prefix, 0) == 0)
        kept.push_back(arg);
  }
  return kept;
}

TArgumentsWithDefaults::TArgumentsWithDefaults(int argc, char** argv, const std::vector<std::string>& defaults)
{
  FStrings.assign(argv, argv + argc);
  for (const std::string& flag : defaults) {
    const std::string key = flag.substr(0, flag.find('=') + 1);
    const bool given = std::any_of(FStrings.begin() + 1, FStrings.end(),
                                   [&](const std::string& arg) { return arg.rfind(key, 0) == 0; });
    if (!given)
      FStrings.push_back(flag);
  }
  for (auto& s : FStrings)
    FPointers.push_back(s.data());
  FPointers.push_back(nullptr);
  FArgc = static_cast<int>(FStrings.size());
}

std::uint64_t TSplitMix::Next()
{
  std::uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

void TSplitMix::Fill(std::uint8_t* data, std::size_t size)
{
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = Next();
    std::memcpy(data + i, &word, std::min<std::size_t>(8, size - i));
  }
}

TBenchFolder::~TBenchFolder()
{
  std::error_code ignored;
  if (!FPath.empty() && !FKeep)
    std::filesystem::remove_all(FPath, ignored);
}

bool TBenchFolder::Create(const std::string& parent, std::uint64_t neededBytes, std::string& failure)
{
  struct statvfs space {};
  if (::statvfs(parent.c_str(), &space) != 0) {
    failure = "cannot read the free space of " + parent + ": " + std::strerror(errno);
    return false;
  }
  const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  if (available < neededBytes) {
    failure = parent + " has " + std::to_string(available >> 20) + " MiB free; the files need " +
              std::to_string(neededBytes >> 20) + " MiB";
    return false;
  }
  std::string pattern = parent + "/velmora-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    failure = "cannot create a folder in " + parent;
    return false;
  }
  FPath = pattern;
  return true;
}

bool TBenchFolder::MakeFiles(const std::string& subfolder, int count, std::uint64_t size, TFileSet& files)
{
  std::error_code error;
  std::filesystem::create_directories(PathOf(subfolder), error);
  if (error)
    return false;
  FBuffer.resize(1 << 20);
  const THashAlgSHA1Engine engine;
  const THashAlgSHA1 digestText;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/file_%05d.bin", i);
    const std::string path = PathOf(subfolder) + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return false;
    TSHA1Context context;
    engine.SHA1Init(context);
    bool written = true;
    for (std::uint64_t left = size; written && left > 0;) {
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, FBuffer.size()));
      FRandom.Fill(FBuffer.data(), piece);
      engine.SHA1Update(context, FBuffer.data(), static_cast<std::uint32_t>(piece));
      written = writeAll(fd, FBuffer.data(), piece);
      left -= piece;
    }
    THashDigest digest{};
    engine.SHA1Final(digest.data(), context);
    if (::close(fd) != 0 || !written)
      return false;
    files.Paths.push_back(path);
    files.Checksums.push_back(digestText.DigestToHex(digest));
    files.Bytes += size;
  }
  return true;
}

std::string TBenchFolder::WriteFile(const std::string& name, std::string_view bytes)
{
  const std::string path = PathOf(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return {};
  const bool written = writeAll(fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return ::close(fd) == 0 && written ? path : std::string();
}

std::string TBenchFolder::WriteNameList(const std::string& name, const std::vector<std::string>& paths)
{
  std::string names;
  for (const std::string& path : paths)
    names += path + '\0';
  return WriteFile(name, names);
}

namespace {

// Reads every file to its end; with DropFirst, after asking the kernel to drop its cached pages.
bool readToEnds(const std::vector<std::string>& paths, bool dropFirst)
{
  std::vector<char> buffer(1 << 20);
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    if (dropFirst)
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) != 0) {
      if (n < 0 && errno != EINTR)
        break;
    }
    ::close(fd);
    if (n != 0)
      return false;
  }
  return true;
}

} // namespace

bool ReadFilesWhole(const std::vector<std::string>& paths)
{
  return readToEnds(paths, false);
}

bool WarmPageCache(const std::vector<std::string>& paths)
{
  // Written back first: dirty pages stay cached, and a writeback of gigabytes under a measurement takes a core.
  ::sync();
  return readToEnds(paths, true);
}

void PrintSummary(const std::string& title, const std::vector<TSummaryRow>& rows)
{
  const TSummaryRow header{"Figure", "Reference", "Ratio", "Goal", "Verdict"};
  std::vector<TSummaryRow> lines{header};
  lines.insert(lines.end(), rows.begin(), rows.end());
  // The verdict, last, needs no padding.
  const auto padded = [](const TSummaryRow& row) {
    return std::array<const std::string*, 4>{&row.Figure, &row.Reference, &row.Ratio, &row.Goal};
  };
  std::array<std::size_t, 4> widths{};
  for (const TSummaryRow& row : lines)
    for (std::size_t i = 0; i < widths.size(); ++i)
      widths[i] = std::max(widths[i], padded(row)[i]->size());
  std::printf("\n%s\n\n", title.c_str());
  for (const TSummaryRow& row : lines) {
    std::string line;
    for (std::size_t i = 0; i < widths.size(); ++i)
      line += *padded(row)[i] + std::string(widths[i] - padded(row)[i]->size() + 2, ' ');
    line += row.Verdict;
    line.erase(line.find_last_not_of(' ') + 1);
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

std::string Shown(const char* pattern, std::optional<double> value, double divisor)
{
  return measured(value) ? formatted(pattern, *value / divisor) : "not measured";
}

std::optional<double> Ratio(std::optional<double> numerator, std::optional<double> denominator)
{
  if (!measured(numerator) || !measured(denominator) || *denominator <= 0)
    return std::nullopt;
  return *numerator / *denominator;
}

std::string Verdict(bool met)
{
  return met ? "met" : "NOT MET";
}

std::string AtMost(std::optional<double> value, double bound)
{
  return measured(value) ? Verdict(*value <= bound) : "not measured";
}

std::string AtLeast(std::optional<double> value, double bound)
{
  return measured(value) ? Verdict(*value >= bound) : "not measured";
}

TSummaryRow RateRow(const std::string& figure, std::optional<double> figureRate, const std::string& reference,
                    std::optional<double> referenceRate, std::optional<double> leastRatio)
{
  constexpr double GiB = 1024.0 * 1024 * 1024;
  const auto ratio = Ratio(figureRate, referenceRate);
  TSummaryRow row{figure + " " + Shown("%.2f GiB/s", figureRate, GiB),
                  reference + " " + Shown("%.2f GiB/s", referenceRate, GiB), Shown("%.2f", ratio), "", ""};
  if (leastRatio) {
    row.Goal = "ratio >= " + formatted("%g", *leastRatio);
    row.Verdict = AtLeast(ratio, *leastRatio);
  }
  return row;
}

bool TakeLargeFileOption(const std::string& arg, TLargeFileOptions& options)
{
  if (arg.rfind("--folder=", 0) == 0)
    options.Folder = arg.substr(9);
  else if (arg.rfind("--size-mib=", 0) == 0)
    options.SizeMiB = std::strtoull(arg.c_str() + 11, nullptr, 10);
  else if (arg == "--keep-file")
    options.KeepFile = true;
  else
    return false;
  return true;
}

bool WriteLargeFile(const TLargeFileOptions& options, TBenchFolder& folder, TFileSet& file)
{
  std::printf("Writing a %llu MiB file in %s ...\n", static_cast<unsigned long long>(options.SizeMiB),
              options.Folder.c_str());
  std::fflush(stdout);
  const std::uint64_t size = options.SizeMiB << 20;
  std::string failure = "cannot write the test file in " + options.Folder;
  if (!folder.Create(options.Folder, size, failure) || !folder.MakeFiles("file", 1, size, file) ||
      !WarmPageCache(file.Paths)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return false;
  }
  if (options.KeepFile)
    folder.Keep();
  return true;
}
