// The one door through which the window hashes a file.
#include "checksum_list/FileChecksum.h"
#include "checksum_list/GenerateRun.h"
#include "checksum_list/HashPipeline.h"
#include "file_system/FileResult.h"
#include "file_system/FileStatus.h"
#include "file_system/RegularFileOpen.h"
#include "support/Oracle.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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
// from one it cannot hash; the window's cells stay as they were ("Not exists" for a folder, "ERROR"
// for what is there and cannot be read, a loop of links among them).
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
      {dir.filePath("loop"), ELOOP, ErrorText},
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


// A run of small files read ahead, as the shell and the window run them: BLAKE3's hashed many at once,
// SHA-1's beside them in the same runs, each target gets the digest of its own algorithm, and the
// progress is told every byte. One file is a target of both.
TEST(FileChecksum, ARunOfSmallFilesReadAheadGivesEachTargetItsOwnAlgorithmsDigest)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const int sizes[] = {0, 1, 1024, 1025, 2048, 4096, 4097, 16 * 1024 + 1, 64 * 1024};
  std::vector<THashTarget> targets;
  QStringList paths;
  std::vector<QByteArray> contents;
  std::uint64_t total = 0;
  for (int i = 0; i < 150; ++i) {
    QByteArray bytes(sizes[i % std::size(sizes)], '\0');
    for (qsizetype at = 0; at < bytes.size(); ++at)
      bytes[at] = static_cast<char>(at * 13 + i);
    QFile file(dir.filePath(QString("f%1").arg(i)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    paths.append(file.fileName());
    contents.push_back(bytes);
    targets.push_back({file.fileName(), i % 4 == 3 ? THashAlgorithm::SHA1 : THashAlgorithm::BLAKE3});
    total += std::uint64_t(bytes.size());
  }
  paths.append(targets[4].Path);
  contents.push_back(contents[4]);
  targets.push_back({targets[4].Path, THashAlgorithm::SHA1});
  total += std::uint64_t(contents[4].size());
  std::vector<std::string> names;
  for (const QString& path : paths)
    names.push_back(path.toStdString());
  const std::vector<std::string> blake3 = OracleB3sumHex(names);
  ASSERT_EQ(blake3.size(), targets.size()) << "b3sum did not answer for every file";

  std::atomic<int> readAhead{0};
  THashPipeline pipeline(
      int(targets.size()), [&](int i) { return targets[std::size_t(i)]; },
      [](const THashTarget& target, const THashPipeline::TProgress& progress) {
        return FileChecksum(target.Path, target.Algorithm, progress);
      },
      [] {}, {2, 64, {}, {}, 32, [&](const QStringList& paths, const std::vector<THashAlgorithm>& algorithms) {
                const std::vector<bool> read = ReadFilesAhead(paths, algorithms);
                readAhead += int(std::count(read.begin(), read.end(), true));
                return read;
              }});
  for (int i = 0; i < pipeline.Count(); ++i) {
    pipeline.Advance(i);
    std::optional<TChecksumResult> result;
    while (!(result = pipeline.Take(i, std::chrono::milliseconds(10)))) {
    }
    const THashTarget& target = targets[std::size_t(i)];
    const std::string expected =
        target.Algorithm == THashAlgorithm::BLAKE3
            ? blake3[std::size_t(i)]
            : OracleSha1Hex(contents[std::size_t(i)].constData(), std::size_t(contents[std::size_t(i)].size()));
    EXPECT_EQ(TChecksumText(*result).Text().toUpper().toStdString(), expected)
        << i << ", " << AlgorithmInfo(target.Algorithm).Tag << ", " << contents[std::size_t(i)].size() << " bytes";
  }
  EXPECT_EQ(pipeline.BytesDone(), total);
  if (readAhead == 0)
    GTEST_SKIP() << "the system refuses io_uring here: every file was read alone";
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
