#include "command_line/CommandLine.h"
#include "command_line/ConsoleRuns.h"
#include "file_system/PathText.h"
#include "main_window/ProductInfo.h"
#include "main_window/SHA1Forms.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

constexpr const char* NoDisplayText =
    "velmora: the window needs a display, and none can be reached; --check and --create need none\n";

} // namespace

int main(int argc, char* argv[])
{
  // Every thread allocates from one arena, so that what the Generate run's workers allocate for the
  // entries goes back to the system with them (the workers' own arenas kept 124 MiB after Clear All
  // of a million entries).
  ::mallopt(M_ARENA_MAX, 1);
  // Started by the shell's program for the window; run alone, it still answers as that one does.
  const TCommandLine line = ParseProgramArguments(argc, argv);
  if (const std::optional<int> status = RunWithoutWindow(line))
    return *status;

  // Without a display Qt would abort with advice about reinstalling; the user learns what works instead.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fputs(NoDisplayText, stderr);
    return ExitTrouble;
  }
  // A display that is named but cannot be reached ends in a fatal message from Qt, before any window.
  // Its warnings on the way are kept back until the start is known to have worked.
  static QStringList startMessages;
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
      std::fputs(NoDisplayText, stderr);
      std::_Exit(ExitTrouble);
    }
    startMessages.append(message);
  });
  // Qt's own options (-reverse, -qwindowtitle, -style, ...) would change the window: Qt sees none.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication app(qtArgc, argv);
  qInstallMessageHandler(nullptr);
  for (const QString& message : std::as_const(startMessages))
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  // No display name: Qt would add it to every caption, and a box's caption is its kind alone.
  QApplication::setApplicationName(ProductTitle);
  QApplication::setDesktopFileName(QStringLiteral("velmora"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.svg")));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(13);
  QApplication::setFont(font);

  const auto platform = CreateQtPlatform();
  TSHA1Form SHA1Form(*platform);
  SHA1Form.show();
  if (!line.Paths.isEmpty()) {
    QStringList paths;
    for (const QString& path : line.Paths)
      paths.append(AbsolutePath(path));
    QTimer::singleShot(0, &SHA1Form, [&SHA1Form, paths] { SHA1Form.OpenPaths(paths); });
  }
  return app.exec();
}
