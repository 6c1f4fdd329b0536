// The Generate run with its files hashed on workers: the window stays live, shows the row being
// hashed and the progress, stops on Esc or close, and ignores a second Generate.
#include "checksum_list/FileChecksum.h"
#include "support/FormFixture.h"
#include "support/Oracle.h"
#include "support/TestNames.h"
#include "main_window/ElidedLabel.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

const QString AbcSum = "A9993E364706816ABA3E25717850C26C9CD0D89D";

// Stands in for hashing on the workers: a file named in Held is not hashed until Release(), unless
// the run abandons it first.
class THashGate {
public:
  QStringList Held;

  TChecksumResult Hash(const QString& path, const std::function<bool(std::uint64_t)>& progress)
  {
    std::unique_lock<std::mutex> lock(FLock);
    FAsked << path;
    if (Held.contains(QFileInfo(path).fileName())) {
      ++FWaiting;
      while (!FOpen) {
        lock.unlock();
        const bool wanted = progress(0);
        lock.lock();
        if (!wanted) {
          --FWaiting;
          FAbandoned << path;
          return TChecksumResult::Unreadable();
        }
        FChanged.wait_for(lock, std::chrono::milliseconds(2));
      }
      --FWaiting;
    }
    lock.unlock();
    const TChecksumResult result = FileChecksum(path);
    lock.lock();
    FDone << QFileInfo(path).fileName();
    return result;
  }

  void Release()
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  bool Waiting()
  {
    const std::lock_guard<std::mutex> lock(FLock);
    return FWaiting > 0;
  }
  bool Done(const QString& name)
  {
    const std::lock_guard<std::mutex> lock(FLock);
    return FDone.contains(name);
  }
  QStringList Abandoned()
  {
    const std::lock_guard<std::mutex> lock(FLock);
    return FAbandoned;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
  int FWaiting = 0;
  QStringList FAsked;
  QStringList FDone;
  QStringList FAbandoned;
};

// Calls Seen whenever the watched object gets an event of the type, before the object handles it.
class TEventSpy : public QObject {
public:
  TEventSpy(QObject* watched, QEvent::Type type, std::function<void()> seen) : FType(type), FSeen(std::move(seen))
  {
    watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == FType)
      FSeen();
    return false;
  }

private:
  QEvent::Type FType;
  std::function<void()> FSeen;
};

class GenerateRunWorkerTest : public FormTest {
protected:
  void SetUp() override
  {
    FormTest::SetUp();
    TSHA1FormTestAccess::FileChecksum(*form) = [this](const THashTarget& target,
                                                      const std::function<bool(std::uint64_t)>& progress) {
      return gate.Hash(target.Path, progress);
    };
    // Files read ahead are hashed by one worker, one after the other: a held one would hold the rest.
    TSHA1FormTestAccess::ReadFilesAhead(*form) = nullptr;
  }
  void TearDown() override
  {
    gate.Release();
    FormTest::TearDown();
  }

  void generate() { form->CalculateMenuItem->trigger(); }

  THashGate gate;
};

TEST_F(GenerateRunWorkerTest, AGenerateChosenDuringARunDoesNothing)
{
  addEntries({{writeFile("a", "abc"), "STALE 1"}, {writeFile("b", "abc"), "STALE 2"}});
  bool pressed = false;
  atEntry(0, [&] {
    QTest::keyClick(form->ListView, Qt::Key_G, Qt::ControlModifier);
    form->CalculateToolButton->click();
    pressed = true;
  });
  generate();
  ASSERT_TRUE(pressed);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(current(row), AbcSum) << row;
    EXPECT_EQ(reference(row), QString("STALE %1").arg(row + 1)) << row;
    EXPECT_EQ(mark(row), 1) << "the stale reference still marks row " << row;
  }
  EXPECT_TRUE(platform.Boxes.empty());
  EXPECT_EQ(platform.CursorHistory, (std::vector<bool>{true, false}));
}

TEST_F(GenerateRunWorkerTest, EscStopsTheRunDoneEntriesKeepTheirResultsTheRestShowWhatTheyShowedBefore)
{
  for (int i = 0; i < 4; ++i)
    form->AddFileItem(writeFile(QString("f%1").arg(i), "abc"), QString("old %1").arg(i));
  int stops = 0;
  QObject::connect(form->StopAction, &QAction::triggered, [&] { ++stops; });
  atEntry(2, [&] { QTest::keyClick(form->VerifySHA1Edit, Qt::Key_Escape); });
  generate();
  EXPECT_EQ(stops, 1);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(current(row), AbcSum) << row;
    EXPECT_EQ(mark(row), 1) << row;
  }
  for (int row = 2; row < 4; ++row) {
    EXPECT_EQ(current(row), QString("old %1").arg(row)) << row;
    EXPECT_EQ(mark(row), 0) << row;
  }
  EXPECT_FALSE(platform.Busy);
  EXPECT_TRUE(form->isVisible());

  generate();
  EXPECT_EQ(current(3), AbcSum) << "a stop lasts for the run it stopped";
}

