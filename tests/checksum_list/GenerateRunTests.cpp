// The Generate run on its own, driven through the callables a window would give it: results in
// list order, marks against the references, entries removed under it, and a stop.
#include "checksum_list/FileChecksum.h"
#include "checksum_list/GenerateRun.h"
#include "checksum_list/Verdict.h"
#include "platform/FileStatus.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

const QString AbcSum = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const QString AbdSum = "CB4CC28DF0FDBE0ECF9D9662E294B118092A5735";

class GenerateRunCoreTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString writeFile(const std::string& name, const std::string& bytes)
  {
    WriteTree(dir.path().toStdString(), {{name, bytes}});
    return dir.filePath(QString::fromStdString(name));
  }
  void add(const QString& path, const QString& checksum) { model.Append(path, checksum); }
  QString current(int row) const { return model.Entry(row)->SubItem(CurrentSubItem); }
  QString reference(int row) const { return model.Entry(row)->SubItem(ReferenceSubItem); }

  TGenerateRunHost host()
  {
    TGenerateRunHost h;
    h.ProcessMessages = [this] {
      ++pumps;
      if (onPump)
        onPump();
    };
    h.WaitForEvents = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    h.WakeUp = [] {};
    h.Stopped = [this] { return stopped; };
    h.FileChecksum = [](const THashTarget& target, const THashPipeline::TProgress& progress) {
      return FileChecksum(target.Path, target.Algorithm, progress);
    };
    h.FileExists = [](const QString& path) { return FileExists(path); };
    h.ShowRow = [this](int row) { shownRows.push_back(row); };
    h.ShowInPanel = [this](TChecksumEntry* entry) { panel.append(entry->SubItem(CurrentSubItem)); };
    return h;
  }
  void generate()
  {
    TGenerateRun run(model, host());
    run.MoveChecksumsToReferences();
    run.ComputeAll();
  }

  QTemporaryDir dir;
  TChecksumListModel model;
  int pumps = 0;
  std::function<void()> onPump;
  bool stopped = false;
  std::vector<int> shownRows;
  QStringList panel;
};

TEST_F(GenerateRunCoreTest, EachEntryGetsItsResultInListOrderShownAndPumpedTwice)
{
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  add(writeFile("abc", "abc"), "");
  add(dir.filePath("missing"), AbcSum);
  add(dir.path(), "");
  add(fifo, "");
  add(writeFile("abd", "abd"), AbdSum);
  generate();
  const struct {
    QString current;
    QString reference;
    int state;
    std::optional<TVerdict> verdict;
  } expected[] = {
      {AbcSum, "", UnmarkedStateIndex, TVerdict::New},
      {"Not exists", AbcSum, ChangedStateIndex, TVerdict::NotFound},
      {"Not exists", "", UnmarkedStateIndex, TVerdict::NotFound}, // a folder is no file
      {"ERROR", "", UnmarkedStateIndex, TVerdict::Unreadable},
      {AbdSum, AbdSum, UnmarkedStateIndex, TVerdict::Unchanged},
  };
  for (int row = 0; row < model.Count(); ++row) {
    EXPECT_EQ(current(row), expected[row].current) << row;
    EXPECT_EQ(reference(row), expected[row].reference) << row;
    EXPECT_EQ(model.Entry(row)->StateIndex, expected[row].state) << row;
    EXPECT_EQ(EntryVerdict(*model.Entry(row)), expected[row].verdict) << row;
  }
  EXPECT_EQ(shownRows, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(panel, (QStringList{AbcSum, "Not exists", "Not exists", "ERROR", AbdSum}));
  EXPECT_EQ(pumps, 10);
}

TEST_F(GenerateRunCoreTest, AChangedFileIsMarkedAgainstTheChecksumShownBeforeTheRun)
{
  const QString file = writeFile("f", "abc");
  add(file, "");
  generate();
  EXPECT_EQ(model.Entry(0)->StateIndex, UnmarkedStateIndex);
  writeFile("f", "abd");
  generate();
  EXPECT_EQ(current(0), AbdSum);
  EXPECT_EQ(reference(0), AbcSum);
  EXPECT_TRUE(model.Entry(0)->IsMarkedChanged());
  EXPECT_EQ(EntryVerdict(*model.Entry(0)), TVerdict::Changed);
  generate();
  EXPECT_FALSE(model.Entry(0)->IsMarkedChanged()) << "unchanged since the run before";
  EXPECT_EQ(EntryVerdict(*model.Entry(0)), TVerdict::Unchanged);
}

// Each entry is hashed with its own algorithm; a mix of them in one list is one run.
TEST_F(GenerateRunCoreTest, EachEntryIsHashedWithItsAlgorithm)
{
  const QString file = writeFile("abc", "abc");
  const QString sha256 = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  const QString md5 = "900150983CD24FB0D6963F7D28E17F72";
  model.Append(file, "", THashAlgorithm::SHA256);
  model.Append(writeFile("abc2", "abc"), md5, THashAlgorithm::MD5);
  model.Append(writeFile("abc3", "abc"), sha256, THashAlgorithm::BLAKE2b);
  model.Append(writeFile("abc4", "abc"), "");
  generate();
  EXPECT_EQ(current(0), sha256);
  EXPECT_EQ(current(1), md5);
  EXPECT_EQ(EntryVerdict(*model.Entry(1)), TVerdict::Unchanged);
  EXPECT_EQ(current(2).size(), 128);
  EXPECT_TRUE(model.Entry(2)->IsMarkedChanged()) << "another algorithm's digest never matches";
  EXPECT_EQ(current(3), AbcSum);
}

// A command run inside the run's pump removes entries: they are skipped and never written.
TEST_F(GenerateRunCoreTest, EntriesRemovedInsideAPumpAreSkippedAndKeepTheirCells)
{
  for (const char* name : {"a", "b", "c", "d"})
    add(writeFile(name, "abc"), "OLD");
  const TEntryRef removed = model.Entry(2);
  onPump = [this, &removed] {
    if (model.RowOf(removed.get()) >= 0 && current(0) == AbcSum)
      model.RemoveRows(1, 2);
  };
  generate();
  ASSERT_EQ(model.Count(), 2);
  EXPECT_EQ(current(0), AbcSum);
  EXPECT_EQ(current(1), AbcSum);
  EXPECT_EQ(removed->Row, -1);
  EXPECT_EQ(removed->SubItem(CurrentSubItem), "") << "emptied before the run, never computed";
  EXPECT_EQ(removed->SubItem(ReferenceSubItem), "OLD");
}

TEST_F(GenerateRunCoreTest, AStopRestoresWhatTheEntriesNotDoneShowedBeforeUnmarked)
{
  for (const char* name : {"a", "b", "c"})
    add(writeFile(name, "abd"), AbcSum);
  onPump = [this] { stopped = stopped || current(0) == AbdSum; };
  generate();
  EXPECT_EQ(current(0), AbdSum);
  EXPECT_TRUE(model.Entry(0)->IsMarkedChanged()) << "what is done stays done";
  for (int row : {1, 2}) {
    EXPECT_EQ(current(row), AbcSum) << row;
    EXPECT_EQ(model.Entry(row)->StateIndex, UnmarkedStateIndex) << row;
  }
}

} // namespace
