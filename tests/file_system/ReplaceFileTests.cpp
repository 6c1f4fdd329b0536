// Whole-file writes: atomic replacement, links, permissions and what cannot be written.
#include "file_system/RegularFile.h"
#include "file_system/ReplaceFile.h"
#include "support/ChildProcess.h"
#include "support/FileSystemFixture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ReplaceFileFixture : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QString Path(const QString& name) const { return FDir.filePath(name); }
  QByteArray Contents(const QString& path) const
  {
    QByteArray bytes;
    return ReadRegularFile(path, bytes) ? bytes : QByteArray("<unreadable>");
  }
  struct stat Stat(const QString& path) const
  {
    struct stat info {};
    ::lstat(Encoded(path).constData(), &info);
    return info;
  }
  QStringList Names() const
  {
    return QDir(FDir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir FDir;
};

TEST_F(ReplaceFileFixture, ANewFileGetsTheUsualPermissions)
{
  const mode_t mask = ::umask(022);
  EXPECT_TRUE(ReplaceFile(Path("new.sha1"), "a,1\r\n"));
  ::umask(mask);
  EXPECT_EQ(Contents(Path("new.sha1")), "a,1\r\n");
  EXPECT_EQ(Stat(Path("new.sha1")).st_mode & 07777, 0644u);
  EXPECT_EQ(Names(), QStringList{"new.sha1"});
}

// A new file renamed over the old one: another inode, the old permissions, nothing left beside it.
TEST_F(ReplaceFileFixture, AnExistingFileIsReplacedWholeAndKeepsItsPermissions)
{
  WriteTree(FDir, {{"old.sha1", "a much longer old list,1\r\n"}});
  ASSERT_EQ(::chmod(Encoded(Path("old.sha1")).constData(), 0640), 0);
  const ino_t before = Stat(Path("old.sha1")).st_ino;
  EXPECT_TRUE(ReplaceFile(Path("old.sha1"), "b,2\r\n"));
  EXPECT_EQ(Contents(Path("old.sha1")), "b,2\r\n");
  EXPECT_EQ(Stat(Path("old.sha1")).st_mode & 07777, 0640u);
  EXPECT_NE(Stat(Path("old.sha1")).st_ino, before);
  EXPECT_EQ(Names(), QStringList{"old.sha1"});
}

TEST_F(ReplaceFileFixture, ALinkIsWrittenThroughToItsTarget)
{
  WriteTree(FDir, {{"lists/real.sha1", "old\r\n"}});
  ASSERT_EQ(::symlink("lists/real.sha1", Encoded(Path("link.sha1")).constData()), 0);
  EXPECT_TRUE(ReplaceFile(Path("link.sha1"), "new\r\n"));
  EXPECT_TRUE(S_ISLNK(Stat(Path("link.sha1")).st_mode));
  EXPECT_EQ(Contents(Path("lists/real.sha1")), "new\r\n");
  EXPECT_EQ(QDir(Path("lists")).entryList(QDir::Files | QDir::Hidden), QStringList{"real.sha1"});
}

TEST_F(ReplaceFileFixture, ANameThatIsNotUtf8IsWrittenWithItsOwnBytes)
{
  const QString name = Path(QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".sha1"));
  EXPECT_TRUE(ReplaceFile(name, "x"));
  const std::string raw = FDir.path().toStdString() + "/caf\xE9.sha1";
  EXPECT_EQ(::access(raw.c_str(), F_OK), 0);
  // QTemporaryDir could not remove a name that is not UTF-8.
  ::unlink(raw.c_str());
}

// A refusal says why in the system's words.
TEST_F(ReplaceFileFixture, WhatCannotBeWrittenFailsAndLeavesNothing)
{
  WriteTree(FDir, {{"folder/"}, {"plain", "kept"}});
  ASSERT_EQ(::mkfifo(Encoded(Path("fifo")).constData(), 0600), 0);
  const QString noSuchFile = QStringLiteral("No such file or directory");
  const struct {
    const char* Name;
    QString Path;
    QString Reason;
  } rows[] = {
      {"folder", Path("folder"), "Is a directory"},
      {"missing folder", Path("no/such/list.sha1"), noSuchFile},
      {"path under a regular file", Path("plain/list.sha1"), "Not a directory"},
      {"empty path", QString(), noSuchFile},
      {"NUL inside", Path(QStringLiteral("nul\0.sha1")), noSuchFile},
      {"FIFO without a reader, which does not wait", Path("fifo"), "No such device or address"},
  };
  for (const auto& row : rows) {
    const TFileResult written = ReplaceFile(row.Path, "x");
    EXPECT_FALSE(written.Ok) << row.Name;
    EXPECT_EQ(written.Reason, row.Reason) << row.Name;
  }
  EXPECT_TRUE(S_ISFIFO(Stat(Path("fifo")).st_mode));
  EXPECT_EQ(Contents(Path("plain")), "kept");
  EXPECT_TRUE(ReplaceFile(QStringLiteral("/dev/null"), "x")) << "a device is written, not replaced";
  EXPECT_TRUE(S_ISCHR(Stat(QStringLiteral("/dev/null")).st_mode));
  EXPECT_EQ(Names(), (QStringList{"fifo", "folder", "plain"}));
}

// A folder that forbids new files: a writable list in it is written in place; a new one cannot be made.
TEST_F(ReplaceFileFixture, AFolderThatForbidsNewFilesHasItsWritableListWrittenInPlace)
{
  WriteTree(FDir, {{"locked/list.sha1", "a much longer old list,1\r\n"}, {"locked/fixed.sha1", "kept\r\n"}});
  ASSERT_EQ(::chmod(Encoded(Path("locked/list.sha1")).constData(), 0666), 0);
  ASSERT_EQ(::chmod(Encoded(Path("locked/fixed.sha1")).constData(), 0644), 0);
  ASSERT_EQ(::chmod(Encoded(Path("locked")).constData(), 0555), 0);
  ASSERT_EQ(::chmod(Encoded(FDir.path()).constData(), 0755), 0);
  const ino_t before = Stat(Path("locked/list.sha1")).st_ino;
  const TChildResult result = RunAsUnprivileged([&] {
    if (!ReplaceFile(Path("locked/list.sha1"), "b,2\r\n"))
      return 1;
    for (const char* forbidden : {"locked/fixed.sha1", "locked/new.sha1"}) {
      const TFileResult written = ReplaceFile(Path(forbidden), "x");
      if (written)
        return 2;
      if (written.Reason != QStringLiteral("Permission denied"))
        return 3;
    }
    return 0;
  });
  ::chmod(Encoded(Path("locked")).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0))
      << "1: the writable list was not written, 2: a forbidden write succeeded, 3: another reason was given";
  EXPECT_EQ(Contents(Path("locked/list.sha1")), "b,2\r\n");
  EXPECT_EQ(Stat(Path("locked/list.sha1")).st_ino, before);
  EXPECT_EQ(Contents(Path("locked/fixed.sha1")), "kept\r\n");
  EXPECT_EQ(QDir(Path("locked")).entryList(QDir::Files | QDir::Hidden), (QStringList{"fixed.sha1", "list.sha1"}));
}

} // namespace
