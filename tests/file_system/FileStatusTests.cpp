// File tests and folder identity, as the folder scan and the Generate run use them.
#include "file_system/FileStatus.h"
#include "support/ChildProcess.h"
#include "support/FileSystemFixture.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TKindRow {
  const char* Name;
  QString Path; // relative to the fixture folder unless absolute or empty
  bool File;
  bool Regular;
  bool Folder;
};

TEST_F(FileSystemFixture, EachKindOfEntryIsClassified)
{
  const QString nulInside = Path("file") + QChar(u'\0') + QStringLiteral("tail");
  const QString nulAfterFolder = Path("folder") + QChar(u'\0');
  ASSERT_EQ(::symlink("loop", Encoded(Path("loop")).constData()), 0);
  const TKindRow rows[] = {
      {"regular file", Path("file"), true, true, false},
      {"a loop of links: there, and cannot be read", Path("loop"), true, false, false},
      {"folder", Path("folder"), false, false, true},
      {"folder with trailing slash", Path("folder") + "/", false, false, true},
      {"missing", Path("missing"), false, false, false},
      {"dangling link", Path("dangling"), false, false, false},
      {"link to file", Path("link-to-file"), true, true, false},
      {"link to folder", Path("link-to-folder"), false, false, true},
      {"FIFO", Path("fifo"), true, false, false},
      {"character device", QStringLiteral("/dev/null"), true, false, false},
      {"file with trailing slash", Path("file") + "/", false, false, false},
      {"empty path", QString(), false, false, false},
      {"NUL inside a file's path", nulInside, false, false, false},
      {"NUL after a folder's path", nulAfterFolder, false, false, false},
  };
  for (const TKindRow& row : rows) {
    EXPECT_EQ(FileExists(row.Path), row.File) << row.Name;
    EXPECT_EQ(IsRegularFile(row.Path), row.Regular) << row.Name;
    EXPECT_EQ(FolderExists(row.Path), row.Folder) << row.Name;
    TFolderIdentity id;
    EXPECT_EQ(GetFolderIdentity(row.Path, id), row.Folder) << row.Name;
  }
}

TEST_F(FileSystemFixture, NonAsciiNamesAreFound)
{
  WriteTree(FDir, {{"Ünïcødé – 文件.txt", "x"}, {"Ordner – 目录/"}});
  const QString file = Path(QString::fromUtf8("Ünïcødé – 文件.txt"));
  const QString folder = Path(QString::fromUtf8("Ordner – 目录"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(IsRegularFile(file));
  EXPECT_TRUE(FolderExists(folder));
  EXPECT_FALSE(FolderExists(file));
}

TEST_F(FileSystemFixture, FolderIdentityFollowsLinksAndTellsFoldersApart)
{
  WriteTree(FDir, {{"other/"}});
  TFolderIdentity folder, viaLink, viaDotDot, other;
  ASSERT_TRUE(GetFolderIdentity(Path("folder"), folder));
  ASSERT_TRUE(GetFolderIdentity(Path("link-to-folder"), viaLink));
  ASSERT_TRUE(GetFolderIdentity(Path("other/../folder/"), viaDotDot));
  ASSERT_TRUE(GetFolderIdentity(Path("other"), other));
  EXPECT_EQ(folder, viaLink);
  EXPECT_EQ(folder, viaDotDot);
  EXPECT_FALSE(folder == other);
}

TEST_F(FileSystemFixture, LinkLoopIsSeenAsTheFolderAlreadyOnThePath)
{
  // folder/up leads back to the fixture folder: a scan following it would never end.
  ASSERT_EQ(::symlink("..", Encoded(Path("folder/up")).constData()), 0);
  TFolderIdentity top, throughLink;
  ASSERT_TRUE(GetFolderIdentity(FDir.path(), top));
  ASSERT_TRUE(GetFolderIdentity(Path("folder/up"), throughLink));
  EXPECT_EQ(top, throughLink);
  EXPECT_TRUE(FolderExists(Path("folder/up/folder/up/folder")));
}

// In a folder that may be listed but not searched, a file still exists (it reads "ERROR" when hashed,
// not "Not exists"); a sub-folder, a missing name and the folder's own entries do not count.
TEST(FileExists, AFolderThatCanBeListedButNotSearchedStillShowsItsFiles)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"listed/file", "x"}, {"listed/sub/"}});
  ASSERT_EQ(::chmod(Encoded(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(Encoded(dir.filePath("listed")).constData(), 0444), 0);

  const TChildResult result = RunAsUnprivileged([&]() -> int {
    if (!FileExists(dir.filePath("listed/file")))
      return 1;
    if (FileExists(dir.filePath("listed/sub")) || FileExists(dir.filePath("listed/missing")))
      return 2;
    if (FileExists(dir.filePath("listed/..")) || FileExists(dir.filePath("listed/.")))
      return 3;
    return FolderExists(dir.filePath("listed/sub")) ? 4 : 0;
  });
  ::chmod(Encoded(dir.filePath("listed")).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0))
      << "1: the file was not found, 2: a folder or a missing name counted, 3: a dot entry counted, "
         "4: a folder's attributes were read";
}

// A folder that can be neither listed nor entered hides what it holds: a name in it is there and cannot
// be read, never absent. Only the system's ENOENT and ENOTDIR, or a listing without the name, say that a
// path names nothing, for the shell's verdict and the window's cell alike.
TEST(FileExists, AFolderThatCanBeNeitherListedNorEnteredHidesNoFile)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"closed/secret.txt", "x"}, {"listed/file", "x"}});
  ASSERT_EQ(::chmod(Encoded(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(Encoded(dir.filePath("closed")).constData(), 0), 0);
  ASSERT_EQ(::chmod(Encoded(dir.filePath("listed")).constData(), 0444), 0);
  const struct {
    QString path;
    int error;
    bool namesNothing;
  } rows[] = {
      {dir.filePath("closed/secret.txt"), EACCES, false},
      {dir.filePath("closed/missing"), EACCES, false},
      {dir.filePath("listed/file"), EACCES, false},
      {dir.filePath("listed/missing"), EACCES, true},
      {dir.filePath("missing"), ENOENT, true},
      {dir.filePath("listed/file/below"), ENOTDIR, true},
      {dir.filePath("loop"), ELOOP, false},
      {dir.path(), EISDIR, false},
      {QString(), ENOENT, true},
  };
  const TChildResult result = RunAsUnprivileged([&]() -> int {
    if (!FileExists(dir.filePath("closed/secret.txt")) || !FileExists(dir.filePath("closed/missing")))
      return 1;
    for (const auto& row : rows) {
      if (NamesNothing(row.path, row.error) != row.namesNothing) {
        std::fprintf(stderr, "%s, errno %d\n", qPrintable(row.path), row.error);
        return 2;
      }
    }
    return 0;
  });
  ::chmod(Encoded(dir.filePath("closed")).constData(), 0755);
  ::chmod(Encoded(dir.filePath("listed")).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0)) << "1: a file in the closed folder was taken for absent, 2: a row below";
}

} // namespace
