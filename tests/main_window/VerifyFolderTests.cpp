// Verify Folder over real folders and lists: what is unchanged, changed, gone, new and moved.
#include "support/ChildProcess.h"
#include "support/FormFixture.h"
#include "support/Oracle.h"

#include <QAction>

#include <filesystem>
#include <map>
#include <tuple>

namespace {

std::string sha256(const std::string& bytes)
{
  return OracleHex("SHA256", bytes.data(), bytes.size());
}

// The tree every case starts from: two files at the top, one below, and a list below that the list
// at the top does not name.
const std::map<std::string, std::string> BaseTree = {
    {"a.txt", "alpha"}, {"b.txt", "bravo"}, {"sub/c.txt", "charlie"}, {"sub/old.sha256", "not a file of the folder"}};

class VerifyFolderTest : public FormTest {
public:
  QString root() { return path("tree"); }
  QString under(const QString& name) { return root() + '/' + name; }
  // The tree, and a SHA256SUMS at its top naming each of Names relatively, as sha256sum writes it.
  void writeListedTree(const std::map<std::string, std::string>& files, const std::vector<std::string>& names)
  {
    std::vector<TTreeEntry> entries;
    std::string list;
    for (const auto& [name, bytes] : files)
      entries.push_back({"tree/" + name, bytes});
    for (const std::string& name : names)
      list += QString::fromStdString(sha256(files.at(name))).toLower().toStdString() + "  " + name + "\n";
    entries.push_back({"tree/SHA256SUMS", list});
    writeTree(entries);
  }
  void rename(const std::string& from, const std::string& to)
  {
    std::filesystem::create_directories(
        std::filesystem::path(under(QString::fromStdString(to)).toStdString()).parent_path());
    std::filesystem::rename(under(QString::fromStdString(from)).toStdString(),
                            under(QString::fromStdString(to)).toStdString());
  }
  void verify(std::initializer_list<TMsgResult> answers = {}, std::deque<std::optional<int>> choices = {})
  {
    platform.FolderAnswers = {root()};
    platform.BoxAnswers = answers;
    platform.ChoiceAnswers = std::move(choices);
    form->VerifyFolderMenuItem->trigger();
  }
  // The entries' paths under the tree, in list order.
  QStringList names()
  {
    QStringList all;
    for (const QString& c : captions())
      all.append(c.startsWith(root() + '/') ? c.mid(root().size() + 1) : c);
    return all;
  }
  int rowOf(const QString& name) { return names().indexOf(name); }
  QLabel* summary() { return form->findChild<QLabel*>("RunSummaryLabel"); }
  QStringList selectedNames()
  {
    QStringList all;
    for (const int row : selectedRows())
      all.append(names()[row]);
    return all;
  }
};

TEST_F(VerifyFolderTest, EachFileOfTheFolderGetsOneClass)
{
  const std::vector<std::string> listed = {"a.txt", "b.txt", "sub/c.txt"};
  const struct {
    const char* what;
    std::function<void(VerifyFolderTest&)> change;
    QStringList names;
    QString summary;
    // Entries shown at a new path with the checksum of the file they were.
    std::map<QString, std::string> moved;
    QStringList red;
  } cases[] = {
      {"untouched",
       [](VerifyFolderTest&) {},
       {"a.txt", "b.txt", "sub/c.txt"},
       "3 files: 3 unchanged, 0 changed, 0 not found, 0 unreadable, 0 new, 0 moved",
       {},
       {}},
      {"one changed",
       [](VerifyFolderTest& t) { t.writeFile("tree/b.txt", "bravo, edited"); },
       {"a.txt", "b.txt", "sub/c.txt"},
       "3 files: 2 unchanged, 1 changed, 0 not found, 0 unreadable, 0 new, 0 moved",
       {},
       {"b.txt"}},
      {"one gone",
       [](VerifyFolderTest& t) { std::filesystem::remove(t.under("b.txt").toStdString()); },
       {"a.txt", "b.txt", "sub/c.txt"},
       "3 files: 2 unchanged, 0 changed, 1 not found, 0 unreadable, 0 new, 0 moved",
       {},
       {"b.txt"}},
      {"one new",
       [](VerifyFolderTest& t) { t.writeFile("tree/sub/d.txt", "delta"); },
       {"a.txt", "b.txt", "sub/c.txt", "sub/d.txt"},
       "4 files: 3 unchanged, 0 changed, 0 not found, 0 unreadable, 1 new, 0 moved",
       {},
       {}},
      {"renamed in its folder",
       [](VerifyFolderTest& t) { t.rename("b.txt", "b-renamed.txt"); },
       {"a.txt", "sub/c.txt", "b-renamed.txt"},
       "3 files: 2 unchanged, 0 changed, 0 not found, 0 unreadable, 0 new, 1 moved",
       {{"b-renamed.txt", "bravo"}},
       {}},
      {"moved to another folder",
       [](VerifyFolderTest& t) { t.rename("b.txt", "sub/deeper/b.txt"); },
       {"a.txt", "sub/c.txt", "sub/deeper/b.txt"},
       "3 files: 2 unchanged, 0 changed, 0 not found, 0 unreadable, 0 new, 1 moved",
       {{"sub/deeper/b.txt", "bravo"}},
       {}},
      {"renamed and changed",
       [](VerifyFolderTest& t) {
         t.rename("b.txt", "b2.txt");
         t.writeFile("tree/b2.txt", "bravo, edited");
       },
       {"a.txt", "b.txt", "sub/c.txt", "b2.txt"},
       "4 files: 2 unchanged, 0 changed, 1 not found, 0 unreadable, 1 new, 0 moved",
       {},
       {"b.txt"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    platform.Boxes.clear();
    std::filesystem::remove_all(root().toStdString());
    writeListedTree(BaseTree, listed);
    row.change(*this);
    verify({TMsgResult::Yes});
    EXPECT_EQ(names(), row.names);
    EXPECT_EQ(runSummary(), row.summary);
    for (const auto& [name, bytes] : row.moved) {
      const int at = rowOf(name);
      ASSERT_GE(at, 0) << name.toStdString();
      EXPECT_EQ(reference(at), QString::fromStdString(sha256(bytes))) << "the old entry's checksum";
      EXPECT_EQ(current(at), reference(at)) << name.toStdString();
      EXPECT_EQ(model().Entry(at)->Algorithm(), THashAlgorithm::SHA256) << name.toStdString();
    }
    for (int at = 0; at < count(); ++at)
      EXPECT_EQ(mark(at) == ChangedStateIndex, row.red.contains(names()[at])) << names()[at].toStdString();
    EXPECT_TRUE(platform.Boxes.size() <= 1)
        << "only the clear question: " << platform.BoxTexts().join('\n').toStdString();
  }
}

// The lists of b3sum and of rhash --sfv: new files take the list's algorithm, so a renamed one is found.
TEST_F(VerifyFolderTest, AB3sumsListAndAnSfvFileFindWhatChangedCameAndMoved)
{
  for (const auto& [list, command, algorithm] : {std::tuple{"B3SUMS", "b3sum", THashAlgorithm::BLAKE3},
                                                 {"release.sfv", "rhash --sfv", THashAlgorithm::CRC32}}) {
    SCOPED_TRACE(list);
    platform.Boxes.clear();
    std::filesystem::remove_all(root().toStdString());
    writeTree({{"tree/a.txt", "alpha"}, {"tree/b.txt", "bravo"}, {"tree/sub/c.txt", "charlie"}});
    const std::string write = "cd '" + root().toStdString() + "' && " + command + " a.txt b.txt sub/c.txt > " + list;
    ASSERT_EQ(std::system(write.c_str()), 0);
    writeFile("tree/a.txt", "alpha, edited");
    rename("b.txt", "sub/b.txt");
    writeFile("tree/d.txt", "delta");
    verify({TMsgResult::Yes});
    EXPECT_EQ(names(), (QStringList{"a.txt", "sub/c.txt", "d.txt", "sub/b.txt"}));
    EXPECT_EQ(runSummary(), "4 files: 1 unchanged, 1 changed, 0 not found, 0 unreadable, 1 new, 1 moved");
    for (int at = 0; at < count(); ++at)
      EXPECT_EQ(model().Entry(at)->Algorithm(), algorithm) << names()[at].toStdString();
    EXPECT_EQ(mark(0), ChangedStateIndex);
  }
}

// Identical copies pair one to one, the gone ones in list order with the new ones in the byte order of their paths.
TEST_F(VerifyFolderTest, IdenticalCopiesArePairedOneToOne)
{
  writeListedTree({{"copy1", "same"}, {"copy2", "same"}, {"copy3", "same"}}, {"copy1", "copy2", "copy3"});
  rename("copy3", "b/copy3");
  rename("copy1", "a/copy1");
  verify();
  EXPECT_EQ(names(), (QStringList{"copy2", "a/copy1", "b/copy3"}));
  EXPECT_EQ(runSummary(), "3 files: 1 unchanged, 0 changed, 0 not found, 0 unreadable, 0 new, 2 moved");

  // One copy renamed while its twin stays: the twin is unchanged, the renamed one moved, nothing new.
  form->ClearAllMenuItem->trigger();
  std::filesystem::remove_all(root().toStdString());
  writeListedTree({{"copy1", "same"}, {"copy2", "same"}}, {"copy1", "copy2"});
  rename("copy2", "copy0");
  verify({TMsgResult::Yes});
  EXPECT_EQ(names(), (QStringList{"copy1", "copy0"}));
  EXPECT_EQ(runSummary(), "2 files: 1 unchanged, 0 changed, 0 not found, 0 unreadable, 0 new, 1 moved");
}

TEST_F(VerifyFolderTest, SeveralListsAtTheTopAskWhichAndCancelChangesNothing)
{
  writeListedTree(BaseTree, {"a.txt"});
  writeFile("tree/other.sha1",
            (under("b.txt") + "," + QString::fromStdString(OracleSha1Hex("bravo")) + "\r\n").toUtf8());
  addEntries({{path("kept"), "1"}});

  verify({}, {std::nullopt});
  ASSERT_EQ(platform.ChoicesShown.size(), 1u);
  EXPECT_EQ(platform.ChoicesShown[0], (QStringList{"SHA256SUMS", "other.sha1"}));
  EXPECT_EQ(captions(), QStringList{path("kept")});
  EXPECT_TRUE(platform.Boxes.empty()) << "nothing asked after a cancel";

  // The second one chosen, the list cleared first: its algorithm is SHA-1, and the other lists are no new files.
  verify({TMsgResult::Yes}, {1});
  EXPECT_EQ(platform.BoxTexts(), QStringList{"Do you clear all existed items before importing?"});
  EXPECT_EQ(platform.Boxes[0].Buttons, TMsgButtons::YesNoCancel);
  EXPECT_EQ(names(), (QStringList{"b.txt", "a.txt", "sub/c.txt"}));
  EXPECT_EQ(runSummary(), "3 files: 1 unchanged, 0 changed, 0 not found, 0 unreadable, 2 new, 0 moved");
  EXPECT_EQ(model().Entry(1)->Algorithm(), THashAlgorithm::SHA1);
}

TEST_F(VerifyFolderTest, TheClearQuestionIsImportsAndCancelStops)
{
  writeListedTree(BaseTree, {"a.txt", "b.txt", "sub/c.txt"});
  const struct {
    TMsgResult answer;
    QStringList names;
  } cases[] = {
      {TMsgResult::Cancel, {path("kept")}},
      {TMsgResult::No, {path("kept"), "a.txt", "b.txt", "sub/c.txt"}},
      {TMsgResult::Yes, {"a.txt", "b.txt", "sub/c.txt"}},
  };
  for (const auto& row : cases) {
    form->ListModel()->RemoveAll();
    addEntries({{path("kept"), "1"}});
    platform.Boxes.clear();
    verify({row.answer});
    EXPECT_EQ(names(), row.names);
    EXPECT_EQ(platform.BoxTexts(), QStringList{"Do you clear all existed items before importing?"});
  }
}

TEST_F(VerifyFolderTest, AFolderWithoutAListOffersAddFolder)
{
  writeTree({{"tree/a.txt", "alpha"}, {"tree/sub/b.sha256", "x"}, {"tree/.hidden", "h"}});
  const QString text = "The folder \"" + root() +
                       "\" holds no checksum list at its top (such as SHA256SUMS, *.sha256, *.sha1, *.md5, B2SUMS or "
                       "*.cksum). Do you add its files to the list, as Add Folder does?";
  verify({TMsgResult::No});
  EXPECT_EQ(platform.BoxTexts(), QStringList{text});
  EXPECT_EQ(platform.Boxes[0].Kind, TMsgKind::Confirmation);
  EXPECT_EQ(platform.Boxes[0].Buttons, TMsgButtons::YesNo);
  EXPECT_EQ(count(), 0);

  verify({TMsgResult::Yes});
  QStringList added = names();
  added.sort();
  EXPECT_EQ(added, (QStringList{".hidden", "a.txt", "sub/b.sha256"})) << "as Add Folder adds them";
  EXPECT_EQ(runSummary(), "<hidden>") << "nothing was verified";
}

TEST_F(VerifyFolderTest, TheSummarysLinksAndF3FindEachKind)
{
  writeListedTree({{"same", "s"}, {"changed", "c"}, {"gone", "g"}, {"renamed", "r"}},
                  {"same", "changed", "gone", "renamed"});
  writeFile("tree/changed", "c, edited");
  std::filesystem::remove(under("gone").toStdString());
  rename("renamed", "renamed-now");
  writeFile("tree/fresh", "f");
  verify();
  ASSERT_EQ(names(), (QStringList{"same", "changed", "gone", "fresh", "renamed-now"}));
  EXPECT_EQ(runSummary(), "5 files: 1 unchanged, 1 changed, 1 not found, 0 unreadable, 1 new, 1 moved");
  const struct {
    const char* link;
    QStringList names;
  } links[] = {{"unchanged", {"same"}},
               {"changed", {"changed"}},
               {"not-found", {"gone"}},
               {"new", {"fresh"}},
               {"moved", {"renamed-now"}}};
  for (const auto& row : links) {
    emit summary()->linkActivated(row.link);
    EXPECT_EQ(selectedNames(), row.names) << row.link;
  }

  form->ListView->SelectExactly({0});
  QStringList visited;
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(form->ListView, Qt::Key_F3);
    visited.append(selectedNames());
  }
  EXPECT_EQ(visited, (QStringList{"changed", "gone", "fresh", "renamed-now", "changed"}));

  // Once the list changes, the summary and the marks of new and moved entries go.
  form->AddFileItem(path("later"), "");
  EXPECT_EQ(runSummary(), "<hidden>");
  form->ListView->SelectExactly({2});
  QTest::keyClick(form->ListView, Qt::Key_F3);
  EXPECT_EQ(selectedNames(), QStringList{"changed"}) << "F3 from \"gone\" wraps past the new and moved ones";
}

// Export after Verify Folder offers the list's own file in the form it was read in, and saving there updates it.
TEST_F(VerifyFolderTest, ExportOffersTheListItselfInItsForm)
{
  writeListedTree(BaseTree, {"a.txt", "b.txt"});
  verify();
  platform.SaveAnswers = {under("SHA256SUMS")};
  platform.SaveFilterIndex = 2;
  platform.BoxAnswers = {TMsgResult::Yes};
  form->ExportMenuItem->trigger();
  ASSERT_EQ(platform.SaveDialogsShown.size(), 1u);
  EXPECT_EQ(platform.SaveDialogsShown[0].FileName, under("SHA256SUMS"));
  EXPECT_EQ(platform.SaveDialogsShown[0].FilterIndex, 2);
  // The files under the list's folder are named relative to it, as they were, and the new one is in.
  QFile written(under("SHA256SUMS"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  QByteArray expected;
  for (const std::string name : {"a.txt", "b.txt", "sub/c.txt"})
    expected += QString::fromStdString(sha256(BaseTree.at(name))).toLower().toUtf8() + "  " + name.c_str() + "\n";
  EXPECT_EQ(written.readAll(), expected);
  written.close();

  // Verified again against what was saved, the folder is as its list says.
  writeFile("tree/a.txt", "alpha, edited");
  verify({TMsgResult::Yes});
  EXPECT_EQ(runSummary(), "3 files: 2 unchanged, 1 changed, 0 not found, 0 unreadable, 0 new, 0 moved");

  // The program's own form and the tagged one, each offered with its filter.
  const struct {
    const char* list;
    QByteArray line;
    int filter;
  } forms[] = {
      {"mine.sha1", (under("a.txt") + "," + QString::fromStdString(OracleSha1Hex("alpha")) + "\r\n").toUtf8(), 1},
      {"CHECKSUMS", ("SHA256 (a.txt) = " + sha256("alpha") + "\n").c_str(), 3},
  };
  for (const auto& row : forms) {
    std::filesystem::remove_all(root().toStdString());
    writeTree({{"tree/a.txt", "alpha"}, {std::string("tree/") + row.list, row.line.toStdString()}});
    platform.SaveDialogsShown.clear();
    verify({TMsgResult::Yes});
    platform.SaveAnswers = {std::nullopt};
    form->ExportMenuItem->trigger();
    ASSERT_EQ(platform.SaveDialogsShown.size(), 1u) << row.list;
    EXPECT_EQ(platform.SaveDialogsShown[0].FileName, under(row.list));
    EXPECT_EQ(platform.SaveDialogsShown[0].FilterIndex, row.filter) << row.list;
  }
}

// Written back as offered, a list of `b2sum -l 256` and an SFV file of `rhash --sfv` keep their form,
// their algorithm and their relative names: the tools check them wherever the folder has gone since.
TEST_F(VerifyFolderTest, AListWrittenBackAsOfferedIsCheckedByItsToolWhereverTheFolderGoes)
{
  const QString moved = path("moved");
  for (const auto& [list, write, check] :
       {std::tuple{"B2SUMS", "b2sum -l 256", "b2sum --check --strict"}, {"release.sfv", "rhash --sfv", "rhash -c"}}) {
    SCOPED_TRACE(list);
    std::filesystem::remove_all(root().toStdString());
    std::filesystem::remove_all(moved.toStdString());
    writeTree({{"tree/a.txt", "alpha"}, {"tree/sub/c.txt", "charlie"}});
    const std::string written = "cd '" + root().toStdString() + "' && " + write + " a.txt sub/c.txt > " + list;
    ASSERT_EQ(std::system(written.c_str()), 0);
    writeFile("tree/sub/d.txt", "delta");
    verify({TMsgResult::Yes});
    EXPECT_EQ(runSummary(), "3 files: 2 unchanged, 0 changed, 0 not found, 0 unreadable, 1 new, 0 moved");

    platform.SaveDialogsShown.clear();
    platform.Boxes.clear();
    platform.SaveAnswers = {under(list)};
    platform.BoxAnswers = {TMsgResult::Yes};
    form->ExportMenuItem->trigger();
    ASSERT_EQ(platform.SaveDialogsShown.size(), 1u);
    EXPECT_EQ(platform.SaveDialogsShown[0].FileName, under(list));
    EXPECT_EQ(platform.SaveDialogsShown[0].FilterIndex, 2) << "the filter of its tool's form";
    EXPECT_EQ(platform.BoxTexts(),
              QStringList{"The file \"" + under(list) + "\" file already exists. Do you want to overwrite it?"});

    std::filesystem::rename(root().toStdString(), moved.toStdString());
    const std::string checked = "cd '" + moved.toStdString() + "' && " + check + " " + list + " >&2";
    EXPECT_EQ(std::system(checked.c_str()), 0) << "every file, the new one too, checks where the folder went";
    QFile back(moved + '/' + list);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    const QByteArray bytes = back.readAll();
    EXPECT_TRUE(bytes.contains("sub/d.txt")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains(root().toUtf8())) << bytes.toStdString();
  }
}

// A b3sum list under a name that tells no algorithm holds bare digits SHA-256's size: its files
// verified as BLAKE3, the new and moved ones are BLAKE3's too, and the list written back checks with b3sum.
TEST_F(VerifyFolderTest, ABareDigitsListTakesNewFilesInTheAlgorithmItsFilesWereVerifiedAs)
{
  writeTree({{"tree/a.txt", "alpha"}, {"tree/b.txt", "bravo"}});
  ASSERT_EQ(std::system(("cd '" + root().toStdString() + "' && b3sum a.txt b.txt > CHECKSUMS").c_str()), 0);
  rename("b.txt", "sub/b.txt");
  writeFile("tree/d.txt", "delta");
  verify({TMsgResult::Yes});
  EXPECT_EQ(names(), (QStringList{"a.txt", "d.txt", "sub/b.txt"}));
  EXPECT_EQ(runSummary(), "3 files: 1 unchanged, 0 changed, 0 not found, 0 unreadable, 1 new, 1 moved");
  for (int at = 0; at < count(); ++at)
    EXPECT_EQ(model().Entry(at)->Algorithm(), THashAlgorithm::BLAKE3) << names()[at].toStdString();

  platform.Boxes.clear();
  platform.SaveAnswers = {under("CHECKSUMS")};
  platform.BoxAnswers = {TMsgResult::Yes};
  form->ExportMenuItem->trigger();
  const std::string checked = "cd '" + root().toStdString() + "' && b3sum --check CHECKSUMS >&2";
  EXPECT_EQ(std::system(checked.c_str()), 0) << "the new and the moved file check with b3sum";
  QFile back(under("CHECKSUMS"));
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll().count('\n'), 3);
}

// The offer lasts as long as the list it belongs to, and so does its filter: Clear All, an Import that
// clears and Verify Folder of another folder end it; a merging Import keeps it.
TEST_F(VerifyFolderTest, TheOfferEndsWithTheListItBelongsTo)
{
  writeTree({{"other/x.txt", "x"}, {"other/B3SUMS", ""}});
  const QString other = path("other.sha256");
  writeFile("other.sha256", (sha256("x") + "  other/x.txt\n").c_str());
  const auto importOther = [&](TMsgResult answer) {
    platform.BoxAnswers = {answer};
    platform.OpenAnswers = {QStringList{other}};
    form->ImportMenuItem->trigger();
  };
  const auto clearAll = [&] {
    platform.BoxAnswers = {TMsgResult::Yes};
    form->ClearAllMenuItem->trigger();
  };
  const struct {
    const char* what;
    std::function<void()> action;
    QString offered;
    int filter;
  } cases[] = {
      {"Clear All, then an Import",
       [&] {
         clearAll();
         importOther(TMsgResult::Yes);
       },
       "", 1},
      {"an Export cancelled, then Clear All",
       [&] {
         platform.SaveAnswers = {std::nullopt};
         form->ExportMenuItem->trigger();
         clearAll();
       },
       "", 1},
      {"an Import that clears", [&] { importOther(TMsgResult::Yes); }, "", 1},
      {"an Import that merges", [&] { importOther(TMsgResult::No); }, "tree/SHA256SUMS", 2},
      {"Verify Folder of another folder",
       [&] {
         platform.FolderAnswers = {path("other")};
         platform.BoxAnswers = {TMsgResult::Yes};
         form->VerifyFolderMenuItem->trigger();
       },
       "other/B3SUMS", 2},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(root().toStdString());
    writeListedTree(BaseTree, {"a.txt", "b.txt"});
    form->ListModel()->RemoveAll();
    verify();
    row.action();
    platform.SaveDialogsShown.clear();
    platform.SaveAnswers = {std::nullopt};
    form->ExportMenuItem->trigger();
    ASSERT_EQ(platform.SaveDialogsShown.size(), 1u);
    EXPECT_EQ(platform.SaveDialogsShown[0].FileName, row.offered.isEmpty() ? QString() : path(row.offered));
    EXPECT_EQ(platform.SaveDialogsShown[0].FilterIndex, row.filter);
  }
}

// A folder the scan cannot enter is named with its reason: the files in it were not verified.
TEST_F(VerifyFolderTest, AFolderThatCannotBeReadIsToldOfAfterTheScan)
{
  writeListedTree(BaseTree, {"a.txt", "b.txt", "sub/c.txt"});
  writeTree({{"tree/closed/hidden.txt", "x"}});
  ASSERT_EQ(::chmod(QFile::encodeName(under("closed")).constData(), 0), 0);
  // The unprivileged scanner must still reach the fixture folder itself.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const TChildResult result = runAsUnprivileged([&] {
    verify();
    const QStringList boxes = {"The folder \"" + under("closed") +
                               "\" could not be read (Permission denied); the files in it were not verified."};
    if (platform.BoxTexts() == boxes &&
        runSummary() == "3 files: 3 unchanged, 0 changed, 0 not found, 0 unreadable, 0 new, 0 moved")
      return 0;
    std::fprintf(stderr, "summary: %s; boxes: %s\n", qPrintable(runSummary()),
                 qPrintable(platform.BoxTexts().join(" | ")));
    return 1;
  });
  ::chmod(QFile::encodeName(under("closed")).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0)) << "1: another summary, or other boxes";
}

