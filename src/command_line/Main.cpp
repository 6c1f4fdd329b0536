// The program as the shell starts it: checks and lists with QtCore alone, so that a script that
// checks one file at a time pays for no window. The window is a program of its own, started in
// this one's place with the same arguments.
#include "command_line/CommandLine.h"
#include "command_line/ConsoleRuns.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace {

// The window's program: beside this one in a build tree, else where the package installs it.
QByteArray windowProgram()
{
  QByteArray self(4096, '\0');
  const ssize_t size = ::readlink("/proc/self/exe", self.data(), std::size_t(self.size()));
  if (size <= 0 || size >= self.size())
    return QByteArrayLiteral(VELMORA_WINDOW_INSTALLED);
  self.truncate(size);
  const QByteArray folder = self.left(self.lastIndexOf('/') + 1);
  const QByteArray beside = folder + "velmora-window";
  return ::access(beside.constData(), X_OK) == 0 ? beside : folder + VELMORA_WINDOW_FROM_BINDIR;
}

} // namespace

int main(int argc, char* argv[])
{
  // As the window does: what worker threads allocate goes back to the system with them.
  ::mallopt(M_ARENA_MAX, 1);
  if (const std::optional<int> status = RunWithoutWindow(ParseProgramArguments(argc, argv)))
    return *status;
  const QByteArray window = windowProgram();
  ::execv(window.constData(), argv);
  const int error = errno;
  std::fprintf(stderr, "velmora: cannot start the window \"%s\": %s\n", window.constData(), std::strerror(error));
  return ExitTrouble;
}
