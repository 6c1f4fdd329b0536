// Export and Import as the user runs them, and verifying files against an imported list.
#include "list_files/ListFileCodec.h"
#include "support/ChildProcess.h"
#include "support/FormFixture.h"
#include "support/ListsPeopleHave.h"
#include "support/Oracle.h"
#include "support/SmallDisk.h"
#include "support/TestNames.h"
#include "support/TypeIntoDialog.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace {

const QString AbcSum = "A9993E364706816ABA3E25717850C26C9CD0D89D";

class ListFileCommandTest : public FormTest {
protected:
  void exportTo(const QString& file, std::initializer_list<TMsgResult> answers = {})
  {
    platform.SaveAnswers = {file};
    platform.BoxAnswers = answers;
    form->ExportMenuItem->trigger();
  }
  void importFrom(const std::optional<QString>& file, std::initializer_list<TMsgResult> answers = {})
  {
    platform.OpenAnswers = {file ? std::optional<QStringList>(QStringList{*file}) : std::nullopt};
    platform.BoxAnswers = answers;
    form->ImportMenuItem->trigger();
  }
  QByteArray contents(const QString& file)
  {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
};

TEST_F(ListFileCommandTest, ExportWritesOneLinePerEntryInListOrder)
{
  addEntries({{"C:\\a.txt", "ABC"}, {"D:\\b", ""}});
  const QString file = path("list.sha1");
  exportTo(file);
  EXPECT_EQ(contents(file), QByteArray("C:\\a.txt,ABC\r\nD:\\b,\r\n"));
  EXPECT_TRUE(platform.Boxes.empty());
  ASSERT_EQ(platform.SaveDialogsShown.size(), 1u);
  EXPECT_EQ(platform.SaveDialogsShown[0].Filter, "SHA1 Files (*.sha1)|*.sha1|sha1sum files (*.sha1sum)|*.sha1sum|"
                                                 "Tagged checksum files (*.cksum)|*.cksum");
  EXPECT_EQ(platform.SaveDialogsShown[0].DefaultExt, "SHA1");
  EXPECT_EQ(platform.SaveDialogsShown[0].FileName, "");

  // The dialog offers the previous choice at its next use.
  form->ClearAllMenuItem->trigger();
  exportTo(path("other.sha1"));
  EXPECT_EQ(platform.SaveDialogsShown[1].FileName, file);
}

TEST_F(ListFileCommandTest, AnEmptyListExportsAnEmptyFileWithoutAQuestion)
{
  const QString file = path("empty.sha1");
  exportTo(file);
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(contents(file), QByteArray());
  EXPECT_TRUE(platform.Boxes.empty());
}

TEST_F(ListFileCommandTest, OverwritingAsksAndOnlyYesReplacesTheFile)
{
  addEntries({{"/x", "1"}});
  const QString file = writeFile("old.sha1", "old contents\r\n");
  const QString question = "The file \"" + file + "\" file already exists. Do you want to overwrite it?";
  for (auto answer : {TMsgResult::No, TMsgResult::Cancel}) {
    exportTo(file, {answer});
    EXPECT_EQ(contents(file), QByteArray("old contents\r\n"));
  }
  exportTo(file, {TMsgResult::Yes});
  EXPECT_EQ(contents(file), QByteArray("/x,1\r\n"));
  ASSERT_EQ(platform.Boxes.size(), 3u);
  for (const auto& box : platform.Boxes) {
    EXPECT_EQ(box.Text, question);
    EXPECT_EQ(box.Kind, TMsgKind::Confirmation);
    EXPECT_EQ(box.Buttons, TMsgButtons::YesNo);
  }
  EXPECT_EQ(platform.SaveDialogsShown.size(), 3u) << "a No does not show the dialog again";
}

TEST_F(ListFileCommandTest, AFailedExportShowsItsErrorAndLeavesTheOldFileWhole)
{
  addEntries({{"/x", QString(4000, 'A')}, {"/y", "2"}});
  writeTree({{"afolder/"}});
  const QString folderName = path("afolder");
  // The system's reason follows on a line of its own.
  const struct {
    const char* what;
    QString target;
    QString reason;
  } cases[] = {{"missing folder", path("no/such/list.sha1"), "No such file or directory"},
               {"a folder's name", folderName, "Is a directory"}};
  for (const auto& row : cases) {
    platform.Boxes.clear();
    exportTo(row.target, {TMsgResult::Yes});
    ASSERT_FALSE(platform.Boxes.empty()) << row.what;
    EXPECT_EQ(platform.Boxes.back().Text, "Error, failed to save to \"" + row.target + "\".\n" + row.reason + ".")
        << row.what;
    EXPECT_EQ(platform.Boxes.back().Kind, TMsgKind::Error) << row.what;
  }
  EXPECT_TRUE(QFileInfo(folderName).isDir());

  // A write that fails part way, under a file-size limit: the old list is still there, whole.
  const QString file = writeFile("kept.sha1", "old,1\r\n");
  // Root keeps its rights here: a refused write would fail before the limit is reached.
  const TChildResult result = runInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return 2;
    platform.Boxes.clear();
    exportTo(file, {TMsgResult::Yes});
    return platform.BoxTexts().endsWith("Error, failed to save to \"" + file +
                                        "\".\nFile too large; it is left as it was.")
               ? 0
               : 1;
  });
  EXPECT_EQ(result, ChildReturned(0)) << "1: no error box for a failed write, 2: no file-size limit";
  EXPECT_EQ(contents(file), QByteArray("old,1\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.sha1"}) << "nothing left behind";
}