// Another algorithm chosen during a run: its question says that Yes stops the run, and Yes stops it
// as Esc does before the entries change; No lets it finish with the entries as they were.
TEST_F(GenerateRunWorkerTest, AnotherAlgorithmChosenDuringARunSaysThatYesStopsIt)
{
  const QString question = "Should the files in the list take SHA-512 too? Their checksums are emptied: a checksum of "
                           "another algorithm cannot be compared with a SHA-512 one. Yes also stops the Generate run.";
  addEntries({{writeFile("a", "abc"), "STALE"}, {writeFile("b", "abc"), "STALE"}, {writeFile("c", "abc"), "STALE"}});
  auto* sha512 = form->findChild<QAction*>("SHA512MenuItem");
  auto* sha1 = form->findChild<QAction*>("SHA1MenuItem");
  ASSERT_TRUE(sha512 != nullptr && sha1 != nullptr);

  gate.Held = {"b"};
  platform.BoxAnswers = {TMsgResult::No};
  atEntry(1, [&] {
    sha512->trigger();
    gate.Release();
  });
  generate();
  EXPECT_EQ(platform.BoxTexts(), QStringList{question});
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(current(row), AbcSum) << "No: row " << row;
    EXPECT_EQ(model().Entry(row)->Algorithm(), THashAlgorithm::SHA1) << row;
  }
  EXPECT_EQ(runSummary(), "3 files: 0 unchanged, 3 changed, 0 not found, 0 unreadable");

  sha1->trigger();
  platform.Boxes.clear();
  platform.BoxAnswers = {TMsgResult::Yes};
  atEntry(1, [&] { sha512->trigger(); });
  generate();
  EXPECT_EQ(platform.BoxTexts(), QStringList{question});
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(current(row), "") << "Yes: row " << row;
    EXPECT_EQ(reference(row), "") << row;
    EXPECT_EQ(mark(row), UnmarkedStateIndex) << row;
    EXPECT_EQ(model().Entry(row)->Algorithm(), THashAlgorithm::SHA512) << row;
  }
  EXPECT_EQ(runSummary(), "<hidden>") << "a stopped run counts nothing";
  EXPECT_FALSE(platform.Busy);
  generate();
  EXPECT_FALSE(current(2).isEmpty()) << "a stop lasts for the run it stopped";
}

// With pumps skipped for coming within a millisecond of the last, Esc still stops the run
// between two entries: every entry is either done or shows again what it showed before.
TEST_F(GenerateRunWorkerTest, PumpsSkippedForBeingSoonStillLetEscStopTheRunBetweenEntries)
{
  form->ShortestPumpInterval = std::chrono::milliseconds(1);
  constexpr int Count = 500;
  for (int i = 0; i < Count; ++i)
    form->AddFileItem(writeFile(QString("f%1").arg(i), "abc"), "old");
  once([this] { return current(10) == AbcSum; }, [this] { QTest::keyClick(form->VerifySHA1Edit, Qt::Key_Escape); });
  generate();
  int done = 0;
  while (done < Count && current(done) == AbcSum)
    ++done;
  EXPECT_GE(done, 11);
  EXPECT_LT(done, Count) << "the run was not stopped";
  for (int row = done; row < Count; ++row) {
    ASSERT_EQ(current(row), "old") << row;
    ASSERT_EQ(mark(row), 0) << row;
  }
  EXPECT_FALSE(platform.Busy);
}

TEST_F(GenerateRunWorkerTest, ClosingWhileALargeFileIsHashedStopsTheHashAndClosesTheWindow)
{
  gate.Held = {"large"};
  form->AddFileItem(writeFile("large", "abc"), "before");
  form->AddFileItem(writeFile("next", "abc"), "");
  once([this] { return gate.Waiting(); }, [this] { form->close(); });
  generate();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(gate.Abandoned(), QStringList{path("large")}) << "the hash was abandoned, not waited for";
  EXPECT_EQ(current(0), "before");
  EXPECT_EQ(current(1), "");
  EXPECT_FALSE(platform.Busy);
}

