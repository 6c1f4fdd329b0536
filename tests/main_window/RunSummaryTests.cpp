// The summary of a Generate run in the status strip, its links, and F3 / Shift+F3.
#include "support/FormFixture.h"
#include "support/Oracle.h"

#include <QAction>

#include <sys/stat.h>

namespace {

class RunSummaryTest : public FormTest {
protected:
  // One entry of each kind, in this order: unchanged, changed, not found, unreadable, new.
  void addOneOfEach()
  {
    const QString same = writeFile("same.txt", "abc");
    const QString changed = writeFile("changed.txt", "new text");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    const QString fresh = writeFile("fresh.txt", "x");
    addEntries({{same, QString::fromStdString(OracleSha1Hex("abc"))},
                {changed, QString::fromStdString(OracleSha1Hex("old text"))},
                {path("gone.txt"), QString::fromStdString(OracleSha1Hex("gone"))},
                {path("fifo"), QString::fromStdString(OracleSha1Hex("fifo"))},
                {fresh, ""}});
  }
  QLabel* summary() { return form->findChild<QLabel*>("RunSummaryLabel"); }
};

TEST_F(RunSummaryTest, CountsEachKindOfEntryAfterARun)
{
  addOneOfEach();
  EXPECT_EQ(runSummary(), "<hidden>");
  form->CalculateMenuItem->trigger();
  EXPECT_EQ(runSummary(), "5 files: 1 unchanged, 1 changed, 1 not found, 1 unreadable, 1 new");
  // Only counts above zero are links.
  EXPECT_EQ(summary()->text().count("<a href"), 5);

  form->AddFileItem(path("later.txt"), "");
  EXPECT_EQ(runSummary(), "<hidden>") << "the list changed";
}

TEST_F(RunSummaryTest, LargeCountsAreGroupedAndZeroCountsAreNoLinks)
{
  QList<QPair<QString, QString>> entries;
  const QString file = writeFile("a.txt", "abc");
  for (int i = 0; i < 1200; ++i)
    entries.append({path(QString("missing-%1").arg(i)), ""});
  entries.append({file, QString::fromStdString(OracleSha1Hex("abc"))});
  addEntries(entries);
  form->CalculateMenuItem->trigger();
  EXPECT_EQ(runSummary(), "1,201 files: 1 unchanged, 0 changed, 1,200 not found, 0 unreadable");
  EXPECT_EQ(summary()->text().count("<a href"), 2);
}

TEST_F(RunSummaryTest, ACountsLinkSelectsExactlyItsEntriesAndThePanelFollows)
{
  addOneOfEach();
  form->CalculateMenuItem->trigger();
  const struct {
    const char* link;
    int row;
  } cases[] = {{"unchanged", 0}, {"changed", 1}, {"not-found", 2}, {"unreadable", 3}, {"new", 4}};
  for (const auto& row : cases) {
    emit summary()->linkActivated(row.link);
    EXPECT_EQ(selectedRows(), std::vector<int>{row.row}) << row.link;
    EXPECT_EQ(currentEdit(), current(row.row)) << row.link;
  }
}

// Yes to the algorithm's question empties every checksum the counts told of; No leaves them.
TEST_F(RunSummaryTest, TheCountsGoOnceTheAlgorithmEmptiesTheChecksums)
{
  const QString abc = QString::fromStdString(OracleSha1Hex("abc"));
  addEntries({{writeFile("a.txt", "abc"), abc}, {writeFile("b.txt", "abc"), abc}});
  const struct {
    TMsgResult answer;
    QString summary;
  } cases[] = {
      {TMsgResult::No, "2 files: 2 unchanged, 0 changed, 0 not found, 0 unreadable"},
      {TMsgResult::Yes, "<hidden>"},
  };
  for (const auto& row : cases) {
    form->CalculateMenuItem->trigger();
    platform.BoxAnswers = {row.answer};
    form->findChild<QAction*>("SHA256MenuItem")->trigger();
    EXPECT_EQ(runSummary(), row.summary) << (row.answer == TMsgResult::Yes ? "Yes" : "No");
  }
  EXPECT_EQ(current(0), "") << "the checksums were emptied";
}

TEST_F(RunSummaryTest, AStoppedRunLeavesNoSummary)
{
  addOneOfEach();
  atEntry(1, [this] { form->StopAction->trigger(); });
  form->CalculateMenuItem->trigger();
  EXPECT_EQ(runSummary(), "<hidden>");
}

// F3 and Shift+F3 from the Verify field: marked entries at both ends, and around the end.
TEST_F(RunSummaryTest, F3AndShiftF3StepThroughTheMarkedEntriesAndWrapAround)
{
  const QString same = writeFile("same.txt", "abc");
  const QString abc = QString::fromStdString(OracleSha1Hex("abc"));
  addEntries({{path("gone-first"), abc}, {same, abc}, {writeFile("b.txt", "abc"), abc}, {path("gone-last"), abc}});
  form->CalculateMenuItem->trigger();
  form->ListView->SelectExactly({1});
  form->VerifySHA1Edit->setFocus();
  const auto key = [this](Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(form->VerifySHA1Edit, Qt::Key_F3, modifiers);
    return selectedRows();
  };
  EXPECT_EQ(key(Qt::NoModifier), std::vector<int>{3});
  EXPECT_EQ(key(Qt::NoModifier), std::vector<int>{0}) << "wraps to the top";
  EXPECT_EQ(key(Qt::ShiftModifier), std::vector<int>{3}) << "wraps to the bottom";
  EXPECT_EQ(key(Qt::ShiftModifier), std::vector<int>{0});
  EXPECT_EQ(currentEdit(), "Not exists");
  EXPECT_TRUE(form->VerifySHA1Edit->hasFocus());
}

TEST_F(RunSummaryTest, F3WithoutMarkedEntriesKeepsTheSelection)
{
  const QString abc = QString::fromStdString(OracleSha1Hex("abc"));
  addEntries({{writeFile("a.txt", "abc"), abc}, {writeFile("b.txt", "abc"), abc}});
  form->CalculateMenuItem->trigger();
  form->ListView->SelectExactly({0});
  QTest::keyClick(form->ListView, Qt::Key_F3);
  EXPECT_EQ(selectedRows(), std::vector<int>{0});
}

} // namespace