// Chosen while a run goes on (Generate, or another Verify Folder), Verify Folder asks its questions
// at once and does its work once the run's command has ended: nothing of it is left undone.
TEST_F(VerifyFolderTest, VerifyFolderChosenDuringARunDoesItsWorkWhenTheRunHasEnded)
{
  writeTree({{"other/x.txt", "x"}, {"other/SHA256SUMS", sha256("x") + "  x.txt\n"}});
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"Generate", [this] { form->CalculateMenuItem->trigger(); }},
      {"Verify Folder of another folder",
       [this] {
         platform.FolderAnswers = {path("other")};
         platform.BoxAnswers = {TMsgResult::Yes};
         form->VerifyFolderMenuItem->trigger();
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(root().toStdString());
    writeListedTree(BaseTree, {"a.txt", "b.txt", "sub/c.txt"});
    writeFile("tree/a.txt", "alpha, edited");
    rename("b.txt", "b2.txt");
    form->ListModel()->RemoveAll();
    addEntries({{path("other/x.txt"), ""}});
    platform.Boxes.clear();
    // Queued before the long command, it is chosen at the run's first entry.
    atEntry(0, [this] {
      platform.FolderAnswers = {root()};
      platform.BoxAnswers = {TMsgResult::Yes};
      form->VerifyFolderMenuItem->trigger();
    });
    row.run();
    EXPECT_EQ(platform.BoxTexts().last(), "Do you clear all existed items before importing?");
    EXPECT_EQ(names(), (QStringList{"a.txt", "sub/c.txt", "b2.txt"}));
    EXPECT_EQ(runSummary(), "3 files: 1 unchanged, 1 changed, 0 not found, 0 unreadable, 0 new, 1 moved");
    EXPECT_EQ(mark(0), ChangedStateIndex);
  }
}