// Compare with a digest of another algorithm hashes the file on a worker: the window answers and
// the status strip shows how far the hash is, its text shortened in its middle where it does not fit;
// Esc, removing the entry and closing the window each stop it, with no answer.
TEST_F(GenerateRunWorkerTest, CompareWithAnotherAlgorithmShowsItsProgressAndStops)
{
  const QString name = "a file whose name is long enough to push the figures past the status strip's edge.iso";
  const QString abcSha256 = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  gate.Held = {name};
  const struct {
    const char* what;
    std::function<void()> stop;
  } stops[] = {
      {"Esc", [this] { QTest::keyClick(form->VerifySHA1Edit, Qt::Key_Escape); }},
      {"removing the entry",
       [this] {
         form->ListView->SelectOnly(0);
         form->RemoveFilesMenuItem->trigger();
       }},
      {"closing the window", [this] { form->close(); }},
  };
  int stopped = 0;
  for (const auto& row : stops) {
    form->ListModel()->RemoveAll();
    form->AddFileItem(writeFile(name, "abc"), AbcSum);
    platform.Boxes.clear();
    QString progress;
    QString shown;
    // Past the half second after which a long hash shows its progress.
    QElapsedTimer clock;
    clock.start();
    once([&] { return gate.Waiting() && clock.elapsed() > 800; },
         [&] {
           progress = form->RunProgressLabel->isVisible() ? form->RunProgressLabel->text() : QString();
           shown = form->RunProgressLabel->ShownText();
           row.stop();
         });
    // Should the stop not stop it, Esc ends the wait all the same, and says so.
    bool stillHashing = false;
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [&] {
      stillHashing = true;
      QTest::keyClick(form->VerifySHA1Edit, Qt::Key_Escape);
    });
    fallback.start(5000);
    form->VerifySHA1Edit->SetWholeText(abcSha256);
    form->CompareButton->click();
    EXPECT_FALSE(stillHashing) << row.what << " did not stop the hash";
    EXPECT_TRUE(progress.startsWith("SHA256 checksum of \"" + name + "\", 0 bytes of 3 bytes")) << row.what << ": "
                                                                                                << progress.toStdString();
    EXPECT_TRUE(progress.endsWith("(Esc stops)")) << row.what;
    // What is hashed and how to stop it stay; the middle gives way.
    EXPECT_TRUE(shown.startsWith("SHA256 checksum of") && shown.contains(QChar(0x2026)) &&
                shown.endsWith("(Esc stops)"))
        << row.what << ": " << shown.toStdString();
    EXPECT_LE(form->RunProgressLabel->fontMetrics().horizontalAdvance(shown),
              form->RunProgressLabel->contentsRect().width())
        << row.what;
    EXPECT_TRUE(platform.Boxes.empty()) << row.what << ": " << platform.BoxTexts().join(" | ").toStdString();
    EXPECT_EQ(gate.Abandoned().size(), ++stopped) << row.what << ": the hash went on";
    EXPECT_FALSE(form->RunProgressLabel->isVisible()) << row.what;
    EXPECT_FALSE(platform.Busy) << row.what;
  }
  EXPECT_FALSE(form->isVisible()) << "the window closes once the hash has stopped";
}

TEST_F(GenerateRunWorkerTest, TheRowBeingHashedIsPaintedSelectedWithCalculating)
{
  gate.Held = {"b"};
  addEntries({{writeFile("a", "abc"), ""}, {writeFile("b", "abc"), ""}});
  // What the list showed at each paint while b's hash was held.
  QStringList painted;
  TEventSpy spy(form->ListView->viewport(), QEvent::Paint, [&] {
    if (gate.Waiting())
      painted << current(0) + "|" + current(1) + "|" + QString::number(selectedRows().empty() ? -1 : selectedRows()[0]);
  });
  const QString expected = AbcSum + "|Calculating...|1";
  QElapsedTimer clock;
  clock.start();
  // Once the worker holds b (it may reach the gate after the window's last paint), the list is
  // asked to paint again: what it draws then must be the entry being hashed.
  once([&] { return gate.Waiting(); }, [&] { form->ListView->viewport()->update(); });
  // Without such a paint the hash is released after two seconds, and the test fails.
  once([&] { return painted.contains(expected) || clock.elapsed() > 2000; }, [&] { gate.Release(); });
  generate();
  EXPECT_TRUE(painted.contains(expected)) << painted.join(", ").toStdString();
  EXPECT_EQ(current(1), AbcSum);
}

