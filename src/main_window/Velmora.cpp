#include "command_line/CommandLine.h"
#include "command_line/ConsoleRuns.h"
#include "main_window/ProductInfo.h"
#include "main_window/SHA1Forms.h"
#include "platform/PathText.h"
#include "platform/Platform.h"
#include "text/EscapedUtf8.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <malloc.h>

int main(int argc, char* argv[])
{
  // Every thread allocates from one arena, so that what the Generate run's workers allocate for the
  // entries goes back to the system with them (the workers' own arenas kept 124 MiB after Clear All
  // of a million entries).
  ::mallopt(M_ARENA_MAX, 1);
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments.append(DecodeEscapedUtf8(argv[i]));
  const TCommandLine line = ParseCommandLine(arguments);
  switch (line.Mode) {
  case TCommandLine::TMode::Help:
    std::fputs(HelpText().toUtf8().constData(), stdout);
    return ExitAllOk;
  case TCommandLine::TMode::Version:
    std::fputs(VersionText().toUtf8().constData(), stdout);
    return ExitAllOk;
  case TCommandLine::TMode::Mistake:
    std::fprintf(stderr, "velmora: %s\nTry \"velmora --help\" for more.\n",
                 EncodeEscapedUtf8(line.Mistake).constData());
    return ExitTrouble;
  // Without a window, and without a display: no GUI class is created.
  case TCommandLine::TMode::Check:
    return RunCheck(line, stdout, stderr);
  case TCommandLine::TMode::Create:
    return RunCreate(line, stdout, stderr);
  case TCommandLine::TMode::Window:
    break;
  }

  // Qt's own options (-reverse, -qwindowtitle, -style, ...) would change the window: Qt sees none.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication app(qtArgc, argv);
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