// The replace needs a new file beside the list; a folder that forbids one still gets its list written.
TEST_F(ListFileCommandTest, ExportIntoAFolderThatForbidsNewFilesWritesAWritableListInPlace)
{
  addEntries({{"/x", "1"}});
  const QString file = writeFile("locked/list.sha1", "an older and longer list,2\r\n");
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0555), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const TChildResult result = runAsUnprivileged([&] {
    exportTo(file, {TMsgResult::Yes});
    return platform.Boxes.size() == 1 && platform.Boxes[0].Kind == TMsgKind::Confirmation ? 0 : 1;
  });
  ::chmod(QFile::encodeName(path("locked")).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0)) << "1: an error box";
  EXPECT_EQ(contents(file), QByteArray("/x,1\r\n"));
}

// In a folder that forbids new files the list is rewritten in place: an Export that cannot fit (a full
// disk, a file-size limit) leaves the old list byte for byte, and its box says why.
TEST_F(ListFileCommandTest, AnExportInPlaceThatCannotFitLeavesTheOldListByteForByte)
{
  addEntries({{"/x", QString(8000, 'A')}, {"/y", "2"}});
  writeTree({{"out/"}, {"disk/"}});
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(path("out")).constData(), 0777), 0);
  const std::string old = "an older list,2\r\n";
  // Exported over Folder/locked/old.sha1 as nobody; the box it showed and the list after it are handed out in "out".
  const auto exportInPlace = [&](const QString& folder, bool fill, rlim_t limit) {
    const QString file = folder + "/locked/old.sha1";
    WriteTree(folder.toStdString(), {{"locked/old.sha1", old}});
    if (::chmod(QFile::encodeName(file).constData(), 0666) != 0 ||
        ::chmod(QFile::encodeName(folder + "/locked").constData(), 0555) != 0 ||
        (fill && !FillDisk(folder.toStdString())))
      return 1;
    const TChildResult result = runAsUnprivileged([&] {
      const rlimit size{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
        return 1;
      exportTo(file, {TMsgResult::Yes});
      writeTree(
          {{"out/said", platform.BoxTexts().join("|").toStdString()}, {"out/after", contents(file).toStdString()}});
      return 0;
    });
    ::chmod(QFile::encodeName(folder + "/locked").constData(), 0755);
    return result == ChildReturned(0) ? 0 : 2;
  };
  const auto expectLeftAsItWas = [&](int code, const QString& folder, const QString& reason) {
    const QString file = folder + "/locked/old.sha1";
    EXPECT_EQ(code, 0) << reason.toStdString() << ": 1, no list laid out; 2, the export ended abnormally";
    EXPECT_EQ(contents(path("out/said")).toStdString(),
              ("The file \"" + file +
               "\" file already exists. Do you want to overwrite it?|Error, failed to save to \"" + file + "\".\n" +
               reason + "; it is left as it was.")
                  .toStdString());
    EXPECT_EQ(contents(path("out/after")).toStdString(), old) << reason.toStdString();
  };
  // SIGXFSZ as the shell leaves it: a write past the limit would end the program.
  expectLeftAsItWas(exportInPlace(path("plain"), false, 1024), path("plain"), "File too large");
  if (!CanMountSmallDisk(path("disk").toStdString()))
    GTEST_SKIP() << "no tmpfs can be mounted here: the full disk needs root and the right to mount";
  const TChildResult onDisk = RunOnSmallDisk(path("disk").toStdString(), 256 * 1024,
                                             [&] { return exportInPlace(path("disk"), true, RLIM_INFINITY); });
  expectLeftAsItWas(onDisk.End == TChildResult::TEnd::Returned ? onDisk.Code : -1, path("disk"),
                    "No space left on device");
}

