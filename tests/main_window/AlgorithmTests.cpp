// The window's algorithms: the menu and its question, the entries and the texts that name them,
// and Compare with a pasted checksum of another algorithm.
#include "support/FormFixture.h"

#include <QAction>
#include <QLabel>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>

#include <cstdlib>

namespace {

const QString AbcSha1 = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const QString AbcSha256 = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
const QString AbcBlake2b = "BA80A53F981C4D0D6A2797B69F12F6E94C212F14685AC4B74B12BB6FDBFFA2D17D87C5392AAB792DC252D5DE4"
                           "533CC9518D38AA8DBF1925AB92386EDD4009923";

class AlgorithmTest : public FormTest {
protected:
  QAction* menuItem(const char* tag) { return form->findChild<QAction*>(QString::fromLatin1(tag) + "MenuItem"); }
  QString header() { return model().headerData(1, Qt::Horizontal).toString(); }
  void generate() { form->CalculateMenuItem->trigger(); }
  // Compare's box for the entry at Row and a pasted text.
  QString compare(int row, const QString& verify, TMsgKind* kind = nullptr)
  {
    form->ListView->SelectOnly(row);
    form->VerifySHA1Edit->setText(verify);
    platform.Boxes.clear();
    form->CompareButton->click();
    if (platform.Boxes.size() != 1)
      return QStringLiteral("%1 boxes").arg(platform.Boxes.size());
    if (kind != nullptr)
      *kind = platform.Boxes.front().Kind;
    return platform.Boxes.front().Text;
  }
};

TEST_F(AlgorithmTest, TheMenuSitsBetweenFileAndHelpWithSha1CheckedAtFirst)
{
  QStringList menus;
  for (QAction* action : form->MainMenu->actions())
    menus << action->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Algorithm", "&Help"}));
  QStringList items;
  for (QAction* action : form->AlgorithmMenuItem->actions())
    items << QString(action->text()).remove(u'&') + (action->isChecked() ? "*" : "");
  EXPECT_EQ(items, (QStringList{"SHA-1*", "SHA-256", "SHA-512", "BLAKE2b", "MD5"}));
  EXPECT_EQ(header(), "SHA1 Checksum");
  EXPECT_EQ(form->CurrentSHA1GroupBox->title(), "Current SHA1 Checksum");
  EXPECT_EQ(form->VerifySHA1GroupBox->title(), "Verify SHA1 Checksum");
}

TEST_F(AlgorithmTest, TheChoiceIsRememberedAndNewEntriesTakeIt)
{
  menuItem("SHA256")->trigger();
  EXPECT_TRUE(platform.Boxes.empty()) << "an empty list asks nothing";
  EXPECT_EQ(platform.Settings.value("algorithm"), "sha256");
  EXPECT_EQ(header(), "SHA256 Checksum");
  EXPECT_EQ(form->CurrentSHA1GroupBox->title(), "Current SHA256 Checksum");
  form->AddFileItem(writeFile("a", "abc"), "");
  generate();
  EXPECT_EQ(current(0), AbcSha256);

  // A window opened later starts with the choice.
  TSHA1Form second(platform);
  EXPECT_EQ(second.Algorithm(), THashAlgorithm::SHA256);
  EXPECT_TRUE(second.findChild<QAction*>("SHA256MenuItem")->isChecked());
}

TEST_F(AlgorithmTest, AnotherAlgorithmAsksWhetherTheEntriesChangeToo)
{
  const QString a = writeFile("a", "abc");
  const QString b = writeFile("b", "abc");
  addEntries({{a, AbcSha1}, {b, AbcSha1}});

  platform.BoxAnswers = {TMsgResult::No};
  menuItem("BLAKE2b")->trigger();
  ASSERT_EQ(platform.Boxes.size(), 1u);
  EXPECT_EQ(platform.Boxes[0].Kind, TMsgKind::Confirmation);
  EXPECT_EQ(platform.Boxes[0].Text, "Should the files in the list take BLAKE2b too? Their checksums are emptied: a "
                                    "checksum of another algorithm cannot be compared with a BLAKE2b one.");
  EXPECT_EQ(current(0), AbcSha1) << "No keeps the entries as they are";
  EXPECT_EQ(header(), "SHA1 Checksum");
  form->AddFileItem(writeFile("c", "abc"), "");
  EXPECT_EQ(header(), "Checksum") << "a list of two algorithms";
  generate();
  EXPECT_EQ(current(0), AbcSha1);
  EXPECT_EQ(current(2), AbcBlake2b);

  platform.Boxes.clear();
  platform.BoxAnswers = {TMsgResult::Yes};
  menuItem("SHA256")->trigger();
  ASSERT_EQ(platform.Boxes.size(), 1u);
  for (int row = 0; row < count(); ++row) {
    EXPECT_EQ(current(row), "") << row;
    EXPECT_EQ(reference(row), "") << row;
  }
  EXPECT_EQ(header(), "SHA256 Checksum");
  generate();
  EXPECT_EQ(current(1), AbcSha256);
  EXPECT_EQ(mark(1), UnmarkedStateIndex) << "an emptied reference marks nothing";
}

TEST_F(AlgorithmTest, ThePanelNamesTheSelectedEntrysAlgorithm)
{
  addEntries({{writeFile("a", "abc"), AbcSha1}});
  form->AddFileItem(writeFile("b", "abc"), AbcSha256, THashAlgorithm::SHA256);
  EXPECT_EQ(form->CurrentSHA1GroupBox->title(), "Current SHA256 Checksum");
  form->ListView->SelectOnly(0);
  EXPECT_EQ(form->CurrentSHA1GroupBox->title(), "Current SHA1 Checksum");
  EXPECT_EQ(compare(0, AbcSha1.toLower()), "Yes, two SHA1 checksums are equal.");
  EXPECT_EQ(compare(1, AbcSha256), "Yes, two SHA256 checksums are equal.");
  EXPECT_EQ(form->VerifySHA1GroupBox->title(), "Verify SHA256 Checksum");
}

// A checksum of another algorithm pasted beside an entry is checked against that algorithm's
// checksum of the entry's file, not called unequal for its length.
TEST_F(AlgorithmTest, ComparingAPastedChecksumOfAnotherAlgorithmHashesTheFileWithIt)
{
  addEntries({{writeFile("a", "abc"), AbcSha1}});
  TMsgKind kind{};
  const struct {
    QString pasted;
    QString box;
    TMsgKind kind;
  } cases[] = {
      {AbcSha256.toLower(), "Yes, the file's SHA256 checksum is equal to the one to verify.", TMsgKind::Information},
      {"0" + AbcSha256.mid(1), "Incorrect, the file's SHA256 checksum is not equal to the one to verify.",
       TMsgKind::Error},
      // 128 digits: SHA-512 first, then BLAKE2b.
      {AbcBlake2b, "Yes, the file's BLAKE2b checksum is equal to the one to verify.", TMsgKind::Information},
      {QString(128, u'0'),
       "Incorrect, neither the file's SHA512 nor its BLAKE2b checksum is equal to the one to verify.",
       TMsgKind::Error},
      {"900150983cd24fb0d6963f7d28e17f72", "Yes, the file's MD5 checksum is equal to the one to verify.",
       TMsgKind::Information},
      // Not a digest of any length: the two texts are compared as they stand.
      {QString(64, u'x'), "Incorrect, two SHA1 checksums are not equal.", TMsgKind::Error},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(compare(0, row.pasted, &kind), row.box) << qPrintable(row.pasted);
    EXPECT_EQ(kind, row.kind) << qPrintable(row.pasted);
  }
  EXPECT_EQ(current(0), AbcSha1) << "the entry keeps its own checksum";

  QFile::remove(path("a"));
  EXPECT_EQ(compare(0, AbcSha256), "The SHA256 checksum of \"" + path("a") +
                                       "\" cannot be computed: the file does not exist.");
}

// Lists as the tools write them: every entry with its list's algorithm, every file unchanged,
// then the one file changed since marked red.
TEST_F(AlgorithmTest, ListsWrittenByTheToolsAreImportedWithTheirAlgorithmsAndVerified)
{
  writeFile("one.txt", "one");
  writeFile("two.bin", "two");
  const struct {
    const char* list;
    const char* command;
    THashAlgorithm algorithm;
  } lists[] = {
      {"SHA256SUMS", "sha256sum", THashAlgorithm::SHA256}, {"SHA512SUMS", "sha512sum", THashAlgorithm::SHA512},
      {"B2SUMS", "b2sum", THashAlgorithm::BLAKE2b},        {"MD5SUMS", "md5sum", THashAlgorithm::MD5},
      {"tagged.cksum", "cksum -a sha384", THashAlgorithm::SHA384},
  };
  for (const auto& row : lists) {
    const QByteArray command = "cd '" + QFile::encodeName(dir.path()) + "' && " + row.command +
                               " one.txt two.bin > " + row.list;
    ASSERT_EQ(std::system(command.constData()), 0) << command.constData();
    form->ListModel()->RemoveAll();
    platform.OpenAnswers = {QStringList{path(row.list)}};
    form->ImportMenuItem->trigger();
    ASSERT_EQ(captions(), (QStringList{path("one.txt"), path("two.bin")})) << row.list;
    for (int r = 0; r < count(); ++r)
      EXPECT_EQ(model().Entry(r)->Algorithm(), row.algorithm) << row.list;
    EXPECT_EQ(header(), QString::fromLatin1(AlgorithmInfo(row.algorithm).Tag) + " Checksum");
    generate();
    EXPECT_EQ(mark(0), UnmarkedStateIndex) << row.list;
    EXPECT_EQ(mark(1), UnmarkedStateIndex) << row.list;
    EXPECT_TRUE(form->RunSummaryLabel->text().contains("2 unchanged</a>, 0 changed"))
        << row.list << ": " << qPrintable(form->RunSummaryLabel->text());
  }
  writeFile("two.bin", "Two");
  generate();
  EXPECT_EQ(mark(0), UnmarkedStateIndex);
  EXPECT_EQ(mark(1), ChangedStateIndex);
}

// Every form Export offers keeps each entry's algorithm, and the tools accept theirs.
TEST_F(AlgorithmTest, ExportKeepsEachEntrysAlgorithmAndTheToolsCheckItsForms)
{
  const QString a = writeFile("a", "abc");
  const QString b = writeFile("b", "abc");
  form->AddFileItem(a, "", THashAlgorithm::SHA512);
  form->AddFileItem(b, "", THashAlgorithm::BLAKE2b);
  generate();
  const QStringList before = {current(0), current(1)};

  // Velmora's form and the tagged form hold a mixed list; the untagged form is not offered.
  for (const QString& name : {QStringLiteral("mixed.sha1"), QStringLiteral("mixed.cksum")}) {
    platform.SaveAnswers = {path(name)};
    platform.SaveFilterIndex = 1;
    form->ExportMenuItem->trigger();
    EXPECT_FALSE(platform.SaveDialogsShown.back().Filter.contains("sum files (*.sha")) << "no tool reads a mixed list";
    form->ListModel()->RemoveAll();
    platform.OpenAnswers = {QStringList{path(name)}};
    form->ImportMenuItem->trigger();
    ASSERT_EQ(count(), 2) << qPrintable(name);
    EXPECT_EQ(model().Entry(0)->Algorithm(), THashAlgorithm::SHA512) << qPrintable(name);
    EXPECT_EQ(model().Entry(1)->Algorithm(), THashAlgorithm::BLAKE2b) << qPrintable(name);
    EXPECT_EQ((QStringList{current(0), current(1)}), before) << qPrintable(name);
  }
  const QByteArray cksum = "cksum --check --strict --quiet '" + QFile::encodeName(path("mixed.cksum")) + "' >&2";
  EXPECT_EQ(std::system(cksum.constData()), 0);

  // A list of one algorithm is offered its tool's form, named for the tool.
  form->ListModel()->SetAlgorithm(1, THashAlgorithm::SHA512);
  generate();
  platform.SaveAnswers = {path("list.txt")};
  platform.SaveFilterIndex = 2;
  form->ExportMenuItem->trigger();
  EXPECT_TRUE(platform.SaveDialogsShown.back().Filter.contains("|sha512sum files (*.sha512sum)|*.sha512sum|"));
  const QByteArray sha512sum = "sha512sum --check --strict --quiet '" + QFile::encodeName(path("list.txt")) + "' >&2";
  EXPECT_EQ(std::system(sha512sum.constData()), 0);
}

// A file opened with its published checksum beside it is added with that checksum as its
// reference: Generate says at once whether it is intact.
TEST_F(AlgorithmTest, AFileOpenedWithItsChecksumBesideItIsCheckedAgainstIt)
{
  writeTree({{"dl/disk.iso", "abc"}, {"dl/tool.tar", "abc"}, {"dl/other.bin", "abc"}, {"dl/plain.txt", "abc"},
             {"dl/bad.img", "abd"}});
  const QByteArray folder = QFile::encodeName(path("dl"));
  const QByteArray command = "cd '" + folder + "' && sha256sum disk.iso > disk.iso.sha256 && b2sum tool.tar > B2SUMS" +
                             " && printf '900150983cd24fb0d6963f7d28e17f72\\n' > other.bin.md5" +
                             " && sha1sum disk.iso | sed 's/disk.iso/bad.img/' > bad.img.sha1";
  ASSERT_EQ(std::system(command.constData()), 0);
  const QStringList files = {path("dl/disk.iso"), path("dl/tool.tar"), path("dl/other.bin"), path("dl/plain.txt"),
                             path("dl/bad.img")};
  form->OpenPaths(files);
  ASSERT_EQ(captions(), files);
  const THashAlgorithm expected[] = {THashAlgorithm::SHA256, THashAlgorithm::BLAKE2b, THashAlgorithm::MD5,
                                     THashAlgorithm::SHA1, THashAlgorithm::SHA1};
  for (int row = 0; row < count(); ++row)
    EXPECT_EQ(model().Entry(row)->Algorithm(), expected[row]) << row;
  EXPECT_EQ(reference(0), AbcSha256);
  EXPECT_EQ(reference(3), "") << "nothing beside it";
  generate();
  const int marks[] = {UnmarkedStateIndex, UnmarkedStateIndex, UnmarkedStateIndex, UnmarkedStateIndex,
                       ChangedStateIndex};
  for (int row = 0; row < count(); ++row)
    EXPECT_EQ(mark(row), marks[row]) << row;
}

} // namespace
