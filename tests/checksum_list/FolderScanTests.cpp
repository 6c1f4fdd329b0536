// The folder scan on its own: what it adds, what ends it, and what it leaves to its caller to tell.
#include "checksum_list/FolderScan.h"
#include "support/ChildProcess.h"
#include "support/FolderNames.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <sys/stat.h>

namespace {

class FolderScanTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& relative) const { return dir.filePath(relative); }
  void writeTree(const std::vector<TTreeEntry>& entries) { WriteTree(dir.path().toStdString(), entries); }

  QTemporaryDir dir;
};

TEST_F(FolderScanTest, AMissingFolderAddsNothingAndIsToldToTheCaller)
{
  QStringList added;
  TFolderScan scan([&](const QString& file) { added.append(file); }, [] { return false; });
  EXPECT_FALSE(scan.Run(path("nothing here")));
  EXPECT_FALSE(scan.Run(QString()));
  EXPECT_TRUE(added.isEmpty());
  EXPECT_TRUE(scan.Unreadable().isEmpty());
}

TEST_F(FolderScanTest, EveryFileOfTheTreeIsAddedOnceAndAStopEndsTheScanAfterAFile)
{
  writeTree({{"t/a/1", "x"}, {"t/a/b/2", "x"}, {"t/3", "x"}, {"t/.hidden/4", "x"}, {"t/empty/"}});
  QStringList added;
  TFolderScan whole([&](const QString& file) { added.append(file); }, [] { return false; });
  EXPECT_TRUE(whole.Run(path("t")));
  added.sort();
  EXPECT_EQ(added, (QStringList{path("t/.hidden/4"), path("t/3"), path("t/a/1"), path("t/a/b/2")}));

  QStringList first;
  TFolderScan stopped([&](const QString& file) { first.append(file); }, [&] { return !first.isEmpty(); });
  EXPECT_TRUE(stopped.Run(path("t")));
  EXPECT_EQ(first.size(), 1) << "the scan stops after the file at which Stopped said so";
}

// An error while a file of a sub-folder is added ends that folder's scan only.
TEST_F(FolderScanTest, AnErrorInsideASubFolderEndsOnlyThatFoldersScan)
{
  writeTree({{"e/a/1.txt", "x"}, {"e/a/2.txt", "x"}, {"e/b/3.txt", "x"}});
  const QStringList order = EnumeratedNames(path("e/a"));
  const QString failing = path("e/a/") + (order.indexOf("1.txt") < order.indexOf("2.txt") ? "1.txt" : "2.txt");
  QStringList added;
  TFolderScan scan(
      [&](const QString& file) {
        if (file == failing)
          throw std::runtime_error("cannot add the file");
        added.append(file);
      },
      [] { return false; });
  EXPECT_TRUE(scan.Run(path("e")));
  EXPECT_FALSE(added.contains(failing));
  EXPECT_EQ(added.size(), 1) << "the rest of the failing folder is not scanned";
  EXPECT_TRUE(added.contains(path("e/b/3.txt"))) << "the parent goes on with its next entry";
}

// What the scan could not read is told with the system's reason; what it passes over (a link that leads
// nowhere, a pipe) is kept apart from it.
TEST_F(FolderScanTest, WhatCannotBeReadIsToldWithItsReason)
{
  writeTree({{"t/open/1.txt", "x"}, {"t/closed/2.txt", "x"}, {"t/listed/3.txt", "x"}, {"t/listed/sub/4.txt", "x"}});
  ASSERT_TRUE(QFile::link(path("t/closed/2.txt"), path("t/link-into-closed")));
  ASSERT_TRUE(QFile::link(path("nowhere"), path("t/dangling")));
  ASSERT_TRUE(QFile::link(path("t"), path("t/open/loop")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("t/open/fifo")).constData(), 0644), 0);
  // A folder that may be listed but not searched: its names are known, its folders cannot be opened.
  const struct {
    const char* Folder;
    mode_t Mode;
  } modes[] = {{"t/closed", 0}, {"t/listed", 0444}};
  for (const auto& row : modes)
    ASSERT_EQ(::chmod(QFile::encodeName(path(row.Folder)).constData(), row.Mode), 0);
  // Root reads anything, so the scan runs as an unprivileged user, who must reach the fixture.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const QStringList expectedFiles = {path("t/listed/3.txt"), path("t/open/1.txt")};
  const QList<TUnreadEntry> expectedUnread = {{path("t/closed"), "Permission denied", true},
                                              {path("t/link-into-closed"), "Permission denied", false},
                                              {path("t/listed/sub"), "Permission denied", true}};
  // Passed over as the window always did, and kept apart for a caller that must name them.
  const QList<TUnreadEntry> expectedSkipped = {{path("t/dangling"), "No such file or directory", false},
                                               {path("t/open/fifo"), "Not a regular file", false}};
  const TChildResult result = RunAsUnprivileged([&] {
    QStringList added;
    TFolderScan scan([&](const QString& file) { added.append(file); }, [] { return false; });
    if (!scan.Run(path("t")))
      return 2;
    added.sort();
    QList<TUnreadEntry> unread = scan.Unreadable();
    QList<TUnreadEntry> skipped = scan.Skipped();
    for (QList<TUnreadEntry>* entries : {&unread, &skipped})
      std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
    if (added == expectedFiles && unread == expectedUnread && skipped == expectedSkipped)
      return 0;
    std::fprintf(stderr, "added: %s\n", qPrintable(added.join(", ")));
    for (const TUnreadEntry& entry : unread + skipped)
      std::fprintf(stderr, "unread or skipped: %s (%s)%s\n", qPrintable(entry.Path), qPrintable(entry.Reason),
                   entry.Folder ? " folder" : "");
    return 1;
  });
  for (const auto& row : modes)
    ::chmod(QFile::encodeName(path(row.Folder)).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0)) << "1: other files added or other entries told; 2: the folder was missed";
}

} // namespace
