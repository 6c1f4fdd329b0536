// Runs a block in a forked child, optionally as an unprivileged user, and hands its result to the parent.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

// How a child ended; Code is the block's result when it returned normally.
struct TChildResult {
  enum class TEnd { Returned, Threw, CouldNotDropRoot, Crashed, CouldNotFork };
  TEnd End = TEnd::CouldNotFork;
  int Code = 0;

  bool operator==(const TChildResult&) const = default;
};

// What a test expects when the block ends by returning Code.
inline TChildResult ChildReturned(int code)
{
  return {TChildResult::TEnd::Returned, code};
}

inline void PrintTo(const TChildResult& result, std::ostream* out)
{
  switch (result.End) {
  case TChildResult::TEnd::Returned:
    *out << "the block returned " << result.Code;
    break;
  case TChildResult::TEnd::Threw:
    *out << "the block threw an exception";
    break;
  case TChildResult::TEnd::CouldNotDropRoot:
    *out << "the child could not give up root";
    break;
  case TChildResult::TEnd::Crashed:
    *out << "the child ended abnormally, wait status " << result.Code;
    break;
  case TChildResult::TEnd::CouldNotFork:
    *out << "no child could be started";
    break;
  }
}

namespace child_process_detail {

// One byte through a pipe tells the parent how far the child got; the exit code carries the result.
constexpr char Ready = 'R';
constexpr char Threw = 'T';

// The user and group a child runs as after giving up root, looked up before forking.
struct TNobody {
  uid_t Uid = 65534;
  gid_t Gid = 65534;
};

inline TNobody Nobody()
{
  TNobody nobody;
  if (const passwd* entry = ::getpwnam("nobody")) {
    nobody.Uid = entry->pw_uid;
    nobody.Gid = entry->pw_gid;
  }
  return nobody;
}

// Supplementary groups first: while still root, root's groups (group 0 among them) would stay.
inline bool DropRoot(const TNobody& nobody)
{
  if (::setgroups(0, nullptr) != 0 || ::setgid(nobody.Gid) != 0 || ::setuid(nobody.Uid) != 0)
    return false;
  // A drop that took leaves no way back.
  return ::geteuid() != 0 && ::getegid() != 0 && ::setuid(0) != 0;
}

template <typename Block>
TChildResult Run(Block&& block, bool dropRoot)
{
  const bool asRoot = dropRoot && ::geteuid() == 0;
  const TNobody nobody = asRoot ? Nobody() : TNobody{};
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    return {TChildResult::TEnd::CouldNotFork, errno};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return {TChildResult::TEnd::CouldNotFork, errno};
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (asRoot && !DropRoot(nobody))
      ::_exit(1);
    int code = 0;
    char stage = Ready;
    try {
      code = block();
    } catch (...) {
      stage = Threw;
    }
    (void)!::write(pipeEnds[1], &stage, 1);
    // No exit handlers: the parent's objects, copied into the child, are the parent's to tear down.
    ::_exit(code & 0xFF);
  }
  ::close(pipeEnds[1]);
  char stage = 0;
  ssize_t got;
  do
    got = ::read(pipeEnds[0], &stage, 1);
  while (got < 0 && errno == EINTR);
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR)
      return {TChildResult::TEnd::Crashed, -1};
  if (!WIFEXITED(status))
    return {TChildResult::TEnd::Crashed, status};
  if (got != 1)
    return {asRoot ? TChildResult::TEnd::CouldNotDropRoot : TChildResult::TEnd::Crashed, status};
  if (stage == Threw)
    return {TChildResult::TEnd::Threw, 0};
  return ChildReturned(WEXITSTATUS(status));
}

} // namespace child_process_detail

// Runs Block, an int() callable returning 0 to 255, in a forked child and returns how it ended.
template <typename Block>
TChildResult RunInChild(Block&& block)
{
  return child_process_detail::Run(block, false);
}

// As RunInChild, but a child of root gives up root for nobody first: root would read and write anything.
template <typename Block>
TChildResult RunAsUnprivileged(Block&& block)
{
  return child_process_detail::Run(block, true);
}

// Runs Arguments (the program first) in Folder with no input, its output dropped and its errors into
// ErrorFile, and waits for it: its exit status, 128 and the signal that ended it, or -1 when it could not run.
// Setup, a bool() callable, runs in the child first (a limit, giving up root); false ends it there.
template <typename Setup>
int RunProgram(const std::vector<std::string>& arguments, const std::string& folder, const std::string& errorFile,
               Setup&& setup)
{
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0)
    return -1;
  if (child == 0) {
    const int none = ::open("/dev/null", O_RDWR);
    const int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (none < 0 || errors < 0 || ::dup2(none, STDIN_FILENO) < 0 || ::dup2(none, STDOUT_FILENO) < 0 ||
        ::dup2(errors, STDERR_FILENO) < 0 || ::chdir(folder.c_str()) != 0 || !setup())
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
