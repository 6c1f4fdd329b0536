#include "main_window/ProductInfo.h"
#include "main_window/SHA1Forms.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
  QApplication app(argc, argv);
  QApplication::setApplicationName(ProductTitle);
  QApplication::setApplicationDisplayName(ProductTitle);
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
