// The real file dialogs: what a name typed into them gives.
#include "platform/Platform.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Types Name into the dialog's name field from inside its modal loop and accepts it, as Enter does.
void typeIntoNextDialog(const QString& name, int triesLeft = 100)
{
  QTimer::singleShot(triesLeft == 100 ? 0 : 20, [name, triesLeft] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      if (triesLeft > 0)
        typeIntoNextDialog(name, triesLeft - 1);
      return;
    }
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr) {
      dialog->reject();
      return;
    }
    // Typed as the user types: with the field focused, the dialog lets go of the name it offered.
    QApplication::setActiveWindow(dialog);
    edit->setFocus();
    edit->setText(name);
    static_cast<QDialog*>(dialog)->accept();
  });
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
    TFileDialogSettings settings{QStringLiteral("SHA1 Files (*.SHA1)|*.SHA1"), QStringLiteral("SHA1"), QString(),
                                 false};
    QStringList files;
    typeIntoNextDialog(typed);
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
    TFileDialogSettings settings{QStringLiteral("SHA1 Files (*.sha1)|*.sha1|sha1sum files (*.sha1sum)|*.sha1sum"),
                                 QStringLiteral("SHA1"), QString(), false, index};
    QString file;
    typeIntoNextDialog(dir.filePath("plain"));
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
    TFileDialogSettings settings{QStringLiteral("SHA1 Files (*.sha1)|*.sha1|sha256sum files (*.sha256sum)|*.sha256sum"),
                                 QStringLiteral("SHA1"), dir.filePath("SHA256SUMS"), false, 2};
    QString file;
    typeIntoNextDialog(row.typed);
    ASSERT_TRUE(platform->ExecuteSaveDialog(nullptr, settings, file));
    EXPECT_EQ(file, row.file);
  }
}

} // namespace