TEST_F(ListFileCommandTest, ImportIntoAnEmptyListAsksNothing)
{
  const QString file =
      writeFile("in.sha1", "C:\\a.txt,ABC\r\nD:\\b,\r\nno comma\r\n,empty path\r\n\r\n C:\\x,y.txt , abc\r\n");
  importFrom(file);
  EXPECT_TRUE(platform.Boxes.empty());
  // Relative names, here: each is the list's folder's.
  EXPECT_EQ(captions(), (QStringList{path("C:\\a.txt"), path("D:\\b"), path(" C:\\x,y.txt ")}));
  EXPECT_EQ(current(0), "ABC");
  EXPECT_EQ(reference(0), "ABC");
  EXPECT_EQ(current(1), "");
  EXPECT_EQ(current(2), " abc");
  EXPECT_EQ(mark(0), -1);
  EXPECT_EQ(selectedRows(), std::vector<int>{2});
  ASSERT_EQ(platform.OpenDialogsShown.size(), 1u);
  EXPECT_TRUE(platform.OpenDialogsShown[0].Filter.startsWith("SHA1 Files (*.SHA1)|*.SHA1|Checksum lists|"))
      << qPrintable(platform.OpenDialogsShown[0].Filter);
  EXPECT_EQ(platform.OpenDialogsShown[0].DefaultExt, "SHA1");
  EXPECT_FALSE(platform.OpenDialogsShown[0].MultiSelect);
}

// One answer to the clear question that Import asks of a non-empty list, and what follows.
struct TClearAnswer {
  const char* Name;
  TMsgResult Answer;
  bool DialogAnswered;
  QStringList CaptionsAfter;
  QString FirstChecksum;
};

void PrintTo(const TClearAnswer& row, std::ostream* out)
{
  *out << row.Name;
}

const TClearAnswer ClearAnswers[] = {
    {"Yes", TMsgResult::Yes, true, {"/a", "/new"}, "FROMFILE"},
    {"No merges, the list's checksum wins", TMsgResult::No, true, {"/a", "/b", "/new"}, "KEPT"},
    {"Cancel", TMsgResult::Cancel, true, {"/a", "/b"}, "KEPT"},
    {"Yes, then the dialog cancelled, keeps the list", TMsgResult::Yes, false, {"/a", "/b"}, "KEPT"},
};

class ClearQuestionTest : public ListFileCommandTest, public ::testing::WithParamInterface<TClearAnswer> {};

TEST_P(ClearQuestionTest, OnANonEmptyList)
{
  const TClearAnswer& row = GetParam();
  const QString file = writeFile("in.sha1", "/a,FROMFILE\r\n/new,2\r\n/new,3\r\n");
  addEntries({{"/a", "KEPT"}, {"/b", "1"}});
  form->VerifySHA1Edit->setText("typed");
  importFrom(row.DialogAnswered ? std::optional<QString>(file) : std::nullopt, {row.Answer});
  if (!row.DialogAnswered) {
    // The panel is left as it was.
    EXPECT_EQ(currentEdit(), "1");
    EXPECT_EQ(verifyEdit(), "typed");
  }
  EXPECT_EQ(captions(), row.CaptionsAfter);
  if (!row.CaptionsAfter.isEmpty()) {
    EXPECT_EQ(current(0), row.FirstChecksum);
  }
  const int added = captions().indexOf("/new");
  if (added >= 0) {
    EXPECT_EQ(current(added), "2") << "the first line for a path wins";
  }
  ASSERT_EQ(platform.Boxes.size(), 1u);
  EXPECT_EQ(platform.Boxes[0].Text, "Do you clear all existed items before importing?");
  EXPECT_EQ(platform.Boxes[0].Buttons, TMsgButtons::YesNoCancel);
  EXPECT_EQ(platform.OpenDialogsShown.size(), row.Answer == TMsgResult::Cancel ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClearQuestionTest, ::testing::ValuesIn(ClearAnswers), TRowName());

TEST_F(ListFileCommandTest, AFileThatCannotBeReadGivesItsErrorAndAddsNothing)
{
  const QString fifo = path("fifo.sha1");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& name : {path("missing.sha1"), dir.path(), fifo}) {
    platform.Boxes.clear();
    importFrom(name);
    EXPECT_EQ(platform.BoxTexts(), QStringList{"Error, cannot open \"" + name + "\"."}) << name.toStdString();
    EXPECT_EQ(platform.Boxes[0].Kind, TMsgKind::Error);
    EXPECT_EQ(count(), 0);
  }
}

