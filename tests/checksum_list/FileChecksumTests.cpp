// The one door through which the window hashes a file.
#include "checksum_list/FileChecksum.h"
#include "support/Oracle.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(FileChecksumText, ChecksumOfFilesAroundTheChunkSize)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (int size : {0, 55, 56, 64, 1023, 1024, 1025, 2048}) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
      bytes[i] = static_cast<char>(i * 7 + 1);
    QFile file(dir.filePath(QString("f%1.bin").arg(size)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_EQ(FileChecksumText(file.fileName()).toStdString(), OracleSha1Hex(bytes.constData(), bytes.size()))
        << size << " bytes";
  }
}

TEST(FileChecksumText, NonAsciiFileNamesAreFound)
{
  QTemporaryDir dir;
  const QString path = dir.filePath(QString::fromUtf8("Ünïcødé – 文件.txt"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("abc");
  file.close();
  EXPECT_EQ(FileChecksumText(path), QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
}

TEST(FileChecksumText, WhatCannotBeHashedGivesError)
{
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& path : {dir.filePath("missing"), dir.path(), fifo, QString(), QStringLiteral("/dev/zero")})
    EXPECT_EQ(FileChecksumText(path), QStringLiteral("ERROR")) << path.toStdString();
}

} // namespace
