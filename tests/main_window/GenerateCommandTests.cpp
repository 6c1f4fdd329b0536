// The Generate run: results, marks, the selection and the cursor, and commands nested in its pumps.
#include "support/FormFixture.h"
#include "support/TestNames.h"

#include <QTimer>

#include <optional>

namespace {

const QString AbcSum = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const QString EmptySum = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";

class GenerateRunTest : public FormTest {
protected:
  void generate() { form->CalculateMenuItem->trigger(); }
};

TEST_F(GenerateRunTest, AnEmptyListOnlyShowsItsMessage)
{
  generate();
  EXPECT_EQ(platform.BoxTexts(), QStringList{"Please add at least one file."});
  EXPECT_EQ(platform.Boxes[0].Kind, TMsgKind::Information);
  EXPECT_TRUE(platform.CursorHistory.empty());
}

TEST_F(GenerateRunTest, ResultsForFilesMissingPathsFoldersAndUnreadableFiles)
{
  const QString abc = writeFile("abc.txt", "abc");
  const QString empty = writeFile("empty", "");
  writeTree({{"sub/"}});
  const QString sub = path("sub");
  addEntries({{abc, ""}, {empty, ""}, {path("missing"), ""}, {sub, ""}, {"/dev/null", ""}});
  generate();
  EXPECT_EQ(current(0), AbcSum);
  EXPECT_EQ(current(1), EmptySum);
  EXPECT_EQ(current(2), "Not exists");
  EXPECT_EQ(current(3), "Not exists") << "a folder is no file";
  EXPECT_EQ(current(4), "ERROR") << "a device is never read";
  for (int row = 0; row < count(); ++row) {
    EXPECT_EQ(mark(row), 0) << "an entry without a reference is never marked, row " << row;
    EXPECT_EQ(reference(row), "") << row;
  }
  EXPECT_TRUE(platform.Boxes.empty());
}

TEST_F(GenerateRunTest, MarksFollowChangesBetweenRuns)
{
  const QString kept = writeFile("kept", "abc");
  const QString changed = writeFile("changed", "abc");
  const QString deleted = writeFile("deleted", "abc");
  const QString missing = path("missing");
  addEntries({{kept, ""}, {changed, ""}, {deleted, ""}, {missing, ""}});
  generate();
  generate();
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(mark(row), 0) << "two runs with nothing changed mark nothing, row " << row;

  writeFile("changed", "abd");
  QFile::remove(deleted);
  generate();
  EXPECT_EQ(mark(0), 0);
  EXPECT_EQ(mark(1), 1);
  EXPECT_NE(current(1), AbcSum);
  EXPECT_EQ(reference(1), AbcSum);
  EXPECT_EQ(current(2), "Not exists");
  EXPECT_EQ(mark(2), 1) << "a deleted file is marked";
  EXPECT_EQ(mark(3), 0) << "still missing is no change";

  generate();
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(mark(row), 0) << "marks last one run, row " << row;
}

// Scripts write sha1sum's lower-case digits into lists: an intact file is not red for that.
TEST_F(GenerateRunTest, AnImportedLowerCaseChecksumIsTheSameDigest)
{
  const QString abc = writeFile("abc", "abc");
  addEntries({{abc, AbcSum.toLower()}, {writeFile("same", "abc"), AbcSum},
              {writeFile("other", "abd"), AbcSum.toLower()}});
  generate();
  EXPECT_EQ(mark(0), 0);
  EXPECT_EQ(mark(1), 0);
  EXPECT_EQ(mark(2), 1);
}

TEST_F(GenerateRunTest, MarksAreClearedAndCellsEmptiedBeforeTheFirstFileIsHashed)
{
  const QString a = writeFile("a", "abc");
  addEntries({{a, "old"}, {writeFile("b", "abc"), "old"}});
  generate();
  ASSERT_EQ(mark(0), 1);
  ASSERT_EQ(mark(1), 1);
  // Seen from the first pump of the next run: every mark gone, every cell blank but the one being computed.
  QStringList seen;
  QTimer::singleShot(0, form.get(),
                     [&] { seen << QString::number(mark(0)) << QString::number(mark(1)) << current(0) << current(1); });
  generate();
  EXPECT_EQ(seen, (QStringList{"0", "0", "", ""})) << "seen at the start of the working state";
}

TEST_F(GenerateRunTest, AfterARunTheLastEntryIsTheOnlySelectedOneAndThePanelShowsIt)
{
  addEntries({{writeFile("a", "abc"), ""}, {writeFile("b", ""), ""}});
  form->ListView->SelectRow(0);
  form->VerifySHA1Edit->setText("typed");
  generate();
  EXPECT_EQ(selectedRows(), std::vector<int>{1});
  EXPECT_EQ(currentEdit(), EmptySum);
  EXPECT_EQ(verifyEdit(), "");
  EXPECT_EQ(platform.CursorHistory, (std::vector<bool>{true, false}));
  EXPECT_FALSE(platform.Busy);
}

TEST_F(GenerateRunTest, TheRowBeingComputedReadsCalculatingAndIsSelectedAtItsPump)
{
  addEntries({{writeFile("a", "abc"), ""}, {writeFile("b", "abc"), ""}});
  QStringList seen;
  // The first zero timer fires in a pump of the working state; chain one into the second entry's pump.
  std::function<void()> look = [&] {
    seen << current(0) + "|" + current(1) + "|" + QString::number(selectedRows().empty() ? -1 : selectedRows()[0]) +
                "|" + (platform.Busy ? "busy" : "idle");
    if (seen.size() < 12 || platform.Busy)
      QTimer::singleShot(0, form.get(), look);
  };
  QTimer::singleShot(0, form.get(), look);
  generate();
  EXPECT_TRUE(seen.contains("Calculating...||0|busy")) << seen.join(", ").toStdString();
  EXPECT_TRUE(seen.contains(AbcSum + "|Calculating...|1|busy")) << seen.join(", ").toStdString();
}

// A command chosen in the first pump of a run, and what it leaves.
struct TNestedCommand {
  const char* Name;
  std::function<void(FormTest&)> Nested;
  // Seen right after the nested command returned, still inside the run's pump.
  QStringList BoxesRightAfter;
  QStringList CaptionsRightAfter;
  // Seen when the run has ended.
  QStringList CaptionsAfter;
  QStringList CurrentsAfter;
  // The references and marks after the run; none means they are not checked.
  std::optional<QStringList> ReferencesAfter = std::nullopt;
  std::optional<std::vector<int>> MarksAfter = std::nullopt;
};

void PrintTo(const TNestedCommand& row, std::ostream* out)
{
  *out << row.Name;
}

const TNestedCommand NestedCommands[] = {
    {"Remove Files of the second entry",
     [](FormTest& t) {
       t.form->ListView->DeselectAll();
       t.form->ListView->SelectRow(1);
       t.form->RemoveFilesMenuItem->trigger();
     },
     {},
     {"a", "c"},
     {"a", "c"},
     {AbcSum, AbcSum}},
    {"Clear All",
     [](FormTest& t) {
       t.platform.BoxAnswers = {TMsgResult::Yes};
       t.form->ClearAllMenuItem->trigger();
     },
     {"Do you clear all items?"},
     {},
     {},
     {}},
    // A Generate chosen during a run does nothing: a run inside it would take the passing
    // "Calculating..." for a reference and mark the entry red.
    {"a nested Generate",
     [](FormTest& t) { t.form->CalculateMenuItem->trigger(); },
     {},
     {"a", "b", "c"},
     {"a", "b", "c"},
     QStringList{AbcSum, AbcSum, AbcSum},
     QStringList{"", "", ""},
     std::vector<int>{UnmarkedStateIndex, UnmarkedStateIndex, UnmarkedStateIndex}},
    {"Clear All, then new entries",
     [](FormTest& t) {
       t.platform.BoxAnswers = {TMsgResult::Yes};
       t.form->ClearAllMenuItem->trigger();
       t.form->AddFileItem(t.path("c"), "");
       t.form->AddFileItem(t.path("x"), "");
     },
     {"Do you clear all items?"},
     {"c", "x"},
     {"c", "x"},
     {"", ""}},
};

class NestedCommandTest : public GenerateRunTest, public ::testing::WithParamInterface<TNestedCommand> {
protected:
  QStringList fileNames()
  {
    QStringList names;
    for (int r = 0; r < count(); ++r)
      names << QFileInfo(caption(r)).fileName();
    return names;
  }
};

// Commands chosen while the run pumps run inside that pump; the run never writes a removed entry.
TEST_P(NestedCommandTest, RunsInsideTheRunAndLeavesAConsistentList)
{
  const TNestedCommand& row = GetParam();
  writeTree({{"a", "abc"}, {"b", "abc"}, {"c", "abc"}});
  for (const char* name : {"a", "b", "c"})
    form->AddFileItem(path(name), "");

  bool ran = false, busyThen = false;
  QStringList currentsBefore, boxesRightAfter, captionsRightAfter;
  atEntry(0, [&] {
    ran = true;
    busyThen = platform.Busy;
    for (int r = 0; r < count(); ++r)
      currentsBefore << current(r);
    row.Nested(*this);
    boxesRightAfter = platform.BoxTexts();
    captionsRightAfter = fileNames();
  });
  generate();

  ASSERT_TRUE(ran) << "the nested command was never chosen";
  EXPECT_TRUE(busyThen) << "chosen outside the run";
  EXPECT_EQ(currentsBefore, (QStringList{"Calculating...", "", ""})) << "chosen at another entry than the first";
  EXPECT_EQ(boxesRightAfter, row.BoxesRightAfter);
  EXPECT_EQ(captionsRightAfter, row.CaptionsRightAfter);

  EXPECT_EQ(fileNames(), row.CaptionsAfter);
  QStringList currents, references;
  std::vector<int> marks;
  for (int r = 0; r < count(); ++r) {
    currents << current(r);
    references << reference(r);
    marks.push_back(mark(r));
  }
  EXPECT_EQ(currents, row.CurrentsAfter);
  if (row.ReferencesAfter) {
    EXPECT_EQ(references, *row.ReferencesAfter);
  }
  if (row.MarksAfter) {
    EXPECT_EQ(marks, *row.MarksAfter);
  }
  for (int r = 0; r < count(); ++r)
    EXPECT_NE(current(r), "Calculating...") << "entry " << r << " left as being computed";
  EXPECT_TRUE(platform.ErrorReports.isEmpty());
  EXPECT_FALSE(platform.Busy);
}

INSTANTIATE_TEST_SUITE_P(FirstPump, NestedCommandTest, ::testing::ValuesIn(NestedCommands), TRowName());

} // namespace