TEST_F(GenerateRunWorkerTest, ResultsComputedAheadAreAppliedInListOrderAndNeverToARemovedEntry)
{
  gate.Held = {"a"};
  addEntries({{writeFile("a", "abc"), ""},
              {writeFile("b", "abd"), ""},
              {writeFile("c", "abe"), ""},
              {writeFile("d", "abf"), ""}});
  QStringList applied;
  QObject::connect(form->ListModel(), &QAbstractItemModel::dataChanged, form.get(), [&](const QModelIndex& at) {
    const QString text = current(at.row());
    if (text.size() == 40)
      applied << QFileInfo(caption(at.row())).fileName();
  });
  // While a is held, the other workers hash b, c and d ahead; c is removed after its hash is done.
  once([this] { return gate.Done("c") && gate.Done("d"); },
       [this] {
         form->ListView->DeselectAll();
         form->ListView->SelectRow(2);
         form->RemoveFilesMenuItem->trigger();
         gate.Release();
       });
  generate();
  EXPECT_EQ(captions(), (QStringList{path("a"), path("b"), path("d")}));
  EXPECT_EQ(applied, (QStringList{"a", "b", "d"}));
  EXPECT_EQ(current(0), AbcSum);
  EXPECT_EQ(current(2), QString::fromStdString(OracleSha1Hex("abf")));
}

