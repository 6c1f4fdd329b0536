// One folder with every kind of entry the file-system tests classify, and the helpers they share.
#pragma once

#include "support/TempTree.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

inline QByteArray Encoded(const QString& path)
{
  return QFile::encodeName(path);
}

inline void WriteTree(const QTemporaryDir& dir, const std::vector<TTreeEntry>& entries)
{
  ::WriteTree(dir.path().toStdString(), entries);
}

// One folder with every kind of entry the tests classify.
class FileSystemFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(FDir.isValid());
    WriteTree(FDir, {{"file", "x"}, {"folder/"}});
    ASSERT_EQ(::symlink("file", Encoded(Path("link-to-file")).constData()), 0);
    ASSERT_EQ(::symlink("folder", Encoded(Path("link-to-folder")).constData()), 0);
    ASSERT_EQ(::symlink("missing", Encoded(Path("dangling")).constData()), 0);
    ASSERT_EQ(::mkfifo(Encoded(Path("fifo")).constData(), 0600), 0);
  }

  QString Path(const QString& name) const { return FDir.filePath(name); }

  QTemporaryDir FDir;
};
