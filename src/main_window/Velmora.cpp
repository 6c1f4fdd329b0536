#include "main_window/ProductInfo.h"
#include "main_window/SHA1Forms.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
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
  return app.exec();
}
