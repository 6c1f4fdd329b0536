// Where the program keeps the user's settings, as its manual page tells the user.
#include "platform/Platform.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(QtSettings, TheManualPageNamesTheFileTheSettingsAreKeptIn)
{
  QFile page(QStringLiteral(VELMORA_MAN_PAGE));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text));
  // The page names the file under the configuration folder's default place.
  const QRegularExpressionMatch named =
      QRegularExpression(QStringLiteral(R"(\.SH FILES\n\.TP\n\.I ~/\.config/(\S+)\n)")).match(QString::fromUtf8(page.readAll()));
  ASSERT_TRUE(named.hasMatch());
  const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  EXPECT_EQ(configFolder + u'/' + named.captured(1), SettingsFileName());
}

} // namespace
