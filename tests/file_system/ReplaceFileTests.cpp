// Whole-file writes: atomic replacement, links, permissions and what cannot be written.
#include "file_system/RegularFile.h"
#include "file_system/ReplaceFile.h"
#include "support/ChildProcess.h"
#include "support/FileSystemFixture.h"
#include "support/QtPrinters.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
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

  // Opens the fixture to nobody, with a folder "out" where a child may leave what it saw.
  void OpenToNobody()
  {
    WriteTree(FDir, {{"out/"}});
    ASSERT_EQ(::chmod(Encoded(FDir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(Encoded(Path("out")).constData(), 0777), 0);
  }
  // Hands what a child saw to the test: the text it was told, the list's bytes after the write.
  void Report(const TWriteResult& written, const QString& list) const
  {
    const QByteArray said = written ? QByteArray("written") : WriteFailureText(written).toUtf8();
    WriteTree(FDir, {{"out/said", said.toStdString()}, {"out/after", Contents(list).toStdString()}});
  }

  QTemporaryDir FDir;
};

// How each write below may go: replaced beside the list, or rewritten in place in a folder that forbids new files.
struct TOverwrite {
  const char* What;
  mode_t FolderMode;
  QByteArray Bytes;
  QString Said;
};

const QByteArray OldList = "an old list,1\r\n";
// The old list takes one page of the disk; this needs three.
const QByteArray LongerList(3 * 4096, 'n');
const QByteArray ShorterList = "b,2\r\n";

// On a full disk the old list loses no byte: in place too, the new size is reserved before anything is written.
TEST_F(ReplaceFileFixture, OnAFullDiskAListThatCannotGrowIsLeftByteForByte)
{
  OpenToNobody();
  WriteTree(FDir, {{"disk/"}});
  const std::string disk = Encoded(Path("disk")).toStdString();
  if (!CanMountSmallDisk(disk))
    GTEST_SKIP() << "no tmpfs can be mounted here: the test needs root and the right to mount";
  const QString full = QStringLiteral("No space left on device; it is left as it was");
  const TOverwrite rows[] = {
      {"replaced", 0777, LongerList, full},
      {"in place", 0555, LongerList, full},
      {"in place, cut shorter: nothing new to reserve", 0555, ShorterList, "written"},
  };
  for (const TOverwrite& row : rows) {
    const QString list = Path("disk/lists/list.sha1");
    const TChildResult result = RunOnSmallDisk(disk, 256 * 1024, [&] {
      WriteTree(FDir, {{"disk/lists/list.sha1", OldList.toStdString()}});
      if (::chmod(Encoded(list).constData(), 0666) != 0 ||
          ::chmod(Encoded(Path("disk/lists")).constData(), row.FolderMode) != 0 || !FillDisk(disk))
        return 1;
      return RunAsUnprivileged([&] {
               Report(ReplaceFile(list, row.Bytes), list);
               return 0;
             }) == ChildReturned(0)
                 ? 0
                 : 2;
    });
    ASSERT_EQ(result, ChildReturned(0)) << row.What
                                        << ": 1, the disk could not be made full; 2, the write ended abnormally";
    EXPECT_EQ(Contents(Path("out/said")).toStdString(), row.Said.toStdString()) << row.What;
    EXPECT_EQ(Contents(Path("out/after")), row.Said == "written" ? row.Bytes : OldList) << row.What;
  }
}

// Under a file-size limit no write goes past it, which would end the process: the old list stays whole.
TEST_F(ReplaceFileFixture, UnderAFileSizeLimitAListThatCannotGrowIsLeftByteForByte)
{
  OpenToNobody();
  const QString tooLarge = QStringLiteral("File too large; it is left as it was");
  const TOverwrite rows[] = {
      {"replaced", 0777, LongerList, tooLarge},
      {"in place", 0555, LongerList, tooLarge},
      {"in place, within the limit", 0555, QByteArray(4096, 'w'), "written"},
  };
  for (const TOverwrite& row : rows) {
    WriteTree(FDir, {{"lists/list.sha1", OldList.toStdString()}});
    const QString list = Path("lists/list.sha1");
    ASSERT_EQ(::chmod(Encoded(list).constData(), 0666), 0);
    ASSERT_EQ(::chmod(Encoded(Path("lists")).constData(), row.FolderMode), 0);
    // SIGXFSZ as the shell leaves it: a write past the limit would end the child.
    const TChildResult result = RunAsUnprivileged([&] {
      std::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{8192, 8192};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 1;
      Report(ReplaceFile(list, row.Bytes), list);
      return 0;
    });
    ::chmod(Encoded(Path("lists")).constData(), 0755);
    ASSERT_EQ(result, ChildReturned(0)) << row.What;
    EXPECT_EQ(Contents(Path("out/said")).toStdString(), row.Said.toStdString()) << row.What;
    EXPECT_EQ(Contents(list), row.Said == "written" ? row.Bytes : OldList) << row.What;
    EXPECT_EQ(QDir(Path("lists")).entryList(QDir::Files | QDir::Hidden), QStringList{"list.sha1"}) << row.What;
  }
}

// A write that fails after the space was reserved (a disk's read error, say): the copy of the old bytes goes back.
TEST_F(ReplaceFileFixture, AWriteInPlaceThatFailsPartWayPutsTheOldBytesBack)
{
  const QByteArray old(5000, 'o');
  const QByteArray bytes(9000, 'n');
  const struct {
    const char* What;
    int Access;
    off_t FailFrom;
    TWriteResult::TOldFile OldFile;
    QString Said;
  } rows[] = {
      {"the new bytes fail past 6000", O_RDWR, 6000, TWriteResult::TOldFile::Kept,
       "Input/output error; it is left as it was"},
      {"the old ones fail too, past 3000", O_RDWR, 3000, TWriteResult::TOldFile::Lost,
       "Input/output error; its old bytes could not be put back (Input/output error), so it may be damaged"},
      {"no copy without read access", O_WRONLY, 6000, TWriteResult::TOldFile::Lost,
       "Input/output error; its old bytes could not be put back (Permission denied), so it may be damaged"},
  };
  for (const auto& row : rows) {
    WriteTree(FDir, {{"list.sha1", old.toStdString()}});
    const int fd = ::open(Encoded(Path("list.sha1")).constData(), row.Access | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const TWriteResult written = RewriteInPlace(fd, bytes, [&](int to, const char* data, std::size_t size, off_t at) {
      if (at >= row.FailFrom) {
        errno = EIO;
        return ssize_t(-1);
      }
      return ::pwrite(to, data, std::min<std::size_t>(size, std::size_t(row.FailFrom - at)), at);
    });
    ::close(fd);
    EXPECT_FALSE(written.Ok) << row.What;
    EXPECT_EQ(written.OldFile, row.OldFile) << row.What;
    EXPECT_EQ(WriteFailureText(written), row.Said) << row.What;
    if (row.OldFile == TWriteResult::TOldFile::Kept) {
      EXPECT_EQ(Contents(Path("list.sha1")), old) << row.What;
    }
  }
}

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
