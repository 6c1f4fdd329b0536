// The folder scan on its own: what it adds, what ends it, and what it leaves to its caller to tell.
#include "checksum_list/ChecksumListModel.h"
#include "checksum_list/FolderScan.h"
#include "support/ChildProcess.h"
#include "support/FolderNames.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "text/EscapedUtf8.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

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
  const QList<TUnreadEntry> expectedSkipped = {{path("t/dangling"), "No such file or directory", false, true},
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
      std::fprintf(stderr, "unread or skipped: %s (%s)%s%s\n", qPrintable(entry.Path), qPrintable(entry.Reason),
                   entry.Folder ? " folder" : "", entry.DanglingLink ? " dangling link" : "");
    return 1;
  });
  for (const auto& row : modes)
    ::chmod(QFile::encodeName(path(row.Folder)).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0)) << "1: other files added or other entries told; 2: the folder was missed";
}

// A file's path as bytes and as text name the same file, however the folder is given and whatever
// its names' bytes; paths a caller kept stay as they were while the scan goes on.
TEST_F(FolderScanTest, AFoundFilesBytesAndTextAreTheSamePathAsTheTextScanGives)
{
  writeTree({{"n/a.txt", "x"}, {"n/sub/ünï.txt", "x"}, {"n/sub/deeper/b", "x"}, {"n/\xff\xfe.bin", "x"}});
  for (const QString& top : {path("n"), path("n") + "/"}) {
    QStringList texts;
    TFolderScan byText([&](const QString& file) { texts.append(file); }, [] { return false; });
    ASSERT_TRUE(byText.Run(top));
    QStringList paths;
    QList<QByteArray> bytes;
    TFolderScan found(
        [&](const TFolderScan::TFoundFile& file) {
          bytes.append(file.Bytes().toByteArray());
          paths.append(file.Path());
          EXPECT_EQ(file.Path(), paths.last()) << "asked twice, the same text";
        },
        [] { return false; });
    ASSERT_TRUE(found.Run(top));
    EXPECT_EQ(paths, texts) << qPrintable(top);
    ASSERT_EQ(bytes.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
      EXPECT_EQ(bytes[i], EncodeEscapedUtf8(paths[i])) << qPrintable(paths[i]);
    EXPECT_TRUE(paths.contains(path("n/") + QChar(0xDCFF) + QChar(0xDCFE) + ".bin")) << "a name's bytes, escaped";
    EXPECT_EQ(
        std::count_if(paths.begin(), paths.end(), [&](const QString& p) { return p.startsWith(path("n") + "//"); }), 0);
  }
}

// The paths a list names, held as bytes: found by their bytes, each once, across the table's growth.
TEST(PathSet, HoldsEachPathOnceAndFindsItByItsBytes)
{
  TPathSet set;
  EXPECT_FALSE(set.contains(QByteArrayView("/a")));
  const QString escaped = QStringLiteral("/d/") + QChar(0xDCFF) + QStringLiteral("x");
  const struct {
    QString Path;
    QByteArray Bytes;
  } rows[] = {{"/d/plain.txt", "/d/plain.txt"},
              {QStringLiteral("/d/ünï"), "/d/\xc3\xbcn\xc3\xaf"},
              {escaped, "/d/\xffx"},
              {"", ""},
              {"/d/a,b c", "/d/a,b c"}};
  for (const auto& row : rows)
    set.insert(row.Path);
  set.insert(u"/d/plain.txt");
  EXPECT_EQ(set.size(), qsizetype(std::size(rows))) << "a path named twice is held once";
  for (const auto& row : rows) {
    EXPECT_TRUE(set.contains(QByteArrayView(row.Bytes))) << row.Bytes.toStdString();
    EXPECT_TRUE(set.contains(QStringView(row.Path))) << row.Bytes.toStdString();
  }
  for (const char* absent : {"/d/plain.tx", "/d/plain.txt/", "/d/PLAIN.txt", "/d/\xdcx"})
    EXPECT_FALSE(set.contains(QByteArrayView(absent))) << absent;

  for (int i = 0; i < 20000; ++i)
    set.insert(QStringLiteral("/many/%1").arg(i));
  int found = 0;
  for (int i = 0; i < 20000; ++i)
    found += set.contains(QByteArray("/many/" + QByteArray::number(i)));
  EXPECT_EQ(found, 20000);
  EXPECT_FALSE(set.contains(QByteArrayView("/many/20000")));
  EXPECT_TRUE(set.contains(QByteArrayView("/d/plain.txt"))) << "still there after the table grew";
  set.clear();
  EXPECT_EQ(set.size(), 0);
  EXPECT_FALSE(set.contains(QByteArrayView("/d/plain.txt")));
}

// A list's relative names are held under its folder as the cleaned path of the two.
TEST(PathSet, ARelativeNameIsHeldUnderTheFolderCleaned)
{
  const QString escaped = QStringLiteral("e") + QChar(0xDCFF);
  for (const QString& folder : {QStringLiteral("/r/s"), QStringLiteral("/")}) {
    for (const QString& relative :
         {QStringLiteral("a/b"), QStringLiteral("./a"), QStringLiteral("a/../b"), QStringLiteral("a//b"),
          QStringLiteral("a/"), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
          QStringLiteral("/abs"), QStringLiteral(".hidden/..x"), QStringLiteral("ünï/") + escaped}) {
      TPathSet set;
      set.insertUnder(folder, relative);
      const QString cleaned = QDir::cleanPath(folder + "/" + relative);
      EXPECT_EQ(set.size(), 1);
      EXPECT_TRUE(set.contains(QByteArrayView(EncodeEscapedUtf8(cleaned))))
          << qPrintable(folder) << " + " << qPrintable(relative) << " should be " << qPrintable(cleaned);
      set.insert(cleaned);
      EXPECT_EQ(set.size(), 1) << "the same path, held once: " << qPrintable(cleaned);
    }
  }
}

// What Add Folder does with the files found between two pumps: the new ones appended in order as one
// insertion, the ones already listed only found, and the row of the last one told.
TEST(ChecksumListModelAppend, NewCaptionsAreAppendedInOrderAsOneInsertionAndKnownOnesFound)
{
  TChecksumListModel model;
  model.Append("/t/known", "ABC", THashAlgorithm::SHA1);
  int insertions = 0;
  QObject::connect(&model, &TChecksumListModel::rowsInserted, [&insertions] { ++insertions; });
  const struct {
    const char* Name;
    std::vector<QByteArrayView> Captions;
    int Row;
    QStringList After;
    int Insertions;
  } rows[] = {
      {"nothing", {}, -1, {"/t/known"}, 0},
      {"new and known, the last new", {"/t/a", "/t/known", "/t/b"}, 2, {"/t/known", "/t/a", "/t/b"}, 1},
      {"the last already listed", {"/t/c", "/t/a"}, 1, {"/t/known", "/t/a", "/t/b", "/t/c"}, 1},
      {"only known ones", {"/t/b", "/t/known"}, 0, {"/t/known", "/t/a", "/t/b", "/t/c"}, 0},
      {"one twice among them", {"/t/d", "/t/d"}, 4, {"/t/known", "/t/a", "/t/b", "/t/c", "/t/d"}, 1},
  };
  for (const auto& row : rows) {
    insertions = 0;
    EXPECT_EQ(model.AppendNewCaptionBytes(row.Captions, THashAlgorithm::SHA256), row.Row) << row.Name;
    QStringList captions;
    for (int i = 0; i < model.Count(); ++i) {
      captions.append(model.Entry(i)->Caption());
      EXPECT_EQ(model.Entry(i)->Row, i) << row.Name;
      EXPECT_EQ(model.RowOf(model.Find(captions.last())), i) << row.Name;
    }
    EXPECT_EQ(captions, row.After) << row.Name;
    EXPECT_EQ(insertions, row.Insertions) << row.Name;
  }
  EXPECT_EQ(model.Entry(0)->SubItem(CurrentSubItem), "ABC") << "a listed entry keeps its checksum";
  EXPECT_EQ(model.Entry(0)->Algorithm(), THashAlgorithm::SHA1);
  EXPECT_EQ(model.Entry(1)->SubItem(CurrentSubItem), "");
  EXPECT_EQ(model.Entry(1)->SubItem(ReferenceSubItem), "");
  EXPECT_EQ(model.Entry(1)->Algorithm(), THashAlgorithm::SHA256);
  EXPECT_EQ(model.CommonAlgorithm(THashAlgorithm::SHA1), std::nullopt);
}

} // namespace
