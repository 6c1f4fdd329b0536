// File names that are not UTF-8, and names with commas and line breaks, from the file system
// through the list, Generate, Export and Import, and back to the same files.
#include "platform/DialogPaths.h"
#include "file_system/RegularFile.h"
#include "support/FormFixture.h"
#include "support/Oracle.h"
#include "text/EscapedUtf8.h"

#include <QMimeData>
#include <QUrl>

namespace {

// "café.txt" as a Latin-1 file system names it: byte 0xE9 alone is not UTF-8.
const std::string Latin1Name = "caf\xE9.txt";
const QString Latin1Text = DecodeEscapedUtf8(QByteArray::fromStdString(Latin1Name));

class FileNamesAsBytesTest : public FormTest {
protected:
  std::string root() { return dir.path().toStdString(); }
  QString escaped(const std::string& relative)
  {
    return DecodeEscapedUtf8(QByteArray::fromStdString(root() + "/" + relative));
  }
  QString digestOf(const std::string& bytes) { return QString::fromStdString(OracleSha1Hex(bytes)); }
  QByteArray contents(const QString& file)
  {
    QByteArray bytes;
    return ReadRegularFile(file, bytes) ? bytes : QByteArray("<unreadable>");
  }
  void dropUris(const QByteArray& uriList)
  {
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    dropOnList(data);
  }
};

TEST_F(FileNamesAsBytesTest, AFolderOfAwkwardNamesVerifiesAfterExportAndImport)
{
  const std::vector<TTreeEntry> files = {
      {"set/" + Latin1Name, "latin"}, {"set/Report, final.pdf", "report"}, {"set/line\nbreak.txt", "broken"}};
  writeTree(files);
  platform.FolderAnswers = {dir.filePath("set")};
  form->AddFolderMenuItem->trigger();
  form->CalculateMenuItem->trigger();

  ASSERT_EQ(count(), 3);
  for (const TTreeEntry& file : files) {
    const int row = int(captions().indexOf(escaped(file.Path)));
    ASSERT_GE(row, 0) << file.Path;
    EXPECT_EQ(current(row), digestOf(file.Bytes)) << file.Path;
  }

  const QString list = path("set.sha1");
  platform.SaveAnswers = {list};
  form->ExportMenuItem->trigger();
  // The list holds the name's own byte, and no line for the name with a line break, which is reported.
  EXPECT_TRUE(contents(list).contains(QByteArray::fromStdString("/set/" + Latin1Name + "," + OracleSha1Hex("latin"))));
  EXPECT_FALSE(contents(list).contains("line"));
  ASSERT_EQ(platform.Boxes.size(), 1u);
  EXPECT_EQ(platform.Boxes[0].Kind, TMsgKind::Error);
  EXPECT_TRUE(platform.Boxes[0].Text.contains(escaped("set/line\nbreak.txt")));

  platform.OpenAnswers = {QStringList{list}};
  platform.BoxAnswers = {TMsgResult::Yes};
  form->ImportMenuItem->trigger();
  form->CalculateMenuItem->trigger();
  ASSERT_EQ(count(), 2);
  for (int row = 0; row < count(); ++row) {
    EXPECT_EQ(mark(row), 0) << caption(row).toStdString();
    EXPECT_EQ(current(row), reference(row));
  }
  EXPECT_TRUE(captions().contains(escaped("set/" + Latin1Name)));
  EXPECT_TRUE(platform.ErrorReports.isEmpty());
}

// Two names that are shown alike are two entries, each with its own file's digest.
TEST_F(FileNamesAsBytesTest, NamesShownAlikeStayApart)
{
  writeTree({{"caf\xE9", "e acute"}, {"caf\xE8", "e grave"}});
  platform.OpenAnswers = {QStringList{escaped("caf\xE9"), escaped("caf\xE8")}};
  form->AddFilesMenuItem->trigger();
  form->CalculateMenuItem->trigger();
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(current(0), digestOf("e acute"));
  EXPECT_EQ(current(1), digestOf("e grave"));
  const QModelIndex first = model().index(0, 0);
  EXPECT_EQ(model().data(first, Qt::DisplayRole).toString(),
            model().data(model().index(1, 0), Qt::DisplayRole).toString());
  EXPECT_TRUE(model().data(first, Qt::DisplayRole).toString().endsWith(QStringLiteral("caf\uFFFD")));
}

TEST_F(FileNamesAsBytesTest, ADropCarriesTheNamesBytes)
{
  writeTree({{"in/" + Latin1Name, "dropped"}, {"in/sub/" + Latin1Name, "deeper"}});
  const QByteArray folder = QUrl::fromLocalFile(dir.filePath("in")).toEncoded();
  dropUris(folder + "/caf%E9.txt\r\n# a comment\r\n" + folder + "/sub\r\n");
  QTRY_COMPARE_WITH_TIMEOUT(count(), 2, 5000);
  EXPECT_EQ(captions(), (QStringList{escaped("in/" + Latin1Name), escaped("in/sub/" + Latin1Name)}));
  form->CalculateMenuItem->trigger();
  EXPECT_EQ(current(0), digestOf("dropped"));
  EXPECT_EQ(current(1), digestOf("deeper"));
}

TEST_F(FileNamesAsBytesTest, AnImportedListOfRawBytesNamesItsFiles)
{
  writeTree({{Latin1Name, "abc"}});
  const std::string line = root() + "/" + Latin1Name + ",A9993E364706816ABA3E25717850C26C9CD0D89D\r\n";
  const QString list = writeFile("raw.sha1", QByteArray::fromStdString(line));
  platform.OpenAnswers = {QStringList{list}};
  form->ImportMenuItem->trigger();
  form->CalculateMenuItem->trigger();
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(caption(0), escaped(Latin1Name));
  EXPECT_EQ(current(0), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(mark(0), 0);

  // Export writes the same bytes back.
  const QString again = path("again.sha1");
  platform.SaveAnswers = {again};
  form->ExportMenuItem->trigger();
  EXPECT_EQ(contents(again), QByteArray::fromStdString(line));
}

// Qt's dialogs show a byte that is not UTF-8 as U+FFFD; the answer is mapped back to the name.
TEST_F(FileNamesAsBytesTest, ADialogsAnswerIsMappedBackToTheNamesBytes)
{
  writeTree({{"d\xE9/" + Latin1Name, "x"}, {"real\xEF\xBF\xBD", "y"}, {"twin\xE9", "1"}, {"twin\xE8", "2"}});
  const QString shownFolder = dir.filePath(QStringLiteral("d\uFFFD"));
  EXPECT_EQ(ExactDialogPath(shownFolder + QStringLiteral("/caf\uFFFD.txt")), escaped("d\xE9/" + Latin1Name));
  EXPECT_EQ(ExactDialogPath(shownFolder), escaped("d\xE9"));
  // A name that holds U+FFFD itself is taken as it stands.
  EXPECT_EQ(ExactDialogPath(dir.filePath(QStringLiteral("real\uFFFD"))), dir.filePath(QStringLiteral("real\uFFFD")));
  // A name that does not exist is left alone; of two names shown alike, one that exists is taken.
  EXPECT_EQ(ExactDialogPath(dir.filePath(QStringLiteral("new\uFFFD.sha1"))),
            dir.filePath(QStringLiteral("new\uFFFD.sha1")));
  const QString twin = ExactDialogPath(dir.filePath(QStringLiteral("twin\uFFFD")));
  EXPECT_TRUE(twin == escaped("twin\xE9") || twin == escaped("twin\xE8")) << twin.toStdString();
  EXPECT_EQ(ExactDialogPath(dir.filePath("plain")), dir.filePath("plain"));
}

} // namespace
