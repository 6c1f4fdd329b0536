// The one door through which the window hashes a file.
#include "checksum_list/FileChecksum.h"
#include "checksum_list/GenerateRun.h"
#include "file_system/RegularFileOpen.h"
#include "file_system/FileResult.h"
#include "file_system/FileStatus.h"
#include "support/Oracle.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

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

// Why a file has no checksum goes with its result, so the shell can tell a path that names nothing
// from one it cannot hash; the window's cells stay as they were ("Not exists" for a folder).
TEST(FileChecksum, AFailureCarriesItsReasonAndTheWindowsCellsStay)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath("file"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
  ASSERT_TRUE(QFile::link(dir.filePath("loop"), dir.filePath("loop")));
  const struct {
    QString path;
    int error;
    QStringView cell;
  } cases[] = {
      {dir.filePath("missing"), ENOENT, NotExistsText},
      {dir.filePath("dangling"), ENOENT, NotExistsText},
      {QString(), ENOENT, NotExistsText},
      {dir.path(), EISDIR, NotExistsText},
      {dir.filePath("loop"), ELOOP, NotExistsText},
      {dir.filePath("file/below"), ENOTDIR, NotExistsText},
      {dir.filePath("fifo"), NotRegularFileError, ErrorText},
  };
  const THashPipeline::TJob job = GenerateJob(
      [](const THashTarget& target, const THashPipeline::TProgress& progress) {
        return FileChecksum(target.Path, target.Algorithm, progress);
      },
      &FileExists);
  for (const auto& row : cases) {
    const TChecksumResult result = FileChecksum(row.path);
    EXPECT_EQ(result.Kind, TChecksumResult::TKind::Unreadable) << row.path.toStdString();
    EXPECT_EQ(result.Error, row.error) << row.path.toStdString() << ": "
                                       << FileResultOf(result.Error).Reason.toStdString();
    EXPECT_EQ(TChecksumText(job({row.path, THashAlgorithm::SHA1}, {})).Text(), row.cell) << row.path.toStdString();
  }
  EXPECT_EQ(FileChecksum(file.fileName()).Error, 0);
}

// A file written while it is read has no checksum, whichever way it is read, and says so.
TEST(FileChecksum, AFileThatChangesWhileItIsReadSaysSo)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // One read, blocks read in turn, and blocks read ahead on a second thread.
  for (const qint64 size : {qint64(1000), qint64(1) << 20, qint64(8) << 20}) {
    QFile file(dir.filePath(QString("f%1").arg(size)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    file.close();
    bool written = false;
    const TChecksumResult result = FileChecksum(file.fileName(), THashAlgorithm::SHA256, [&](std::uint64_t) {
      if (!written) {
        QFile again(file.fileName());
        written = again.open(QIODevice::Append) && again.write("x", 1) == 1;
      }
      return true;
    });
    EXPECT_TRUE(written) << size;
    EXPECT_EQ(result.Kind, TChecksumResult::TKind::Unreadable) << size;
    EXPECT_EQ(result.Error, FileChangedError) << size;
    EXPECT_EQ(FileResultOf(result.Error).Reason, "Changed while it was read");
  }
}

} // namespace
