// The Generate run on its own, driven through the callables a window would give it: results in
// list order, marks against the references, entries removed under it, and a stop.
#include "checksum_list/FileChecksum.h"
#include "checksum_list/GenerateRun.h"
#include "checksum_list/Verdict.h"
#include "file_system/FileStatus.h"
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

// A digest is a number: the same digits in lower case are the same checksum, never marked.
TEST_F(GenerateRunCoreTest, ADigestInLowerCaseIsTheSameChecksum)
{
  model.Append(writeFile("f", "abc"), AbcSum.toLower());
  model.Append(writeFile("g", "abc"), AbdSum.toLower());
  generate();
  EXPECT_EQ(reference(0), AbcSum.toLower()) << "the cell keeps the text it was given";
  EXPECT_EQ(current(0), AbcSum);
  EXPECT_FALSE(model.Entry(0)->IsMarkedChanged());
  EXPECT_EQ(EntryVerdict(*model.Entry(0)), TVerdict::Unchanged);
  EXPECT_TRUE(model.Entry(1)->IsMarkedChanged());
}

// 128 digits from a list that does not say whose are SHA-512's or else BLAKE2b's: an entry whose
// file gives the checksum with BLAKE2b is BLAKE2b's from then on; one that gives neither is changed.
TEST_F(GenerateRunCoreTest, AnEntryWhoseDigitsMayBeOfTwoAlgorithmsTakesTheOneTheFileMatches)
{
  const QString blake2b = "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923";
  const QString sha512 = "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
  const struct {
    QString reference;
    THashAlgorithm algorithm;
    bool changed;
  } cases[] = {
      {sha512, THashAlgorithm::SHA512, false},
      {blake2b, THashAlgorithm::BLAKE2b, false},
      {blake2b.toUpper(), THashAlgorithm::BLAKE2b, false},
      {QString(128, u'a'), THashAlgorithm::SHA512, true},
  };
  for (const auto& row : cases) {
    model.Append(writeFile("f" + std::to_string(model.Count()), "abc"), row.reference, THashAlgorithm::SHA512);
    model.SetOtherwise(model.Count() - 1, THashAlgorithm::BLAKE2b);
  }
  // Tried after the run has learnt that BLAKE2b matches: still each by its own digest.
  model.Append(writeFile("late", "abc"), sha512, THashAlgorithm::SHA512);
  model.SetOtherwise(model.Count() - 1, THashAlgorithm::BLAKE2b);
  // One that names no Otherwise is what its algorithm says it is.
  model.Append(writeFile("plain", "abc"), blake2b, THashAlgorithm::SHA512);
  generate();
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(model.Entry(row)->Algorithm(), cases[row].algorithm) << row;
    EXPECT_EQ(model.Entry(row)->IsMarkedChanged(), cases[row].changed) << row;
    EXPECT_EQ(EntryVerdict(*model.Entry(row)), cases[row].changed ? TVerdict::Changed : TVerdict::Unchanged) << row;
  }
  EXPECT_FALSE(model.Entry(4)->IsMarkedChanged());
  EXPECT_EQ(model.Entry(4)->Algorithm(), THashAlgorithm::SHA512);
  EXPECT_TRUE(model.Entry(5)->IsMarkedChanged());
  EXPECT_EQ(model.Entry(5)->Algorithm(), THashAlgorithm::SHA512);
  // Settled: the next run hashes once with the algorithm found.
  generate();
  EXPECT_EQ(current(1), blake2b.toUpper());
  EXPECT_FALSE(model.Entry(1)->Otherwise().has_value());
}

// BLAKE2b of a shorter size is not BLAKE2b's digest cut short.
TEST_F(GenerateRunCoreTest, Blake2bOfEverySizeAsB2sumMakesIt)
{
  model.Append(writeFile("f", "abc"), "", *Blake2bOfBytes(32));
  model.Append(writeFile("g", "abc"), "", *Blake2bOfBytes(1));
  generate();
  EXPECT_EQ(current(0), "BDDD813C634239723171EF3FEE98579B94964E3BB1CB3E427262C8C068D52319");
  EXPECT_EQ(current(1), "6B");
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
