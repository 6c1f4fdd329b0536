// The folder chooser of Add Folder, driven through its real modal loop.
#include "platform/FolderChooserDialog.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "text/EscapedUtf8.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Prompt = QStringLiteral("Select folder (include all files in sub-folders)");
constexpr int WaitMs = 10000;

// Runs a script inside the next modal dialog's own loop; whatever the script does, the dialog
// ends, so a failing check never leaves the test waiting.
class TDialogDriver {
public:
  explicit TDialogDriver(std::function<void(TFolderChooserDialog&)> script)
  {
    QTimer::singleShot(0, &FGuard, [script] {
      auto* dialog = qobject_cast<TFolderChooserDialog*>(QApplication::activeModalWidget());
      if (!dialog) {
        ADD_FAILURE() << "no folder chooser is open";
        if (QWidget* other = QApplication::activeModalWidget())
          other->close();
        return;
      }
      script(*dialog);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the script left the dialog open";
        dialog->reject();
      }
    });
  }

private:
  QObject FGuard;
};

QTreeView* Tree(TFolderChooserDialog& dialog)
{
  return dialog.findChild<QTreeView*>("FolderTree");
}

TFolderTreeModel* Model(TFolderChooserDialog& dialog)
{
  return qobject_cast<TFolderTreeModel*>(Tree(dialog)->model());
}

QPushButton* Button(TFolderChooserDialog& dialog, const char* name)
{
  return dialog.findChild<QPushButton*>(name);
}

QString CurrentPath(TFolderChooserDialog& dialog)
{
  return Model(dialog)->FolderPath(Tree(dialog)->currentIndex());
}

// The names shown under a folder, listed as opening its branch lists it.
QStringList ChildNames(TFolderChooserDialog& dialog, const QString& folder)
{
  TFolderTreeModel* model = Model(dialog);
  const QModelIndex parent = model->FolderIndex(folder);
  if (model->canFetchMore(parent))
    model->fetchMore(parent);
  QStringList names;
  for (int row = 0; row < model->rowCount(parent); ++row)
    names << model->index(row, 0, parent).data().toString();
  names.sort();
  return names;
}

void WriteTree(const QTemporaryDir& dir, const std::vector<TTreeEntry>& entries)
{
  ::WriteTree(dir.path().toStdString(), entries);
}

TEST(FolderChooserDialog, StaleStartFolderIsEmptiedEvenOnCancel)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"file", "x"}});
  const QString rows[] = {dir.filePath("deleted"), dir.filePath("deleted/"), dir.filePath("file"), QString(),
                          dir.path() + QChar(u'\0')};
  for (const QString& start : rows) {
    QString folder = start;
    TDialogDriver driver([](TFolderChooserDialog& dialog) {
      EXPECT_FALSE(Tree(dialog)->selectionModel()->hasSelection()) << "nothing is pre-selected";
      EXPECT_TRUE(Tree(dialog)->isExpanded(Model(dialog)->FolderIndex("/"))) << "the top folders are shown";
      EXPECT_FALSE(Button(dialog, "OkButton")->isEnabled());
      QTest::mouseClick(Button(dialog, "CancelButton"), Qt::LeftButton);
    });
    EXPECT_FALSE(TFolderChooserDialog::Choose(nullptr, Prompt, folder)) << start.toStdString();
    EXPECT_TRUE(folder.isEmpty()) << start.toStdString();
  }
}