// A read that fails after the first block: the list is read whole before it is changed, so it stays
// as it was, cleared or not, and the error box says the list could not be read.
TEST_F(ListFileCommandTest, AListThatFailsToBeReadPartWayChangesNothing)
{
  for (const TMsgResult answer : {TMsgResult::No, TMsgResult::Yes}) {
    form->ListModel()->RemoveAll();
    addEntries({{"/kept", "KEPT"}, {"/other", "1"}});
    platform.Boxes.clear();
    int reads = 0;
    int countAtFailure = -1;
    TSHA1FormTestAccess::ReadListBlock(*form) = [&](TRegularFileReader& file, QByteArray& block, qsizetype size) {
      if (++reads == 1)
        return file.Read(block, size);
      countAtFailure = count();
      block.clear();
      return TFileResult{false, "Input/output error"};
    };
    const QString list =
        writeFile("list.sha1", ("/new1," + AbcSum + "\r\n/kept,\r\n/new2,ERROR\r\n/new3,Not exists\r\n").toUtf8());
    importFrom(list, {answer});
    const char* name = answer == TMsgResult::Yes ? "Yes" : "No";
    EXPECT_EQ(countAtFailure, 2) << name << ": nothing is added before the list is read";
    EXPECT_EQ(captions(), (QStringList{"/kept", "/other"})) << name;
    EXPECT_EQ(current(0), "KEPT") << name;
    EXPECT_EQ(platform.BoxTexts(),
              (QStringList{"Do you clear all existed items before importing?", "Error, cannot open \"" + list + "\"."}))
        << name;
    EXPECT_EQ(platform.Boxes.back().Kind, TMsgKind::Error) << name;
    EXPECT_EQ(currentEdit(), "1") << name << ": the panel shows what it showed";
  }
}

// A list that yields no entry says so, and the list it was to be read into stays as it was. The list
// Export writes for an empty list is a list of no entries: after the clear question, Yes empties the
// list and No keeps it, and nothing else is said.
TEST_F(ListFileCommandTest, AListWithoutChecksumLinesSaysSoAndChangesNothing)
{
  const struct {
    const char* what;
    QByteArray contents;
    std::optional<TMsgResult> answer;
    bool empty;
  } cases[] = {
      {"lines without a comma, clearing", "just some text\r\nand more of it\r\n", TMsgResult::Yes, false},
      {"lines without a comma, merging", "just some text\n", TMsgResult::No, false},
      {"only lines with an empty path, into an empty list", ",ABC\r\n\r\n", std::nullopt, false},
      {"0 bytes, clearing", "", TMsgResult::Yes, true},
      {"0 bytes, merging", "", TMsgResult::No, true},
      {"0 bytes, into an empty list", "", std::nullopt, true},
      {"only line breaks behind a byte-order mark, clearing", "\xEF\xBB\xBF\r\n\n", TMsgResult::Yes, true},
  };
  for (const auto& row : cases) {
    form->ListModel()->RemoveAll();
    if (row.answer)
      addEntries({{"/kept", "KEPT"}, {"/other", "1"}});
    const QStringList before = captions();
    const QString list = writeFile("nothing.sha1", row.contents);
    platform.Boxes.clear();
    if (row.answer)
      importFrom(list, {*row.answer});
    else
      importFrom(list);
    QStringList boxes = platform.BoxTexts();
    if (row.answer) {
      EXPECT_EQ(boxes.takeFirst(), "Do you clear all existed items before importing?") << row.what;
    }
    if (row.empty) {
      EXPECT_EQ(boxes, QStringList()) << row.what;
      EXPECT_EQ(captions(), row.answer == TMsgResult::Yes ? QStringList() : before) << row.what;
      continue;
    }
    EXPECT_EQ(boxes, QStringList{"The list \"" + list + "\" holds no checksum lines."}) << row.what;
    EXPECT_EQ(platform.Boxes.back().Kind, TMsgKind::Error) << row.what;
    EXPECT_EQ(captions(), before) << row.what;
    if (row.answer) {
      EXPECT_EQ(current(0), "KEPT") << row.what;
    }
  }
}

