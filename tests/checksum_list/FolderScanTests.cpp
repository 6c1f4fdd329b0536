// The folder scan on its own: what it adds, what ends it, and what it leaves to its caller to tell.
#include "checksum_list/FolderScan.h"
#include "support/FolderNames.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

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
  EXPECT_TRUE(scan.UnreadableFolders().isEmpty());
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

} // namespace