TEST(FolderChooserDialog, CancelKeepsAnExistingStartFolder)
{
  QTemporaryDir dir;
  QString folder = dir.path() + "/";
  TDialogDriver driver([](TFolderChooserDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
  EXPECT_FALSE(TFolderChooserDialog::Choose(nullptr, Prompt, folder));
  EXPECT_EQ(folder, dir.path() + "/");
}

TEST(FolderChooserDialog, StartFolderIsSelectedShownAndReturnedOnOk)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"a/b/c/"}, {"a/c/"}, {"a/.hidden/inner/"}, {"a/Ordner – 目录/"}});
  const QString b = dir.filePath("a/b");
  const struct {
    QString Start;
    QString Expected;
  } rows[] = {
      {b, b},
      {b + "/", b},
      {dir.filePath("a/c/../b"), b},
      {dir.filePath("a/.hidden/inner"), dir.filePath("a/.hidden/inner")},
      {dir.filePath(QString::fromUtf8("a/Ordner – 目录")), dir.filePath(QString::fromUtf8("a/Ordner – 目录"))},
      {"/", "/"},
  };
  for (const auto& row : rows) {
    QString folder = row.Start;
    const QString expected = row.Expected;
    TDialogDriver driver([expected](TFolderChooserDialog& dialog) {
      QTreeView* tree = Tree(dialog);
      EXPECT_EQ(CurrentPath(dialog), expected);
      EXPECT_TRUE(tree->selectionModel()->isSelected(tree->currentIndex()));
      EXPECT_EQ(dialog.SelectedFolder(), expected);
      for (QModelIndex parent = tree->currentIndex().parent(); parent.isValid(); parent = parent.parent())
        EXPECT_TRUE(tree->isExpanded(parent)) << Model(dialog)->FolderPath(parent).toStdString();
      // The branches are listed as the tree lays them out; the selection stays in view meanwhile.
      const auto inView = [tree] { return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())); };
      EXPECT_TRUE(QTest::qWaitFor(inView, WaitMs));
      EXPECT_TRUE(Button(dialog, "OkButton")->isEnabled());
      QTest::mouseClick(Button(dialog, "OkButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(TFolderChooserDialog::Choose(nullptr, Prompt, folder)) << row.Start.toStdString();
    EXPECT_EQ(folder, row.Expected) << row.Start.toStdString();
  }
}

TEST(FolderChooserDialog, OkGivesTheFolderTheUserClicked)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"one/"}, {"two/deeper/"}});
  QString folder = dir.path();
  const QString two = dir.filePath("two");
  TDialogDriver driver([&](TFolderChooserDialog& dialog) {
    QTreeView* tree = Tree(dialog);
    ASSERT_EQ(ChildNames(dialog, dir.path()).size(), 2);
    const QModelIndex target = Model(dialog)->FolderIndex(two);
    tree->scrollTo(target);
    const QRect cell = tree->visualRect(target);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialog.SelectedFolder(), two);
    // Enter in the tree presses the default button, OK.
    QTest::keyClick(tree, Qt::Key_Return);
  });
  EXPECT_TRUE(TFolderChooserDialog::Choose(nullptr, Prompt, folder));
  EXPECT_EQ(folder, two);
}

TEST(FolderChooserDialog, OkIsEnabledOnlyWhileAFolderIsSelected)
{
  QTemporaryDir dir;
  TFolderChooserDialog dialog(Prompt, QString());
  QPushButton* ok = Button(dialog, "OkButton");
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(dialog.SelectedFolder().isEmpty());
  ASSERT_TRUE(dialog.SelectFolder(dir.path()));
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(dialog.SelectedFolder(), dir.path());
  Tree(dialog)->clearSelection();
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_FALSE(dialog.SelectFolder(dir.filePath("missing")));
  EXPECT_FALSE(ok->isEnabled());
}