// A list is read in the form of its first checksum line: lines in the other form are left out, and
// one box counts them and names the first.
TEST_F(ListFileCommandTest, LinesInAnotherFormThanTheListsAreNamedInOneBox)
{
  const QString a = writeFile("a", "abc");
  const QString b = writeFile("b", "abc");
  const QString sum = AbcSum.toLower();
  const struct {
    const char* list;
    QString lines;
    QStringList captions;
    QString box;
  } cases[] = {
      {"begun.sha1",
       sum + "  a\n# a comment\n" + b + "," + AbcSum + "\r\njunk\n" + path("c") + ",\r\n",
       {a},
       "2 lines of \"" + path("begun.sha1") +
           "\" were left out: they are in another form than the list's first checksum line, which decides the form "
           "of all its lines. The first of them is line 3."},
      {"one.sha1",
       a + "," + AbcSum + "\r\n" + sum + "  b\n",
       {a},
       "Line 2 of \"" + path("one.sha1") +
           "\" was left out: it is in another form than the list's first checksum line, which decides the form of "
           "all its lines."},
      // A note is in no form: sha1sum, too, finds it improperly formatted.
      {"SHA1SUMS", "release notes, v2\n" + sum + "  a\n", {a}, ""},
  };
  for (const auto& row : cases) {
    form->ListModel()->RemoveAll();
    platform.Boxes.clear();
    importFrom(writeFile(row.list, row.lines.toUtf8()));
    EXPECT_EQ(captions(), row.captions) << row.list;
    EXPECT_EQ(platform.BoxTexts(), row.box.isEmpty() ? QStringList() : QStringList{row.box}) << row.list;
    if (!platform.Boxes.empty()) {
      EXPECT_EQ(platform.Boxes[0].Kind, TMsgKind::Information) << row.list;
      EXPECT_EQ(platform.Boxes[0].Buttons, TMsgButtons::Ok) << row.list;
    }
  }
}

// Typed into Export's own dialog, a name as the tools name their lists is taken as it stands: no
// ".SHA1" is added, so the overwrite question comes beside the list of that name, and the form written
// is the tool's, which its checker checks.
TEST_F(ListFileCommandTest, ATypedToolsListNameIsTakenAsItStandsAndWritesThatToolsForm)
{
  const std::unique_ptr<TPlatform> qt = CreateQtPlatform();
  for (const char* typed : {"SHA256SUMS", "B3SUMS", "MD5SUMS", "CHECKSUMS", "plain"}) {
    TFileDialogSettings settings = form->SHA1SaveDialog;
    QString file;
    TypeIntoNextDialog(path(typed));
    ASSERT_TRUE(qt->ExecuteSaveDialog(form.get(), settings, file)) << typed;
    EXPECT_EQ(file, path(typed) + (QString(typed) == "plain" ? ".SHA1" : "")) << typed;
  }

  const QString a = writeFile("a", "abc");
  form->AddFileItem(a, "", THashAlgorithm::SHA256);
  form->CalculateMenuItem->trigger();
  for (const auto& [name, line, check] :
       {std::tuple{"SHA256SUMS", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  " + a + "\n",
                   "sha256sum --check --strict"},
        {"CHECKSUMS", "SHA256 (" + a + ") = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n",
         "cksum --check --strict"}}) {
    const QString list = writeFile(name, "old line\n");
    platform.Boxes.clear();
    exportTo(list, {TMsgResult::Yes});
    EXPECT_EQ(platform.BoxTexts(),
              QStringList{"The file \"" + list + "\" file already exists. Do you want to overwrite it?"});
    EXPECT_EQ(contents(list), line.toUtf8()) << name;
    const QByteArray checked = QByteArray(check) + " '" + QFile::encodeName(list) + "' >&2";
    EXPECT_EQ(std::system(checked.constData()), 0) << name;
  }
}