// A listed file in a folder nobody may enter is there all the same: to an ordinary user it reads "ERROR"
// and counts unreadable, Verify Folder never takes its copy elsewhere for it moved, and the list written
// back keeps its line.
TEST_F(VerifyFolderTest, AFileInAFolderNobodyMayEnterIsUnreadableNeverGone)
{
  writeListedTree({{"a.txt", "alpha"}, {"closed/secret.txt", "secret"}, {"copy/secret.txt", "secret"}},
                  {"a.txt", "closed/secret.txt"});
  ASSERT_EQ(::chmod(QFile::encodeName(under("closed")).constData(), 0), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  // The list is written back by the same ordinary user.
  ASSERT_EQ(::chmod(QFile::encodeName(root()).constData(), 0777), 0);
  const TChildResult result = runAsUnprivileged([&] {
    // Opened and generated, as `velmora SHA256SUMS` does.
    form->OpenPaths({under("SHA256SUMS")});
    form->CalculateMenuItem->trigger();
    if (names() != QStringList{"a.txt", "closed/secret.txt"} || current(1) != "ERROR" ||
        runSummary() != "2 files: 1 unchanged, 0 changed, 0 not found, 1 unreadable")
      return 1;
    verify({TMsgResult::Yes});
    if (names() != QStringList{"a.txt", "closed/secret.txt", "copy/secret.txt"} || current(1) != "ERROR" ||
        runSummary() != "3 files: 1 unchanged, 0 changed, 0 not found, 1 unreadable, 1 new, 0 moved")
      return 2;
    platform.SaveAnswers = {under("SHA256SUMS")};
    platform.SaveFilterIndex = 2;
    platform.BoxAnswers = {TMsgResult::Yes};
    form->ExportMenuItem->trigger();
    QFile written(under("SHA256SUMS"));
    if (!written.open(QIODevice::ReadOnly) ||
        !written.readAll().contains(QByteArray::fromStdString(sha256("secret")).toLower() + "  closed/secret.txt\n"))
      return 3;
    return 0;
  });
  ::chmod(QFile::encodeName(under("closed")).constData(), 0755);
  EXPECT_EQ(result, ChildReturned(0)) << "1: Generate took the file for gone, 2: Verify Folder did, 3: its line was lost";
}

// A folder reached through a link is the folder itself: a file its list names by its real path is
// counted once, not once more as new under the link's path.
TEST_F(VerifyFolderTest, AFileReachedThroughALinkedFolderIsCountedOnce)
{
  writeListedTree({{"data/a.txt", "alpha"}, {"data/b.txt", "bravo"}}, {"data/a.txt", "data/b.txt"});
  ASSERT_TRUE(QFile::link(under("data"), under("link")));
  verify();
  EXPECT_EQ(names(), (QStringList{"data/a.txt", "data/b.txt"}));
  EXPECT_EQ(runSummary(), "2 files: 2 unchanged, 0 changed, 0 not found, 0 unreadable, 0 new, 0 moved");

  // The folder verified through a link to it, its list naming its files by their real paths.
  form->ListModel()->RemoveAll();
  writeTree({{"real/c.txt", "charlie"}, {"real/SHA256SUMS", sha256("charlie") + "  " + path("real/c.txt").toStdString() + "\n"}});
  ASSERT_TRUE(QFile::link(path("real"), path("view")));
  platform.FolderAnswers = {path("view")};
  form->VerifyFolderMenuItem->trigger();
  EXPECT_EQ(captions(), QStringList{path("real/c.txt")});
  EXPECT_EQ(runSummary(), "1 file: 1 unchanged, 0 changed, 0 not found, 0 unreadable, 0 new, 0 moved");
}

// Add Folder's remembered folder is Add Folder's: Verify Folder's chooser starts there at first, then
// where Verify Folder chose last, and leaves it as it was, also when it has gone stale.
TEST_F(VerifyFolderTest, VerifyFolderLeavesAddFoldersFolderAsItWas)
{
  writeListedTree(BaseTree, {"a.txt"});
  writeTree({{"added/"}, {"stale/"}});
  QString& lastFolder = TSHA1FormTestAccess::LastFolder(*form);
  lastFolder = path("added");
  verify();
  EXPECT_EQ(runSummary(), "3 files: 1 unchanged, 0 changed, 0 not found, 0 unreadable, 2 new, 0 moved");
  EXPECT_EQ(lastFolder, path("added"));
  platform.FolderAnswers = {std::nullopt};
  form->VerifyFolderMenuItem->trigger();
  EXPECT_EQ(platform.FolderChooserStarts, (QStringList{path("added"), root()}));

  lastFolder = path("stale");
  QDir(path("stale")).removeRecursively();
  platform.FolderAnswers = {std::nullopt};
  form->VerifyFolderMenuItem->trigger();
  EXPECT_EQ(lastFolder, path("stale")) << "only Add Folder's chooser forgets a folder that is gone";
}

// Esc during the run stops it as it stops Generate: nothing is paired, no summary is shown.
TEST_F(VerifyFolderTest, AStoppedVerifyPairsNothing)
{
  writeListedTree(BaseTree, {"a.txt", "b.txt", "sub/c.txt"});
  rename("b.txt", "b2.txt");
  atEntry(2, [this] { form->StopAction->trigger(); });
  verify();
  EXPECT_EQ(names(), (QStringList{"a.txt", "b.txt", "sub/c.txt", "b2.txt"}));
  EXPECT_EQ(runSummary(), "<hidden>");
}

} // namespace