TEST(FolderChooserDialog, TreeListsFoldersOnlyHiddenOnesIncluded)
{
  QTemporaryDir dir;
  WriteTree(dir, {{"sub/"}, {".hidden/"}, {"file.txt", "x"}, {".hidden-file", "x"}});
  ASSERT_EQ(::symlink("sub", QFile::encodeName(dir.filePath("link-to-sub")).constData()), 0);
  ASSERT_EQ(::symlink("file.txt", QFile::encodeName(dir.filePath("link-to-file")).constData()), 0);
  ASSERT_EQ(::symlink("missing", QFile::encodeName(dir.filePath("dangling")).constData()), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);

  TFolderChooserDialog dialog(Prompt, dir.path());
  TDialogDriver driver([&](TFolderChooserDialog& shown) {
    EXPECT_EQ(ChildNames(shown, dir.path()), QStringList({".hidden", "link-to-sub", "sub"}));
    shown.reject();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

// Names are bytes: one that is not UTF-8 is listed, shown with U+FFFD, and chosen by its bytes;
// given back as the start folder, it is selected again.
TEST(FolderChooserDialog, AFolderWhoseNameIsNotUtf8IsListedAndChosenByItsBytes)
{
  QTemporaryDir dir;
  const QByteArray bytes = QFile::encodeName(dir.path()) + "/caf\xFF";
  ASSERT_EQ(::mkdir(bytes.constData(), 0755), 0);
  const auto removeIt = qScopeGuard([&bytes] { ::rmdir(bytes.constData()); });
  const QString shown = QStringLiteral("caf") + QChar::ReplacementCharacter;

  QString folder = dir.path();
  TDialogDriver driver([&](TFolderChooserDialog& dialog) {
    QTreeView* tree = Tree(dialog);
    const QModelIndex start = tree->currentIndex();
    QModelIndex target;
    const auto listed = [&] {
      for (int row = 0; row < tree->model()->rowCount(start); ++row)
        if (tree->model()->index(row, 0, start).data().toString() == shown)
          target = tree->model()->index(row, 0, start);
      return target.isValid();
    };
    if (!QTest::qWaitFor(listed, WaitMs)) {
      ADD_FAILURE() << "the folder is not listed";
      dialog.reject();
      return;
    }
    tree->scrollTo(target);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(target).center());
    QTest::keyClick(tree, Qt::Key_Return);
  });
  ASSERT_TRUE(TFolderChooserDialog::Choose(nullptr, Prompt, folder));
  EXPECT_EQ(EncodeEscapedUtf8(folder), bytes);

  const QString chosen = folder;
  TDialogDriver again([&](TFolderChooserDialog& dialog) {
    EXPECT_EQ(Tree(dialog)->currentIndex().data().toString(), shown);
    QTest::mouseClick(Button(dialog, "OkButton"), Qt::LeftButton);
  });
  EXPECT_TRUE(TFolderChooserDialog::Choose(nullptr, Prompt, folder));
  EXPECT_EQ(folder, chosen);
}

TEST(FolderChooserDialog, PromptAboveTheTreeAndNothingButOkAndCancel)
{
  TFolderChooserDialog dialog(Prompt, QDir::tempPath());
  TDialogDriver driver([](TFolderChooserDialog& shown) {
    const QLabel* prompt = shown.findChild<QLabel*>("PromptLabel");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), Prompt);
    EXPECT_TRUE(prompt->isVisible());
    const QTreeView* tree = Tree(shown);
    EXPECT_LE(prompt->geometry().bottom(), tree->geometry().top());
    EXPECT_TRUE(shown.findChildren<QLineEdit*>().isEmpty()) << "no edit box for typing a path";
    QStringList buttons;
    for (const QAbstractButton* button : shown.findChildren<QAbstractButton*>())
      buttons << button->text();
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"Cancel", "OK"})) << "no button for making a folder";
    for (int column = 1; column < tree->model()->columnCount(); ++column)
      EXPECT_TRUE(tree->isColumnHidden(column)) << column;
    shown.reject();
  });
  dialog.exec();
}

TEST(FolderChooserDialog, OpensModalAndCentredOnTheScreen)
{
  QWidget owner;
  owner.setGeometry(10, 10, 200, 150);
  owner.show();
  QString folder;
  TDialogDriver driver([&owner](TFolderChooserDialog& dialog) {
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog.parentWidget(), &owner);
    const QPoint centre = owner.screen()->availableGeometry().center();
    const QPoint offset = dialog.frameGeometry().center() - centre;
    EXPECT_LE(offset.manhattanLength(), 2) << "centre off by " << offset.x() << ", " << offset.y();
    dialog.reject();
  });
  EXPECT_FALSE(TFolderChooserDialog::Choose(&owner, Prompt, folder));
}

} // namespace