TEST_F(ListFileCommandTest, ExportThenImportGivesTheSameEntries)
{
  const QStringList paths = {path("plain.txt"), path(QString::fromUtf8("Ünï cødé 文件 😀.txt")), path("comma in, name")};
  addEntries({{paths[0], AbcSum}, {paths[1], "ERROR"}, {paths[2], ""}});
  const QString file = path("round.sha1");
  exportTo(file);
  form->ListModel()->RemoveAll();
  importFrom(file);
  EXPECT_EQ(captions(), paths);
  EXPECT_EQ(current(0), AbcSum);
  EXPECT_EQ(current(1), "ERROR");
  EXPECT_EQ(current(2), "");
}

// A list of several megabytes is written and read a block at a time: lines that cross the blocks'
// ends come out and back whole, in both forms, and what is left out is counted over all blocks.
TEST_F(ListFileCommandTest, ALongListIsWrittenAndReadBackWhole)
{
  QList<QPair<QString, QString>> entries;
  QList<TListFileLine> all;
  QList<TListFileLine> written;
  for (int i = 0; i < 30'000; ++i) {
    const QString name = QString("/srv/archive/%1/caf\u00e9 %2.dat").arg(i % 13).arg(i);
    const QString checksum = i % 1000 == 7 ? "ERROR" : QString("%1").arg(i, 40, 10, QChar(u'0'));
    entries.append({i % 5000 == 9 ? name + "\n" : name, checksum});
    all.append({entries.last().first, checksum});
    if (i % 5000 != 9)
      written.append({name, checksum});
  }
  // Straight into the list: added one by one through the window, they would take a minute here.
  for (const auto& [name, checksum] : entries)
    model().Append(name, checksum);
  const QString list = path("long.sha1");
  exportTo(list);
  EXPECT_GT(contents(list).size(), 2 * 1024 * 1024);
  EXPECT_EQ(contents(list), EncodeListFile(written));
  EXPECT_EQ(platform.BoxTexts(), QStringList{"6 of the entries could not be written, as a list file cannot hold a "
                                             "path with a line break. The first of them: \"" +
                                             entries[9].first + "\"."});

  const QString sums = path("long.sha1sum");
  platform.Boxes.clear();
  exportTo(sums);
  EXPECT_EQ(contents(sums), EncodeSumFile(all));
  EXPECT_EQ(platform.BoxTexts().size(), 1);

  importFrom(list, {TMsgResult::Yes});
  ASSERT_EQ(count(), written.size());
  for (int row = 0; row < count(); ++row) {
    ASSERT_EQ(caption(row), written[row].Path);
    ASSERT_EQ(current(row), written[row].Checksum);
  }
}

// Every other entry is written; the ones a line cannot hold are counted and the first one named.
TEST_F(ListFileCommandTest, PathsWithALineBreakAreLeftOutAndReported)
{
  addEntries({{"/a", "1"}, {"/b\nc", "2"}, {"/d\re", "3"}, {"/f", "4"}});
  const QString file = path("out.sha1");
  exportTo(file);
  EXPECT_EQ(contents(file), QByteArray("/a,1\r\n/f,4\r\n"));
  ASSERT_EQ(platform.Boxes.size(), 1u);
  EXPECT_EQ(platform.Boxes[0].Kind, TMsgKind::Error);
  EXPECT_EQ(platform.Boxes[0].Text, "2 of the entries could not be written, as a list file cannot hold a path with a "
                                    "line break. The first of them: \"/b\nc\".");
}

// A file name with a comma is found again, and an unchanged file is not marked.
TEST_F(ListFileCommandTest, ANameWithACommaVerifiesAfterImport)
{
  const QString report = writeFile("Report, final.pdf", "abc");
  const QString list = writeFile("list.sha1", (report + "," + AbcSum + "\r\n").toUtf8());
  importFrom(list);
  form->CalculateMenuItem->trigger();
  EXPECT_EQ(captions(), QStringList{report});
  EXPECT_EQ(current(0), AbcSum);
  EXPECT_EQ(mark(0), 0);
}

