// Add Files, Add Folder with its folder scan, and files dropped on the list.
#include "support/FolderNames.h"
#include "support/ChildProcess.h"
#include "support/DeepTree.h"
#include "support/FormFixture.h"
#include "support/Oracle.h"

#include <QMimeData>
#include <QUrl>

#include <cstdio>

#include <sys/stat.h>

namespace {

class AddFilesTest : public FormTest {
protected:
  QString& lastFolder() { return TSHA1FormTestAccess::LastFolder(*form); }
  void addFolder(const QString& chosen)
  {
    platform.FolderAnswers = {chosen};
    form->AddFolderMenuItem->trigger();
  }
};

TEST_F(AddFilesTest, ChosenFilesAreAddedInTheDialogsOrderAndTheFirstSetsTheLastFolder)
{
  const QStringList files = {path("one/c.txt"), path("one/a.txt"), path("two/b.txt")};
  platform.OpenAnswers = {files};
  form->AddFilesMenuItem->trigger();
  EXPECT_EQ(captions(), files) << "paths need not name existing files";
  EXPECT_EQ(lastFolder(), path("one") + "/");
  EXPECT_EQ(selectedRows(), std::vector<int>{2});
  ASSERT_EQ(platform.OpenDialogsShown.size(), 1u);
  EXPECT_TRUE(platform.OpenDialogsShown[0].MultiSelect);
  EXPECT_TRUE(platform.OpenDialogsShown[0].Filter.isEmpty());
  EXPECT_TRUE(platform.OpenDialogsShown[0].DefaultExt.isEmpty());

  platform.OpenAnswers = {QStringList{path("elsewhere/d.txt")}};
  form->AddFilesMenuItem->trigger();
  EXPECT_EQ(lastFolder(), path("one") + "/") << "a remembered folder stays";
  EXPECT_EQ(count(), 4);

  platform.OpenAnswers = {std::nullopt};
  form->AddFilesMenuItem->trigger();
  EXPECT_EQ(count(), 4);
  EXPECT_TRUE(platform.Boxes.empty());
}

TEST_F(AddFilesTest, AFolderTreeIsAddedDepthFirstInTheFileSystemsOwnOrder)
{
  const QString root = path("tree");
  writeTree({{"tree/a.txt", "x"},
             {"tree/.hidden", "x"},
             {"tree/sub/b.txt", "x"},
             {"tree/sub/deeper/c.txt", "x"},
             {"tree/.hid/d.txt", "x"},
             {"tree/z.txt", "x"},
             {"tree/empty/"}});

  // The expected order comes from the enumeration itself: each sub-folder's files stand where it was met.
  std::function<QStringList(const QString&)> expectedUnder = [&](const QString& folder) {
    QStringList all;
    for (const QString& name : EnumeratedNames(folder)) {
      if (name == "." || name == "..")
        continue;
      const QString p = folder + "/" + name;
      all += QFileInfo(p).isDir() ? expectedUnder(p) : QStringList{p};
    }
    return all;
  };
  addFolder(root);
  EXPECT_EQ(captions(), expectedUnder(root));
  EXPECT_EQ(count(), 6) << "hidden files and hidden folders are scanned too";
  EXPECT_EQ(lastFolder(), root);
  EXPECT_EQ(platform.CursorHistory, (std::vector<bool>{true, false}));
  EXPECT_TRUE(platform.Boxes.empty());

  // A second scan adds nothing and selects each entry in turn.
  addFolder(root);
  EXPECT_EQ(count(), 6);
  EXPECT_EQ(selectedRows(), std::vector<int>{5});
}

TEST_F(AddFilesTest, ATrailingSlashGivesExactlyOneSeparator)
{
  writeFile("t/f.txt", "x");
  addFolder(path("t") + "/");
  EXPECT_EQ(captions(), QStringList{path("t/f.txt")});
}

// A link that leads nowhere is named after the scan with its reason, as the shell names it; a pipe
// is passed over without a word.
TEST_F(AddFilesTest, PipesAreSkippedLinksToFilesAddedAndLinkLoopsEnd)
{
  writeFile("l/file.txt", "x");
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("l/fifo")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(path("l/file.txt"), path("l/link.txt")));
  ASSERT_TRUE(QFile::link(path("l"), path("l/loop")));
  ASSERT_TRUE(QFile::link(path("nowhere"), path("l/dangling")));
  addFolder(path("l"));
  QStringList names = captions();
  for (QString& name : names)
    name = name.mid(path("l").size() + 1);
  names.sort();
  EXPECT_EQ(names, (QStringList{"file.txt", "link.txt"}));
  EXPECT_EQ(platform.BoxTexts(), QStringList{"The link \"" + path("l/dangling") +
                                             "\" leads nowhere (No such file or directory); it is not in the list."});

  writeFile("m/file.txt", "x");
  for (const char* name : {"m/one", "m/two"})
    ASSERT_TRUE(QFile::link(path("nowhere"), path(name)));
  platform.Boxes.clear();
  addFolder(path("m"));
  ASSERT_EQ(platform.Boxes.size(), 1u);
  EXPECT_TRUE(platform.Boxes[0].Text.startsWith("2 entries could not be read; they are not in the list. The first of "
                                                "them: \"" +
                                                path("m/")))
      << platform.Boxes[0].Text.toStdString();
  EXPECT_TRUE(platform.Boxes[0].Text.endsWith("\" (No such file or directory)."))
      << platform.Boxes[0].Text.toStdString();
}

