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
const QString AbcSha512 = "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3F"
                          "EEBBD454D4423643CE80E2A9AC94FA54CA49F";
const QString AbcBlake2b = "BA80A53F981C4D0D6A2797B69F12F6E94C212F14685AC4B74B12BB6FDBFFA2D17D87C5392AAB792DC252D5DE4"
                           "533CC9518D38AA8DBF1925AB92386EDD4009923";

class AlgorithmTest : public FormTest {
protected:
  QAction* menuItem(const char* tag) { return form->findChild<QAction*>(QString::fromLatin1(tag) + "MenuItem"); }
  QString header() { return model().headerData(1, Qt::Horizontal).toString(); }
  // The algorithm menu's captions, "*" behind the checked one, "-" for a separator, a submenu's behind
  // its own caption and a slash.
  static QStringList menuItems(TSHA1Form& window) { return menuItems(window.AlgorithmMenuItem, QString()); }
  static QStringList menuItems(QMenu* menu, const QString& above)
  {
    QStringList items;
    for (QAction* action : menu->actions()) {
      const QString caption = above + QString(action->text()).remove(u'&');
      if (action->menu())
        items << menuItems(action->menu(), caption + "/");
      else
        items << (action->isSeparator() ? "-" : caption + (action->isChecked() ? "*" : ""));
    }
    return items;
  }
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
  EXPECT_EQ(menuItems(*form),
            (QStringList{"SHA-1*", "SHA-256", "SHA-512", "BLAKE2b", "BLAKE3", "MD5", "XXH128", "-",
                         "Other Algorithms/SHA-224", "Other Algorithms/SHA-384", "Other Algorithms/XXH64",
                         "Other Algorithms/XXH3-64", "Other Algorithms/XXH32", "Other Algorithms/CRC32"}));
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

// The menu shows the algorithm in force: any the program computes can be remembered and is checked,
// and a remembered name the program does not know gives SHA-1, checked.
TEST_F(AlgorithmTest, AWindowOpensWithTheRememberedAlgorithmCheckedOrElseSha1)
{
  const struct {
    QString remembered;
    THashAlgorithm inForce;
    QString checked;
  } cases[] = {
      {"sha384", THashAlgorithm::SHA384, "Other Algorithms/SHA-384"},
      {"sha224", THashAlgorithm::SHA224, "Other Algorithms/SHA-224"},
      {"blake2b", THashAlgorithm::BLAKE2b, "BLAKE2b"},
      {"blake3", THashAlgorithm::BLAKE3, "BLAKE3"},
      {"crc32", THashAlgorithm::CRC32, "Other Algorithms/CRC32"},
      {"md5", THashAlgorithm::MD5, "MD5"},
      {"SHA256", THashAlgorithm::SHA1, "SHA-1"},
      {"sha3", THashAlgorithm::SHA1, "SHA-1"},
      {"", THashAlgorithm::SHA1, "SHA-1"},
  };
  for (const auto& row : cases) {
    platform.Settings["algorithm"] = row.remembered;
    TSHA1Form window(platform);
    EXPECT_EQ(window.Algorithm(), row.inForce) << qPrintable(row.remembered);
    const QStringList checked = menuItems(window).filter("*");
    EXPECT_EQ(checked, QStringList{row.checked + "*"}) << qPrintable(row.remembered);
    EXPECT_EQ(window.ListModel()->headerData(1, Qt::Horizontal).toString(),
              QString::fromLatin1(AlgorithmInfo(row.inForce).Tag) + " Checksum")
        << qPrintable(row.remembered);
  }
  menuItem("SHA384")->trigger();
  EXPECT_EQ(platform.Settings.value("algorithm"), "sha384");
  form->AddFileItem(writeFile("a", "abc"), "");
  generate();
  EXPECT_EQ(current(0),
            "CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7");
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
      {AbcSha256.toLower(), "Yes, the SHA256 checksum of \"" + path("a") + "\" is equal to the one to verify.",
       TMsgKind::Information},
      // 64 digits: SHA-256 first, then BLAKE3.
      {"0" + AbcSha256.mid(1),
       "Incorrect, neither the SHA256 nor the BLAKE3 checksum of \"" + path("a") + "\" is equal to the one to verify.",
       TMsgKind::Error},
      {"6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85",
       "Yes, the BLAKE3 checksum of \"" + path("a") + "\" is equal to the one to verify.", TMsgKind::Information},
      // 16 digits are XXH3-64's or XXH64's, 8 XXH32's or CRC32's.
      {"44BC2CF5AD770999", "Yes, the XXH64 checksum of \"" + path("a") + "\" is equal to the one to verify.",
       TMsgKind::Information},
      {"78af5f94892f3950", "Yes, the XXH3 checksum of \"" + path("a") + "\" is equal to the one to verify.",
       TMsgKind::Information},
      {"352441c2", "Yes, the CRC32 checksum of \"" + path("a") + "\" is equal to the one to verify.",
       TMsgKind::Information},
      {"06b05ab6733a618578af5f94892f3950",
       "Yes, the XXH128 checksum of \"" + path("a") + "\" is equal to the one to verify.", TMsgKind::Information},
      {QString(32, u'0'),
       "Incorrect, neither the MD5 nor the XXH128 checksum of \"" + path("a") + "\" is equal to the one to verify.",
       TMsgKind::Error},
      // 128 digits: SHA-512 first, then BLAKE2b.
      {AbcBlake2b, "Yes, the BLAKE2b checksum of \"" + path("a") + "\" is equal to the one to verify.",
       TMsgKind::Information},
      {QString(128, u'0'),
       "Incorrect, neither the SHA512 nor the BLAKE2b checksum of \"" + path("a") + "\" is equal to the one to verify.",
       TMsgKind::Error},
      {"900150983cd24fb0d6963f7d28e17f72",
       "Yes, the MD5 checksum of \"" + path("a") + "\" is equal to the one to verify.", TMsgKind::Information},
      // Not a digest of any length: the two texts are compared as they stand.
      {QString(64, u'x'), "Incorrect, two SHA1 checksums are not equal.", TMsgKind::Error},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(compare(0, row.pasted, &kind), row.box) << qPrintable(row.pasted);
    EXPECT_EQ(kind, row.kind) << qPrintable(row.pasted);
  }
  EXPECT_EQ(current(0), AbcSha1) << "the entry keeps its own checksum";