TEST_F(ListFileCommandTest, VerifyingAfterImportMarksExactlyTheChangedFile)
{
  const QStringList files = {writeFile("1.txt", "one"), writeFile("2.txt", "two"), writeFile("3.txt", "three")};
  for (const QString& f : files)
    form->AddFileItem(f, "");
  form->CalculateMenuItem->trigger();
  const QString list = path("check.sha1");
  exportTo(list);

  writeFile("2.txt", "TWO");
  importFrom(list, {TMsgResult::Yes});
  form->CalculateMenuItem->trigger();
  EXPECT_EQ(captions(), files);
  EXPECT_EQ(mark(0), 0);
  EXPECT_EQ(mark(1), 1);
  EXPECT_EQ(mark(2), 0);
  EXPECT_TRUE(platform.ErrorReports.isEmpty());
}

// Lists as people have them: Import then Generate marks only the file that changed, whatever the
// list is named, and the entries take the lines' algorithm.
TEST_F(ListFileCommandTest, ListsPeopleHaveVerifyAfterImport)
{
  const QString intact = writeFile("intact", "abc");
  const QString changed = writeFile("changed", "abd");
  for (const TListPeopleHave& row : ListsPeopleHave()) {
    SCOPED_TRACE(row.Name);
    platform.BoxAnswers = {TMsgResult::Yes};
    form->ClearAllMenuItem->trigger();
    importFrom(writeFile(row.Name, row.Lines.toUtf8()));
    form->CalculateMenuItem->trigger();
    const QStringList shown = captions();
    const qsizetype first = shown.indexOf(intact);
    ASSERT_GE(first, 0) << shown.join(u'|').toStdString();
    ASSERT_EQ(shown.last(), changed);
    EXPECT_EQ(mark(int(first)), 0);
    EXPECT_EQ(mark(int(shown.size() - 1)), 1);
    EXPECT_EQ(AlgorithmInfo(model().Entry(int(first))->Algorithm()).Tag, std::string_view(row.Tag));
  }
}

// A list named for SHA-256 gives its name's algorithm to its digests only: a cell that holds none
// takes the window's.
TEST_F(ListFileCommandTest, CellsWithoutADigestTakeTheWindowsAlgorithm)
{
  const QString list = writeFile("x.sha256", "/a,\r\n/b,ERROR\r\n/c,Not exists\r\n");
  importFrom(list);
  ASSERT_EQ(model().Count(), 3);
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(model().Entry(row)->Algorithm(), THashAlgorithm::SHA1) << row;
}

} // namespace

namespace {

// The second filter writes what sha1sum checks; the test runs sha1sum itself on it.
TEST_F(ListFileCommandTest, TheSha1sumFormIsCheckedBySha1sum)
{
  const QStringList files = {writeFile("a b.txt", "abc"), writeFile("back\\slash", "x"), writeFile("line\nbreak", "y")};
  for (const QString& file : files)
    form->AddFileItem(file, "");
  form->AddFileItem(path("missing"), "");
  form->CalculateMenuItem->trigger();
  const QString list = path("SHA1SUMS");
  platform.SaveFilterIndex = 2;
  exportTo(list);
  ASSERT_EQ(platform.BoxTexts(),
            QStringList{"1 of the entries could not be written, as a sha1sum file holds only entries with a checksum. "
                        "The first of them: \"" +
                        path("missing") + "\"."});
  EXPECT_TRUE(contents(list).startsWith(AbcSum.toLower().toUtf8() + "  /"));

  const QByteArray command = "sha1sum --check --strict --quiet '" + QFile::encodeName(list) + "' >&2";
  EXPECT_EQ(std::system(command.constData()), 0) << "sha1sum -c failed";

  // And it reads back into the same entries.
  importFrom(list, {TMsgResult::Yes});
  EXPECT_EQ(captions(), files);
}

} // namespace