TEST_F(AddFilesTest, AMissingFolderGivesItsMessageWithThePathAsChosen)
{
  const QString gone = path("gone");
  addFolder(gone);
  EXPECT_EQ(platform.BoxTexts(), QStringList{"The folder \"" + gone + "\" do not exists."});
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(platform.CursorHistory, (std::vector<bool>{true, false}));
}

// A sub-folder gone between its folder's listing and its own scan gives the box of a folder that does
// not exist, with its path, and the scan of its folder goes on with the next entry.
TEST_F(AddFilesTest, ASubFolderThatVanishesDuringTheScanIsToldOfAndTheScanGoesOn)
{
  writeTree({{"top/s1/x"}, {"top/s2/x"}, {"top/s3/x"}});
  QString removed;
  // At the first file, the top folder is listed: one of the sub-folders not yet entered goes.
  once([this] { return count() == 1; },
       [&] {
         const QString entered = caption(0).section(u'/', -2, -2);
         removed = path("top/") + (entered == "s3" ? "s2" : "s3");
         QDir(removed).removeRecursively();
       });
  addFolder(path("top"));
  EXPECT_EQ(platform.BoxTexts(), QStringList{"The folder \"" + removed + "\" do not exists."});
  EXPECT_EQ(platform.Boxes[0].Kind, TMsgKind::Information);
  QStringList added = captions();
  added.sort();
  QStringList expected = {path("top/s1/x"), path("top/s2/x"), path("top/s3/x")};
  expected.removeOne(removed + "/x");
  EXPECT_EQ(added, expected);
}

TEST_F(AddFilesTest, AStaleLastFolderIsEmptiedEvenWhenTheChooserIsCancelled)
{
  writeTree({{"was/"}});
  lastFolder() = path("was");
  platform.FolderAnswers = {std::nullopt};
  form->AddFolderMenuItem->trigger();
  EXPECT_EQ(platform.FolderChooserStarts, QStringList{path("was")});
  EXPECT_EQ(lastFolder(), path("was"));

  QDir(path("was")).removeRecursively();
  platform.FolderAnswers = {std::nullopt};
  form->AddFolderMenuItem->trigger();
  EXPECT_EQ(platform.FolderChooserStarts.last(), "");
  EXPECT_EQ(lastFolder(), "");
  EXPECT_TRUE(platform.CursorHistory.empty()) << "a cancelled chooser scans nothing";
}

// The files of a folder that cannot be read are left out, and the user is told so once, after the
// scan; so is a link that cannot be followed.
TEST_F(AddFilesTest, UnreadableSubFoldersContributeNothingAndAreReportedOnce)
{
  writeTree({{"u/open/1.txt", "x"}, {"u/closed/2.txt", "x"}, {"v/a/1"}, {"v/b/2"}, {"v/c/3", "x"}, {"w/"}});
  ASSERT_TRUE(QFile::link(path("u/closed/2.txt"), path("w/link")));
  for (const char* closed : {"u/closed", "v/a", "v/b"})
    ASSERT_EQ(::chmod(QFile::encodeName(path(closed)).constData(), 0), 0);
  // The unprivileged scanner must still reach the fixture folder itself.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const TChildResult result = runAsUnprivileged([&] {
    addFolder(path("u"));
    const QStringList one = {"The folder \"" + path("u/closed") +
                             "\" could not be read (Permission denied); the files in it are not in the list."};
    const bool first = captions() == QStringList{path("u/open/1.txt")} && platform.BoxTexts() == one;
    addFolder(path("v"));
    const QString many = "2 folders could not be read; the files in them are not in the list. The first of them: \"";
    const bool second = count() == 2 && platform.Boxes.size() == 2 && platform.Boxes[1].Kind == TMsgKind::Information &&
                        platform.Boxes[1].Text.startsWith(many);
    addFolder(path("w"));
    const bool third = count() == 2 && platform.Boxes.size() == 3 &&
                       platform.Boxes[2].Text ==
                           "\"" + path("w/link") + "\" could not be read (Permission denied); it is not in the list.";
    if (first && second && third)
      return 0;
    std::fprintf(stderr, "entries: %s; boxes: %s\n", qPrintable(captions().join(", ")),
                 qPrintable(platform.BoxTexts().join(" | ")));
    return 1;
  });
  for (const char* closed : {"u/closed", "v/a", "v/b"})
    ::chmod(QFile::encodeName(path(closed)).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0)) << "1: other entries than the readable files, or other boxes";
}

// The scan walks a tree to any depth, and Generate hashes what it found there.
TEST_F(AddFilesTest, AFileDeeperThanPathMaxIsAddedAndHashed)
{
  const TDeepTree deep(dir.path().toStdString(), "deep.txt", "deep");
  addFolder(QString::fromStdString(deep.Top()));
  EXPECT_EQ(captions(), QStringList{QString::fromStdString(deep.FilePath())});
  EXPECT_TRUE(platform.Boxes.empty()) << qPrintable(platform.BoxTexts().join(" | ").left(300));
  form->CalculateMenuItem->trigger();
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(current(0), QString::fromStdString(OracleSha1Hex("deep")));
}

TEST_F(AddFilesTest, DroppedFilesAndFoldersAreAddedAndTheLastFolderIsKept)
{
  writeTree({{"drop/in/x.txt", "x"}, {"drop/y.txt", "y"}});
  const QString file = path("drop/y.txt");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path("drop/in")), QUrl::fromLocalFile(file)});
  dropOnList(data);
  QTRY_COMPARE_WITH_TIMEOUT(count(), 2, 5000);
  EXPECT_EQ(captions(), (QStringList{path("drop/in/x.txt"), file}));
  EXPECT_EQ(lastFolder(), "");
  EXPECT_EQ(platform.CursorHistory, (std::vector<bool>{true, false}));
}

} // namespace
