#include "BenchSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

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

void PrintRatio(const std::string& label, std::optional<double> numerator, std::optional<double> denominator)
{
  if (!numerator || !denominator || *denominator <= 0)
    std::printf("%s: not measured in this run\n", label.c_str());
  else
    std::printf("%s: %.2f\n", label.c_str(), *numerator / *denominator);
  std::fflush(stdout);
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

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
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
  result.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.Exited = WIFEXITED(status);
  result.ExitCode = result.Exited ? WEXITSTATUS(status) : -1;
  return result;
}

double ThreadCpuSeconds()
{
  struct timespec now {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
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