  QFile::remove(path("a"));
  EXPECT_EQ(compare(0, AbcSha256),
            "The SHA256 checksum of \"" + path("a") + "\" cannot be computed: the file does not exist.");
}

// Before Generate an entry has no checksum of its own to compare, but a digest of another algorithm
// needs none: the file is hashed with that algorithm then. One of the entry's own still needs one.
TEST_F(AlgorithmTest, ComparingBeforeGenerateHashesTheFileForADigestOfAnotherAlgorithm)
{
  addEntries({{writeFile("a", "abc"), ""}});
  const struct {
    QString pasted;
    QString box;
  } cases[] = {
      {AbcSha256, "Yes, the SHA256 checksum of \"" + path("a") + "\" is equal to the one to verify."},
      {"0" + AbcSha256.mid(1),
       "Incorrect, neither the SHA256 nor the BLAKE3 checksum of \"" + path("a") + "\" is equal to the one to verify."},
      {AbcBlake2b.toLower(), "Yes, the BLAKE2b checksum of \"" + path("a") + "\" is equal to the one to verify."},
      {AbcSha1, "No current SHA1 checksum."},
      {"not a digest", "No current SHA1 checksum."},
      {"", "No current SHA1 checksum."},
  };
  for (const auto& row : cases)
    EXPECT_EQ(compare(0, row.pasted), row.box) << qPrintable(row.pasted);
  EXPECT_EQ(current(0), "") << "Compare gives the entry no checksum";
}

