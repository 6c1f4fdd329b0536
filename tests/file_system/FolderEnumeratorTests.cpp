// Folder enumeration: every name in the system's own order, and what each entry is.
#include "file_system/FolderEnumerator.h"
#include "support/ChildProcess.h"
#include "support/FileSystemFixture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList Enumerate(TFolderEnumerator& enumerator)
{
  QStringList names;
  QString name;
  while (enumerator.Next(name))
    names << name;
  return names;
}

TEST(FolderEnumerator, YieldsEveryNameInTheSystemsOwnOrder)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Enough names that a sorted listing would almost surely differ from the directory's order.
  std::vector<TTreeEntry> entries = {{".hidden-file", "x"}, {".hidden-folder/"}, {"sub/"}, {"ünïcødé", "x"}};
  for (int i = 0; i < 24; ++i)
    entries.push_back({"file-" + std::to_string(i), "x"});
  WriteTree(dir, entries);
  ASSERT_EQ(::symlink("missing", Encoded(dir.filePath("dangling")).constData()), 0);

  const QStringList expected =
      QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Unsorted);
  ASSERT_TRUE(expected.contains(".") && expected.contains(".."));
  ASSERT_EQ(expected.size(), 24 + 5 + 2);

  TFolderEnumerator enumerator;
  ASSERT_TRUE(enumerator.Open(dir.path()));
  EXPECT_EQ(Enumerate(enumerator), expected);
  QString name = "unchanged";
  EXPECT_FALSE(enumerator.Next(name)) << "the end is reported again";
}

TEST(FolderEnumerator, EmptyFolderYieldsOnlyDotEntries)
{
  QTemporaryDir dir;
  TFolderEnumerator enumerator;
  ASSERT_TRUE(enumerator.Open(dir.path()));
  QStringList names = Enumerate(enumerator);
  names.sort();
  EXPECT_EQ(names, QStringList({".", ".."}));
}

TEST(FolderEnumerator, OpenFailsForWhatIsNoReadableFolder)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"file", "x"}});
  ASSERT_EQ(::symlink("missing", Encoded(dir.filePath("dangling")).constData()), 0);
  const QString rows[] = {dir.filePath("missing"), dir.filePath("file"), dir.filePath("dangling"), QString(),
                          dir.path() + QChar(u'\0')};
  for (const QString& path : rows) {
    TFolderEnumerator enumerator;
    EXPECT_FALSE(enumerator.Open(path)) << path.toStdString();
    QString name;
    EXPECT_FALSE(enumerator.Next(name)) << path.toStdString();
  }
}

TEST(FolderEnumerator, CloseEndsAndReopenStartsAgain)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"only", "x"}});
  TFolderEnumerator enumerator;
  QString name;
  EXPECT_FALSE(enumerator.Next(name)) << "nothing open yet";
  ASSERT_TRUE(enumerator.Open(dir.path()));
  ASSERT_TRUE(enumerator.Next(name));
  enumerator.Close();
  EXPECT_FALSE(enumerator.Next(name));
  ASSERT_TRUE(enumerator.Open(dir.path()));
  EXPECT_EQ(Enumerate(enumerator).size(), 3);
  // Opening while open starts over on the new folder.
  ASSERT_TRUE(enumerator.Open(dir.path()));
  EXPECT_EQ(Enumerate(enumerator).size(), 3);
}

TEST(FolderEnumerator, EveryOpenIsClosed)
{
  QTemporaryDir dir;
  const auto openDescriptors = [] { return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size(); };
  const qsizetype before = openDescriptors();
  for (int i = 0; i < 5; ++i) {
    TFolderEnumerator enumerator;
    ASSERT_TRUE(enumerator.Open(dir.path()));
    ASSERT_TRUE(enumerator.Open(dir.path()));
  }
  EXPECT_EQ(openDescriptors(), before);
}

// Root reads any folder, so the check runs as an unprivileged user.
TEST(FolderEnumerator, UnreadableFolderCannotBeOpened)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"readable/"}, {"unreadable/"}});
  ASSERT_EQ(::chmod(Encoded(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(Encoded(dir.filePath("unreadable")).constData(), 0), 0);

  const TChildResult result = RunAsUnprivileged([&]() -> int {
    TFolderEnumerator enumerator;
    if (!enumerator.Open(dir.filePath("readable")))
      return 2;
    return enumerator.Open(dir.filePath("unreadable")) ? 1 : 0;
  });
  ::chmod(Encoded(dir.filePath("unreadable")).constData(), 0700);
  EXPECT_EQ(result, ChildReturned(0)) << "1: the unreadable folder opened, 2: the readable folder did not";
}

TEST_F(FileSystemFixture, TheListingTellsWhatEachEntryIsLinksFollowed)
{
  std::map<QString, TEntryKind> kinds;
  TFolderEnumerator names;
  ASSERT_TRUE(names.Open(FDir.path()));
  QString name;
  TEntryKind kind;
  while (names.Next(name, kind))
    kinds[name] = kind;
  const std::map<QString, TEntryKind> expected = {{".", TEntryKind::Folder},
                                                  {"..", TEntryKind::Folder},
                                                  {"file", TEntryKind::Regular},
                                                  {"folder", TEntryKind::Folder},
                                                  {"link-to-file", TEntryKind::Regular},
                                                  {"link-to-folder", TEntryKind::Folder},
                                                  {"dangling", TEntryKind::Missing},
                                                  {"fifo", TEntryKind::Other}};
  EXPECT_EQ(kinds, expected);
}

} // namespace