TEST_F(GenerateRunWorkerTest, ProgressShowsWhileALongRunLastsAndGoesWhenItEnds)
{
  gate.Held = {"large"};
  form->AddFileItem(writeFile("large", "abc"), "");
  QString shown;
  once([this] { return form->RunProgressLabel->isVisible() && form->RunProgressBar->isVisible(); },
       [&] {
         shown = form->RunProgressLabel->text();
         gate.Release();
       });
  generate();
  EXPECT_TRUE(shown.startsWith("Entry 1 of 1")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Esc")) << shown.toStdString();
  EXPECT_FALSE(form->RunProgressLabel->isVisible());
  EXPECT_FALSE(form->RunProgressBar->isVisible());
  EXPECT_TRUE(form->WebPanel->isVisible());
}

// Entries removed while the run goes on are no longer counted by its progress.
TEST_F(GenerateRunWorkerTest, ProgressCountsOnlyTheEntriesStillInTheList)
{
  gate.Held = {"e"};
  for (const char* name : {"a", "b", "c", "d", "e", "f"})
    form->AddFileItem(writeFile(name, name), "");
  QElapsedTimer sinceRemoval;
  once([this] { return current(4) == "Calculating..."; },
       [&] {
         form->ListView->SelectExactly({1, 2});
         form->RemoveFilesMenuItem->trigger();
         sinceRemoval.start();
       });
  QString shown;
  // Two updates of the progress after the removal.
  once([&] { return sinceRemoval.isValid() && sinceRemoval.elapsed() > 450 && form->RunProgressLabel->isVisible(); },
       [&] {
         shown = form->RunProgressLabel->text();
         gate.Release();
       });
  generate();
  EXPECT_TRUE(shown.startsWith("Entry 3 of 4,")) << shown.toStdString();
}

// A command chosen while the second of four entries is being hashed, followed by an Export there,
// and what the run and the panel then say.
struct TCommandInHeldHash {
  const char* Name;
  std::function<void(FormTest&)> Nested;
  // The lines the Export wrote: file names in the temporary folder, and their checksums.
  QList<QPair<QString, QString>> Exported;
  // The run's summary once it has ended, without its links.
  QString Summary;
};

void PrintTo(const TCommandInHeldHash& row, std::ostream* out)
{
  *out << row.Name;
}

const QString NoFilesSum = "0000000000000000000000000000000000000000";

// Five entries of a list that were never hashed, each with a checksum no file has.
void importFiveEntries(FormTest& t, TMsgResult clearAnswer)
{
  QByteArray list;
  for (int i = 0; i < 5; ++i)
    list += QFile::encodeName(t.path(QString("x%1").arg(i))) + "," + NoFilesSum.toLatin1() + "\r\n";
  t.platform.OpenAnswers = {QStringList{t.writeFile("list.sha1", list)}};
  t.platform.BoxAnswers = {clearAnswer};
  t.form->ImportMenuItem->trigger();
}

// What the four entries showed before the run: the done one its result, the others what they showed before.
const QList<QPair<QString, QString>> FourBefore = {{"a", AbcSum}, {"b", "STALE"}, {"c", ""}, {"d", AbcSum}};
const QList<QPair<QString, QString>> FiveImported = {
    {"x0", NoFilesSum}, {"x1", NoFilesSum}, {"x2", NoFilesSum}, {"x3", NoFilesSum}, {"x4", NoFilesSum}};
const QString RunOfFour = "4 files: 1 unchanged, 2 changed, 0 not found, 0 unreadable, 1 new";

const TCommandInHeldHash CommandsInHeldHash[] = {
    {"Export alone", [](FormTest&) {}, FourBefore, RunOfFour},
    {"Esc", [](FormTest& t) { t.form->StopAction->trigger(); }, FourBefore, "<hidden>"},
    {"Import No", [](FormTest& t) { importFiveEntries(t, TMsgResult::No); }, FourBefore + FiveImported, RunOfFour},
    {"Import Yes", [](FormTest& t) { importFiveEntries(t, TMsgResult::Yes); }, FiveImported, "<hidden>"},
    {"Add Folder",
     [](FormTest& t) {
       t.writeTree({{"tree/f", "x"}});
       t.platform.FolderAnswers = {t.path("tree")};
       t.form->AddFolderMenuItem->trigger();
     },
     FourBefore + QList<QPair<QString, QString>>{{"tree/f", ""}}, RunOfFour},
    {"Clear All",
     [](FormTest& t) {
       t.platform.BoxAnswers = {TMsgResult::Yes};
       t.form->ClearAllMenuItem->trigger();
     },
     {},
     "<hidden>"},
};

class CommandInHeldHashTest : public GenerateRunWorkerTest, public ::testing::WithParamInterface<TCommandInHeldHash> {};

// Entries a: unchanged, b: changed (held), c: new, d: changed. An Export during the run writes what
// each entry shows outside the run, the run counts what it hashed, or nothing when all of it is gone,
// and the panel shows the selected row's checksum.
TEST_P(CommandInHeldHashTest, ExportSummaryAndPanelTellOnlyWhatTheRunDid)
{
  const TCommandInHeldHash& row = GetParam();
  gate.Held = {"b"};
  addEntries({{writeFile("a", "abc"), AbcSum},
              {writeFile("b", "abc"), "STALE"},
              {writeFile("c", "abc"), ""},
              {writeFile("d", "abd"), AbcSum}});
  const QString exported = path("during.sha1");
  bool ran = false;
  once([this] { return gate.Waiting() && current(1) == "Calculating..."; },
       [&] {
         ran = true;
         row.Nested(*this);
         platform.SaveAnswers = {exported};
         form->ExportMenuItem->trigger();
         gate.Release();
       });
  generate();
  ASSERT_TRUE(ran);
  QByteArray expected;
  for (const auto& [name, checksum] : row.Exported)
    expected += QFile::encodeName(path(name)) + "," + checksum.toLatin1() + "\r\n";
  QFile written(exported);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(written.readAll()), QString::fromUtf8(expected));
  EXPECT_EQ(runSummary(), row.Summary);
  if (row.Summary != "<hidden>") {
    emit form->RunSummaryLabel->linkActivated("unchanged");
    EXPECT_EQ(selectedRows(), std::vector<int>{0}) << "a count's link selects only what the run counted";
  }
  const std::vector<int> selected = selectedRows();
  ASSERT_LE(selected.size(), 1u);
  const QString shown = selected.empty() ? QString() : current(selected[0]);
  EXPECT_EQ(currentEdit(), shown) << "the panel disagrees with the selected row";
  platform.Clipboard.clear();
  form->CopyButton->click();
  EXPECT_EQ(platform.Clipboard, shown);
  EXPECT_FALSE(platform.Busy);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandInHeldHashTest, ::testing::ValuesIn(CommandsInHeldHash), TRowName());

// Import and the folder scan stop at their next pump on Esc, keeping what they added.
TEST_F(GenerateRunWorkerTest, EscStopsImportAndTheFolderScanKeepingWhatTheyAdded)
{
  QByteArray list;
  for (int i = 0; i < 5; ++i)
    list += "/f" + QByteArray::number(i) + ",X\r\n";
  platform.OpenAnswers = {QStringList{writeFile("list.sha1", list)}};
  once([this] { return count() == 2; }, [this] { QTest::keyClick(form->ListView, Qt::Key_Escape); });
  form->ImportMenuItem->trigger();
  EXPECT_EQ(captions(), (QStringList{"/f0", "/f1"}));

  for (int i = 0; i < 5; ++i)
    writeFile(QString("tree/g%1").arg(i), "x");
  platform.FolderAnswers = {path("tree")};
  once([this] { return count() == 3; }, [this] { QTest::keyClick(form->CurrentSHA1Edit, Qt::Key_Escape); });
  form->AddFolderMenuItem->trigger();
  EXPECT_EQ(count(), 3);
  EXPECT_FALSE(platform.Busy);
}

} // namespace