// 128 digits are a SHA-512 or a BLAKE2b digest: one that is not the entry's own checksum is tried
// with the other algorithm of that length before the answer is no.
TEST_F(AlgorithmTest, A128DigitChecksumThatDiffersIsTriedWithTheOtherAlgorithmOfItsLength)
{
  form->AddFileItem(writeFile("a", "abc"), "", THashAlgorithm::SHA512);
  form->AddFileItem(writeFile("b", "abc"), "", THashAlgorithm::BLAKE2b);
  generate();
  TMsgKind kind{};
  const struct {
    int row;
    QString pasted;
    QString box;
    TMsgKind kind;
  } cases[] = {
      {0, AbcBlake2b, "Yes, the BLAKE2b checksum of \"" + path("a") + "\" is equal to the one to verify.",
       TMsgKind::Information},
      {1, AbcSha512.toLower(), "Yes, the SHA512 checksum of \"" + path("b") + "\" is equal to the one to verify.",
       TMsgKind::Information},
      {0, AbcSha512.toLower(), "Yes, two SHA512 checksums are equal.", TMsgKind::Information},
      {1, QString(128, u'0'),
       "Incorrect, two BLAKE2b checksums are not equal, nor is the SHA512 checksum of \"" + path("b") + "\".",
       TMsgKind::Error},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(compare(row.row, row.pasted, &kind), row.box) << row.row << " " << qPrintable(row.pasted);
    EXPECT_EQ(kind, row.kind) << row.row << " " << qPrintable(row.pasted);
  }
  // The other algorithm cannot be tried on a file that is gone: the entry's own answer stands.
  QFile::remove(path("a"));
  EXPECT_EQ(compare(0, AbcBlake2b), "Incorrect, two SHA512 checksums are not equal.");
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
      {"B3SUMS", "b3sum", THashAlgorithm::BLAKE3},
      {"list.xxh128", "xxhsum -H2", THashAlgorithm::XXH128},
      {"list.xxh64", "xxhsum", THashAlgorithm::XXH64},
      {"checksums.txt", "xxhsum -H3", THashAlgorithm::XXH3},
      {"release.sfv", "rhash --sfv", THashAlgorithm::CRC32},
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

// A list of one of the fast algorithms is offered its tool's form, which that tool checks.
TEST_F(AlgorithmTest, ExportInTheFastAlgorithmsFormsPassesTheirTools)
{
  const struct {
    THashAlgorithm algorithm;
    const char* filter;
    const char* list;
    const char* check;
  } cases[] = {
      {THashAlgorithm::BLAKE3, "|b3sum files (*.b3)|*.b3|", "list.b3", "b3sum --check --quiet"},
      {THashAlgorithm::XXH128, "|xxhsum files (*.xxh128)|*.xxh128|", "list.xxh128", "xxhsum --check --strict --quiet"},
      {THashAlgorithm::XXH3, "|xxhsum files (*.xxh3)|*.xxh3|", "list.xxh3", "xxhsum --check --strict --quiet"},
      {THashAlgorithm::CRC32, "|SFV files (*.sfv)|*.sfv|", "list.sfv", "rhash --check --skip-ok"},
  };
  writeTree({{"a b", "abc"}, {"sub/c", "abd"}});
  for (const auto& row : cases) {
    SCOPED_TRACE(AlgorithmInfo(row.algorithm).Tag);
    form->ListModel()->RemoveAll();
    form->AddFileItem(path("a b"), "", row.algorithm);
    form->AddFileItem(path("sub/c"), "", row.algorithm);
    generate();
    platform.SaveAnswers = {path(row.list)};
    platform.SaveFilterIndex = 2;
    form->ExportMenuItem->trigger();
    EXPECT_TRUE(platform.SaveDialogsShown.back().Filter.contains(row.filter))
        << qPrintable(platform.SaveDialogsShown.back().Filter);
    const QByteArray check = QByteArray(row.check) + " '" + QFile::encodeName(path(row.list)) + "' >&2";
    QFile written(path(row.list));
    EXPECT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(std::system(check.constData()), 0) << written.readAll().toStdString();
  }
}

// A file opened with its published checksum beside it is added with that checksum as its
// A name that asks for a tool's list (SHA256SUMS, *.sha512sum, *.md5) gets that tool's form, which
// only that algorithm's entries fit: the others are counted, and a list with none of them writes nothing.
TEST_F(AlgorithmTest, ExportUnderAToolsNameWritesThatToolsEntriesAndTellsOfTheRest)
{
  const QString a = writeFile("a", "abc");
  const QString b = writeFile("b", "abc");
  const QString c = writeFile("c", "abc");
  const struct {
    const char* name;
    std::vector<THashAlgorithm> algorithms;
    // What the file holds, and the tool that checks it.
    QByteArray written;
    const char* tool;
    QString box;
  } cases[] = {
      {"mixed.sha512sum",
       {THashAlgorithm::SHA512, THashAlgorithm::BLAKE2b, THashAlgorithm::SHA256},
       AbcSha512.toLower().toUtf8() + "  " + a.toUtf8() + "\n",
       "sha512sum",
       "2 of the entries could not be written, as a sha512sum file holds only SHA-512 checksums. The first of "
       "them: \"" +
           b + "\"."},
      {"SHA256SUMS",
       {THashAlgorithm::SHA1, THashAlgorithm::SHA256, THashAlgorithm::SHA256},
       AbcSha256.toLower().toUtf8() + "  " + b.toUtf8() + "\n" + AbcSha256.toLower().toUtf8() + "  " + c.toUtf8() +
           "\n",
       "sha256sum",
       "1 of the entries could not be written, as a sha256sum file holds only SHA-256 checksums. The first of "
       "them: \"" +
           a + "\"."},
      {"SHA256SUMS",
       {THashAlgorithm::SHA256, THashAlgorithm::SHA256, THashAlgorithm::SHA256},
       AbcSha256.toLower().toUtf8() + "  " + a.toUtf8() + "\n" + AbcSha256.toLower().toUtf8() + "  " + b.toUtf8() +
           "\n" + AbcSha256.toLower().toUtf8() + "  " + c.toUtf8() + "\n",
       "sha256sum",
       ""},
      {"none.md5",
       {THashAlgorithm::SHA1, THashAlgorithm::SHA256, THashAlgorithm::BLAKE2b},
       "<none>",
       nullptr,
       "Nothing was written to \"" + path("none.md5") +
           "\": the name asks for md5sum's form, which holds only MD5 checksums, and the list has none."},
  };
  for (const auto& row : cases) {
    form->ListModel()->RemoveAll();
    QFile::remove(path(row.name));
    for (std::size_t i = 0; i < row.algorithms.size(); ++i)
      form->AddFileItem(QStringList{a, b, c}[qsizetype(i)], "", row.algorithms[i]);
    generate();
    platform.Boxes.clear();
    platform.SaveAnswers = {path(row.name)};
    platform.SaveFilterIndex = 1;
    form->ExportMenuItem->trigger();
    QFile written(path(row.name));
    EXPECT_EQ(written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray("<none>"), row.written) << row.name;
    EXPECT_EQ(platform.BoxTexts(), row.box.isEmpty() ? QStringList() : QStringList{row.box}) << row.name;
    if (row.tool != nullptr) {
      const QByteArray tool =
          QByteArray(row.tool) + " --check --strict --quiet '" + QFile::encodeName(path(row.name)) + "' >&2";
      EXPECT_EQ(std::system(tool.constData()), 0) << row.name;
    }
  }
}

// A checksum published beside a file that cannot serve as its reference is not left out unsaid.
TEST_F(AlgorithmTest, AChecksumBesideAFileThatCannotBeUsedIsToldOf)
{
  writeTree({{"dl/big.iso", "abc"}, {"dl/short.iso", "abc"}, {"dl/fine.iso", "abc"}});
  writeFile("dl/big.iso.sha256", AbcSha256.toUtf8() + QByteArray(16 * 1024 * 1024, ' '));
  writeFile("dl/short.iso.sha256", AbcSha1.toUtf8() + "\n");
  writeFile("dl/fine.iso.sha256", AbcSha256.toUtf8() + "  fine.iso\n");
  const struct {
    QString file;
    QString box;
  } cases[] = {
      {path("dl/big.iso"), "\"" + path("dl/big.iso") + "\" was added without the checksum beside it: \"" +
                               path("dl/big.iso.sha256") + "\" is larger than 16 MB."},
      {path("dl/short.iso"), "\"" + path("dl/short.iso") + "\" was added without the checksum beside it: \"" +
                                 path("dl/short.iso.sha256") + "\" holds 40 digits, where a SHA256 checksum has 64."},
      {path("dl/fine.iso"), ""},
  };
  for (const auto& row : cases) {
    platform.Boxes.clear();
    form->OpenPaths({row.file});
    EXPECT_EQ(captions().last(), row.file);
    EXPECT_EQ(platform.BoxTexts(), row.box.isEmpty() ? QStringList() : QStringList{row.box}) << qPrintable(row.file);
    EXPECT_EQ(reference(count() - 1), row.box.isEmpty() ? AbcSha256 : "") << qPrintable(row.file);
  }
}

// reference: Generate says at once whether it is intact.
TEST_F(AlgorithmTest, AFileOpenedWithItsChecksumBesideItIsCheckedAgainstIt)
{
  writeTree({{"dl/disk.iso", "abc"}, {"dl/tool.tar", "abc"}, {"dl/other.bin", "abc"}, {"dl/plain.txt", "abc"},
             {"dl/bad.img", "abd"}, {"dl/fast.img", "abc"}, {"dl/old.zip", "abc"}, {"dl/new.tar", "abc"}});
  const QByteArray folder = QFile::encodeName(path("dl"));
  const QByteArray command = "cd '" + folder + "' && sha256sum disk.iso > disk.iso.sha256 && b2sum tool.tar > B2SUMS" +
                             " && printf '900150983cd24fb0d6963f7d28e17f72\\n' > other.bin.md5" +
                             " && sha1sum disk.iso | sed 's/disk.iso/bad.img/' > bad.img.sha1" +
                             " && b3sum fast.img > fast.img.b3 && rhash --sfv old.zip > old.zip.sfv" +
                             " && xxhsum -H2 new.tar > new.tar.xxh128";
  ASSERT_EQ(std::system(command.constData()), 0);
  const QStringList files = {path("dl/disk.iso"), path("dl/tool.tar"), path("dl/other.bin"), path("dl/plain.txt"),
                             path("dl/bad.img"),  path("dl/fast.img"), path("dl/old.zip"),   path("dl/new.tar")};
  form->OpenPaths(files);
  ASSERT_EQ(captions(), files);
  const THashAlgorithm expected[] = {THashAlgorithm::SHA256, THashAlgorithm::BLAKE2b, THashAlgorithm::MD5,
                                     THashAlgorithm::SHA1,   THashAlgorithm::SHA1,    THashAlgorithm::BLAKE3,
                                     THashAlgorithm::CRC32,  THashAlgorithm::XXH128};
  for (int row = 0; row < count(); ++row)
    EXPECT_EQ(model().Entry(row)->Algorithm(), expected[row]) << row;
  EXPECT_EQ(reference(0), AbcSha256);
  EXPECT_EQ(reference(3), "") << "nothing beside it";
  generate();
  const int marks[] = {UnmarkedStateIndex, UnmarkedStateIndex, UnmarkedStateIndex, UnmarkedStateIndex,
                       ChangedStateIndex,  UnmarkedStateIndex, UnmarkedStateIndex, UnmarkedStateIndex};
  for (int row = 0; row < count(); ++row)
    EXPECT_EQ(mark(row), marks[row]) << row;
}

} // namespace
