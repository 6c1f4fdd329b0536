// The real file dialogs: what a name typed into them gives.
#include "platform/Platform.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/TypeIntoDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A dialog's settings with the default extension SHA1.
TFileDialogSettings dialogSettings(const QString& filter, const QString& fileName, int filterIndex)
{
  TFileDialogSettings settings;
  settings.Filter = filter;
  settings.DefaultExt = QStringLiteral("SHA1");
  settings.FileName = fileName;
  settings.FilterIndex = filterIndex;
  return settings;
}

class QtFileDialogTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    WriteTree(dir.path().toStdString(), {{"lower.sha1", "x"}, {"plain", "x"}, {"caf\xE9.sha1", "x"}});
  }
  void TearDown() override { std::filesystem::remove_all(dir.path().toStdString()); }
  QString open(const QString& typed)
  {
    TFileDialogSettings settings = dialogSettings(QStringLiteral("SHA1 Files (*.SHA1)|*.SHA1"), QString(), 1);
    QStringList files;
    TypeIntoNextDialog(typed);
    return platform->ExecuteOpenDialog(nullptr, settings, files) && files.size() == 1 ? files.first() : "<cancelled>";
  }

  std::unique_ptr<TPlatform> platform = CreateQtPlatform();
  QTemporaryDir dir;
};

TEST_F(QtFileDialogTest, TheOpenDialogTakesAnExistingNameAsTypedAndFindsTheListOtherwise)
{
  EXPECT_EQ(open(dir.filePath("plain")), dir.filePath("plain"));
  EXPECT_EQ(open(QStringLiteral("/dev/zero")), QStringLiteral("/dev/zero"));
  EXPECT_EQ(open(dir.filePath("lower")), dir.filePath("lower.sha1"));
  EXPECT_EQ(open(dir.filePath("new")), dir.filePath("new.SHA1"));
}

// The dialog shows a byte that is not UTF-8 as U+FFFD; the answer carries the byte again.
TEST_F(QtFileDialogTest, TheOpenDialogsAnswerNamesTheFileWhoseNameIsNotUtf8)
{
  EXPECT_EQ(open(dir.filePath(QStringLiteral("caf\uFFFD.sha1"))),
            dir.filePath(QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".sha1")));
}

// Each filter adds its own extension: the default one with the first, the pattern's with the others.
TEST_F(QtFileDialogTest, TheSaveDialogAddsTheExtensionOfTheChosenFilter)
{
  for (const int index : {1, 2}) {
    TFileDialogSettings settings = dialogSettings(
        QStringLiteral("SHA1 Files (*.sha1)|*.sha1|sha1sum files (*.sha1sum)|*.sha1sum"), QString(), index);
    QString file;
    TypeIntoNextDialog(dir.filePath("plain"));
    ASSERT_TRUE(platform->ExecuteSaveDialog(nullptr, settings, file));
    EXPECT_EQ(file, dir.filePath(index == 1 ? "plain.SHA1" : "plain.sha1sum"));
    EXPECT_EQ(settings.FilterIndex, index);
  }
}

// The name offered (the list a command read, or the previous choice) comes back as it stands: SHA256SUMS
// gets no extension. A name typed over it gets the filter's.
TEST_F(QtFileDialogTest, TheSaveDialogTakesTheNameItOfferedAsItStands)
{
  WriteTree(dir.path().toStdString(), {{"SHA256SUMS", "x"}});
  const struct {
    QString typed;
    QString file;
  } cases[] = {{dir.filePath("SHA256SUMS"), dir.filePath("SHA256SUMS")},
               {dir.filePath("fresh"), dir.filePath("fresh.sha256sum")}};
  for (const auto& row : cases) {
    TFileDialogSettings settings =
        dialogSettings(QStringLiteral("SHA1 Files (*.sha1)|*.sha1|sha256sum files (*.sha256sum)|*.sha256sum"),
                       dir.filePath("SHA256SUMS"), 2);
    QString file;
    TypeIntoNextDialog(row.typed);
    ASSERT_TRUE(platform->ExecuteSaveDialog(nullptr, settings, file));
    EXPECT_EQ(file, row.file);
  }
}

} // namespace