namespace {

QString sha1Of(const std::string& bytes)
{
  return QString::fromStdString(OracleSha1Hex(bytes));
}

// The test's current folder, given back when it ends.
class TCurrentFolder {
public:
  explicit TCurrentFolder(const QString& folder) : FBefore(QDir::currentPath()) { QDir::setCurrent(folder); }
  ~TCurrentFolder() { QDir::setCurrent(FBefore); }

private:
  QString FBefore;
};

// A list in the program's own form with relative names, as `velmora --create -o` writes it, read while
// the current folder is another one that holds the same names with the old bytes: every face of the
// window takes the names from the list's folder, so the tampered file is red and the intact one is not.
TEST_F(ListFileCommandTest, RelativeNamesAreTheListsFoldersInEveryFace)
{
  writeTree({{"demo/intact.txt", "same"}, {"demo/tampered.txt", "after"}, {"elsewhere/intact.txt", "same"},
             {"elsewhere/tampered.txt", "before"}});
  const QString list = writeFile(
      "demo/checks.sha1", ("intact.txt," + sha1Of("same") + "\r\n./tampered.txt," + sha1Of("before") + "\r\n").toUtf8());
  const TCurrentFolder elsewhere(path("elsewhere"));
  const struct {
    const char* face;
    std::function<void()> open;
    QString summary;
  } faces[] = {
      {"Import",
       [&] {
         importFrom(list);
         form->CalculateMenuItem->trigger();
       },
       "2 files: 1 unchanged, 1 changed, 0 not found, 0 unreadable"},
      {"velmora LIST",
       [&] {
         form->OpenPaths({list});
         form->CalculateMenuItem->trigger();
       },
       "2 files: 1 unchanged, 1 changed, 0 not found, 0 unreadable"},
      {"Verify Folder",
       [&] {
         platform.FolderAnswers = {path("demo")};
         form->VerifyFolderMenuItem->trigger();
       },
       "2 files: 1 unchanged, 1 changed, 0 not found, 0 unreadable, 0 new, 0 moved"},
  };
  for (const auto& row : faces) {
    SCOPED_TRACE(row.face);
    form->ListModel()->RemoveAll();
    row.open();
    EXPECT_EQ(captions(), (QStringList{path("demo/intact.txt"), path("demo/tampered.txt")}));
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(mark(0), UnmarkedStateIndex);
    EXPECT_EQ(mark(1), ChangedStateIndex);
    EXPECT_EQ(runSummary(), row.summary);
  }

  // A checksum published beside a file in the program's form names the file as its folder's.
  writeFile("demo/side/f.iso", "after");
  writeFile("demo/side/f.iso.sha1", ("f.iso," + sha1Of("before") + "\r\n").toUtf8());
  form->ListModel()->RemoveAll();
  form->OpenPaths({path("demo/side/f.iso")});
  ASSERT_EQ(captions(), QStringList{path("demo/side/f.iso")});
  EXPECT_EQ(reference(0), sha1Of("before"));
}

// Export after Import gives the list back as it was when written where it was read: its relative
// names relative again, its absolute ones absolute; written in another folder, every name is absolute.
TEST_F(ListFileCommandTest, ExportAfterImportWritesRelativeNamesBackWhereTheListWas)
{
  const QByteArray lines = "a.txt," + AbcSum.toUtf8() + "\r\nsub/b.txt,\r\n" + QFile::encodeName(path("c.txt")) +
                           ",ERROR\r\n../up.txt,Not exists\r\n";
  const QString list = writeFile("folder/list.sha1", lines);
  importFrom(list);
  EXPECT_EQ(captions(), (QStringList{path("folder/a.txt"), path("folder/sub/b.txt"), path("c.txt"),
                                     path("folder/../up.txt")}));
  exportTo(list, {TMsgResult::Yes});
  EXPECT_EQ(contents(list), lines);
  const QString elsewhere = writeFile("other/elsewhere.sha1", "");
  exportTo(elsewhere, {TMsgResult::Yes});
  EXPECT_EQ(contents(elsewhere), (path("folder/a.txt") + "," + AbcSum + "\r\n" + path("folder/sub/b.txt") + ",\r\n" +
                                  path("c.txt") + ",ERROR\r\n" + path("folder/../up.txt") + ",Not exists\r\n")
                                     .toUtf8());
  // A list written into the folder of an entry's own names it relative to that folder.
  const QString below = writeFile("folder/sub/below.sha1", "");
  exportTo(below, {TMsgResult::Yes});
  EXPECT_TRUE(contents(below).contains("\r\nb.txt,\r\n")) << contents(below).constData();
}

} // namespace
