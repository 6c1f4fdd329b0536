// The window: its components, bindings, shortcuts, closing, and the standard error box.
#include "main_window/ProductInfo.h"
#include "support/FormFixture.h"
#include "support/TestNames.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

class MainWindowTest : public FormTest {
protected:
  void SetUp() override
  {
    FormTest::SetUp();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
};

TEST_F(MainWindowTest, ComponentsHaveTheirDesignedTextsPlacesAndOrder)
{
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora"));
  EXPECT_EQ(form->centralWidget()->size(), QSize(862, 580 - 38));
  EXPECT_EQ(form->ToolBar->height(), 38);

  const struct {
    QWidget* widget;
    QRect geometry;
  } places[] = {
      {form->CurrentSHA1GroupBox, {16, 6, 829, 56}}, {form->CurrentSHA1Edit, {16, 20, 699, 24}},
      {form->CopyButton, {731, 19, 80, 25}},         {form->VerifySHA1GroupBox, {16, 68, 829, 56}},
      {form->VerifySHA1Edit, {16, 20, 605, 24}},     {form->PasteButton, {635, 19, 80, 25}},
      {form->CompareButton, {731, 19, 80, 25}},      {form->WebPanel, {701, 1, 160, 18}},
  };
  for (const auto& place : places)
    EXPECT_EQ(place.widget->geometry(), place.geometry) << place.widget->objectName().toStdString();
  EXPECT_EQ(form->Panel->height(), 136);
  EXPECT_EQ(form->StatusPanel->height(), 20);
  EXPECT_EQ(form->ListView->geometry(), QRect(0, 0, 862, 580 - 38 - 136 - 20));

  const struct {
    QToolButton* button;
    QString caption;
    int left;
  } buttons[] = {{form->AddFilesToolButton, "Add Files", 0},
                 {form->AddFolderToolButton, "Add Folder", 119},
                 {form->RmoveFilesToolButton, "Remove Files", 246},
                 {form->CalculateToolButton, "Generate", 373}};
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->text(), b.caption);
    EXPECT_EQ(b.button->size(), QSize(119, 38)) << b.caption.toStdString();
    EXPECT_EQ(b.button->mapTo(form->ToolBar, QPoint(0, 0)).x(), b.left) << b.caption.toStdString();
    EXPECT_EQ(b.button->iconSize(), QSize(32, 32));
    EXPECT_EQ(b.button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  }
  EXPECT_EQ(form->ToolButton2->width(), 8);
  EXPECT_EQ(form->ToolButton3->width(), 8);

  EXPECT_EQ(form->CurrentSHA1GroupBox->title(), QStringLiteral("Current SHA1 Checksum"));
  EXPECT_EQ(form->VerifySHA1GroupBox->title(), QStringLiteral("Verify SHA1 Checksum"));
  EXPECT_TRUE(form->CurrentSHA1Edit->isReadOnly());
  EXPECT_FALSE(form->VerifySHA1Edit->isReadOnly());
  EXPECT_EQ(form->WebPanel->text(), ProductWebAddress);
  EXPECT_EQ(form->WebPanel->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(form->ListView->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("File"));
  EXPECT_EQ(form->ListView->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("SHA1 Checksum"));
  // Designed as 450 and 350; a wide face takes what the checksums need from the file column.
  EXPECT_EQ(form->ListView->columnWidth(0) + form->ListView->columnWidth(1), 800);
  EXPECT_LE(form->ListView->columnWidth(0), 450);
  EXPECT_TRUE(form->ListView->showGrid());
  EXPECT_EQ(form->ListView->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(form->ListView->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(form->ListView->editTriggers(), QAbstractItemView::NoEditTriggers);

  // Tab cycles through the list and the panel's controls only.
  QWidget* expected[] = {form->ListView,       form->CurrentSHA1Edit, form->CopyButton,
                         form->VerifySHA1Edit, form->PasteButton,     form->CompareButton};
  form->ListView->setFocus();
  for (QWidget* widget : expected) {
    EXPECT_EQ(QApplication::focusWidget(), widget) << widget->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(QApplication::focusWidget(), form->ListView);
}

TEST_F(MainWindowTest, MenuCaptionsAccessKeysAndShortcuts)
{
  const struct {
    QAction* action;
    const char* text;
    QString shortcut;
  } items[] = {
      {form->AddFilesMenuItem, "&Add Files...", "Ctrl+O"},
      {form->AddFolderMenuItem, "A&dd Folder", ""},
      {form->RemoveFilesMenuItem, "&Remove Files", "Del"},
      {form->CalculateMenuItem, "&Generate", "Ctrl+G"},
      {form->ExportMenuItem, "&Export...", ""},
      {form->ImportMenuItem, "&Import...", ""},
      {form->ClearAllMenuItem, "&Clear All", ""},
      {form->ExitMenuItem, "E&xit", "Alt+F4"},
      {form->AboutMenuItem, "&About", ""},
  };
  for (const auto& item : items) {
    EXPECT_EQ(item.action->text(), QString::fromUtf8(item.text));
    EXPECT_EQ(item.action->shortcut().toString(QKeySequence::PortableText), item.shortcut) << item.text;
  }
  EXPECT_EQ(form->FileMenuItem->title(), QStringLiteral("&File"));
  EXPECT_EQ(form->HelpMenuItem->title(), QStringLiteral("&Help"));
  QList<QAction*> separators;
  for (QAction* action : form->FileMenuItem->actions())
    if (action->isSeparator())
      separators.append(action);
  EXPECT_EQ(separators, (QList<QAction*>{form->N1, form->N2, form->N3, form->N4, form->N5}));
  EXPECT_TRUE(form->PopupMenu->isEmpty());
}

// One way to reach a command, and what shows that its handler ran.
struct TCommandSource {
  const char* Name;
  std::function<void(MainWindowTest&)> Trigger;
  std::function<bool(MainWindowTest&)> Ran;
};

void PrintTo(const TCommandSource& row, std::ostream* out)
{
  *out << row.Name;
}

std::function<void(MainWindowTest&)> menu(QAction* TSHA1Form::*action)
{
  return [action](MainWindowTest& t) { (t.form.get()->*action)->trigger(); };
}

template <typename TButton>
std::function<void(MainWindowTest&)> click(TButton* TSHA1Form::*button)
{
  return [button](MainWindowTest& t) { QTest::mouseClick(t.form.get()->*button, Qt::LeftButton); };
}

std::function<void(MainWindowTest&)> key(QKeyCombination combination)
{
  return [combination](MainWindowTest& t) {
    QTest::keyClick(t.form->ListView, combination.key(), combination.keyboardModifiers());
  };
}

bool addFilesDialogShown(MainWindowTest& t)
{
  return t.platform.OpenDialogsShown.size() == 1 && t.platform.OpenDialogsShown[0].MultiSelect;
}

bool onlyBox(MainWindowTest& t, const QString& text)
{
  return t.platform.BoxTexts() == QStringList{text};
}

const QString NothingToDelete = "Please select at least one file to delete.";
const QString NoCurrentChecksum = "No current SHA1 checksum.";

const TCommandSource CommandSources[] = {
    {"Add Files menu", menu(&TSHA1Form::AddFilesMenuItem), addFilesDialogShown},
    {"Add Files tool button", click(&TSHA1Form::AddFilesToolButton), addFilesDialogShown},
    {"Ctrl+O", key(Qt::CTRL | Qt::Key_O), addFilesDialogShown},
    {"Add Folder menu", menu(&TSHA1Form::AddFolderMenuItem),
     [](MainWindowTest& t) { return t.platform.FolderChooserStarts.size() == 1; }},
    {"Add Folder tool button", click(&TSHA1Form::AddFolderToolButton),
     [](MainWindowTest& t) { return t.platform.FolderChooserStarts.size() == 1; }},
    {"Remove Files menu", menu(&TSHA1Form::RemoveFilesMenuItem),
     [](MainWindowTest& t) { return onlyBox(t, NothingToDelete); }},
    {"Remove Files tool button", click(&TSHA1Form::RmoveFilesToolButton),
     [](MainWindowTest& t) { return onlyBox(t, NothingToDelete); }},
    {"Del", key(QKeyCombination(Qt::Key_Delete)), [](MainWindowTest& t) { return onlyBox(t, NothingToDelete); }},
    {"Generate menu", menu(&TSHA1Form::CalculateMenuItem),
     [](MainWindowTest& t) { return t.current(0) == "Not exists"; }},
    {"Generate tool button", click(&TSHA1Form::CalculateToolButton),
     [](MainWindowTest& t) { return t.current(0) == "Not exists"; }},
    {"Ctrl+G", key(Qt::CTRL | Qt::Key_G), [](MainWindowTest& t) { return t.current(0) == "Not exists"; }},
    {"Export menu", menu(&TSHA1Form::ExportMenuItem),
     [](MainWindowTest& t) { return t.platform.SaveDialogsShown.size() == 1; }},
    {"Import menu", menu(&TSHA1Form::ImportMenuItem),
     [](MainWindowTest& t) { return onlyBox(t, "Do you clear all existed items before importing?"); }},
    {"Clear All menu", menu(&TSHA1Form::ClearAllMenuItem),
     [](MainWindowTest& t) { return onlyBox(t, "Do you clear all items?"); }},
    {"About menu", menu(&TSHA1Form::AboutMenuItem),
     [](MainWindowTest& t) { return onlyBox(t, "Velmora\r\n" + ProductWebAddress); }},
    {"Copy button", click(&TSHA1Form::CopyButton), [](MainWindowTest& t) { return onlyBox(t, NoCurrentChecksum); }},
    {"Paste button", click(&TSHA1Form::PasteButton), [](MainWindowTest& t) { return t.verifyEdit() == "pasted"; }},
    {"Compare button", click(&TSHA1Form::CompareButton),
     [](MainWindowTest& t) { return onlyBox(t, NoCurrentChecksum); }},
    {"web address", [](MainWindowTest& t) { QTest::mouseClick(t.form->WebPanel, Qt::LeftButton); },
     [](MainWindowTest& t) { return t.platform.OpenedUrls == QStringList{ProductWebUrl} && t.platform.Boxes.empty(); }},
    {"Exit menu", menu(&TSHA1Form::ExitMenuItem), [](MainWindowTest& t) { return !t.form->isVisible(); }},
    {"Alt+F4", key(Qt::ALT | Qt::Key_F4),
     [](MainWindowTest& t) { return !t.form->isVisible() && t.platform.Boxes.empty(); }},
};

class CommandSourceTest : public MainWindowTest, public ::testing::WithParamInterface<TCommandSource> {};

// Every way to reach a command runs the same handler.
TEST_P(CommandSourceTest, ReachesItsHandler)
{
  form->AddFileItem(path("missing.txt"), QString());
  form->ListView->DeselectAll();
  form->CurrentSHA1Edit->clear();
  platform.Clipboard = QStringLiteral("pasted");
  form->ListView->setFocus();
  GetParam().Trigger(*this);
  EXPECT_TRUE(GetParam().Ran(*this)) << "boxes: " << platform.BoxTexts().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryWay, CommandSourceTest, ::testing::ValuesIn(CommandSources), TRowName());

TEST_F(MainWindowTest, ShortcutsActFromEitherEditBoxAndNeverEditIt)
{
  const QString missing = path("missing.txt");
  form->AddFileItem(missing, QString());
  for (QLineEdit* edit : {form->CurrentSHA1Edit, form->VerifySHA1Edit}) {
    const struct {
      QKeyCombination key;
      std::function<bool()> ran;
    } keys[] = {
        {QKeyCombination(Qt::Key_Delete),
         [&] { return platform.BoxTexts().endsWith("Please select at least one file to delete."); }},
        {Qt::CTRL | Qt::Key_O, [&] { return !platform.OpenDialogsShown.empty(); }},
        {Qt::CTRL | Qt::Key_G, [&] { return current(0) == "Not exists"; }},
    };
    for (const auto& row : keys) {
      form->ListView->DeselectAll();
      platform.OpenDialogsShown.clear();
      form->ListModel()->SetSubItem(0, CurrentSubItem, QString());
      edit->setText(QStringLiteral("ABCDEF"));
      edit->setFocus();
      edit->setCursorPosition(2);
      QTest::keyClick(edit, row.key.key(), row.key.keyboardModifiers());
      EXPECT_TRUE(row.ran()) << edit->objectName().toStdString() << " "
                             << QKeySequence(row.key).toString().toStdString();
      if (row.key.key() == Qt::Key_Delete) {
        EXPECT_EQ(edit->text(), QStringLiteral("ABCDEF"))
            << "Del deleted a character in " << edit->objectName().toStdString();
      }
    }
  }
}

TEST_F(MainWindowTest, ResizingKeepsButtonsAtTheRightAndGivesTheListTheHeight)
{
  const int listHeight = form->ListView->height();
  form->resize(form->width() - 200, form->height() + 100);
  QApplication::processEvents();
  EXPECT_EQ(form->CopyButton->geometry(), QRect(731 - 200, 19, 80, 25));
  EXPECT_EQ(form->CompareButton->geometry(), QRect(731 - 200, 19, 80, 25));
  EXPECT_EQ(form->PasteButton->geometry(), QRect(635 - 200, 19, 80, 25));
  EXPECT_EQ(form->VerifySHA1Edit->width(), 605 - 200);
  EXPECT_EQ(form->CurrentSHA1Edit->width(), 699 - 200);
  EXPECT_EQ(form->WebPanel->geometry(), QRect(701 - 200, 1, 160, 18));
  EXPECT_EQ(form->ListView->height(), listHeight + 100);
  EXPECT_EQ(form->Panel->height(), 136);
}

TEST(ErrorReportText, AFullStopFollowsALastCharacterAboveIt)
{
  const struct {
    QString message;
    QString shown;
  } cases[] = {
      {"Access denied", "Access denied."}, {"Done.", "Done."},     {"Why?", "Why?."}, {"Oops!", "Oops!"},
      {"Path is /", "Path is /."},         {"Size 1-", "Size 1-"}, {"", ""},          {"Ends in 9", "Ends in 9."},
  };
  for (const auto& row : cases)
    EXPECT_EQ(ErrorReportText(row.message), row.shown) << row.message.toStdString();
}

TEST_F(MainWindowTest, AnErrorThatEscapesACommandEndsItAtTheStandardErrorBoxAndTheProgramGoesOn)
{
  form->AddFileItem(path("a"), QString());
  form->AddFileItem(path("b"), QString());
  platform.FailingPath = path("b");
  form->CalculateMenuItem->trigger();
  EXPECT_EQ(platform.ErrorReports, QStringList{"Access denied."});
  EXPECT_FALSE(platform.Busy) << "the cursor stays busy after the error";
  EXPECT_EQ(current(0), QStringLiteral("Not exists"));
  EXPECT_EQ(current(1), QStringLiteral("Calculating..."));

  platform.FailingPath.clear();
  form->CalculateMenuItem->trigger();
  EXPECT_EQ(current(1), QStringLiteral("Not exists"));
  EXPECT_EQ(platform.ErrorReports.size(), 1);
}

TEST_F(MainWindowTest, ClosingDuringALongCommandStopsItAndTheWindowClosesWhenItHasEnded)
{
  for (int i = 0; i < 5; ++i)
    form->AddFileItem(writeFile(QString("f%1").arg(i), "abc"), QString("old %1").arg(i));
  bool visibleAfterClose = false;
  QTimer::singleShot(0, form.get(), [&] {
    form->close();
    visibleAfterClose = form->isVisible();
  });
  form->CalculateMenuItem->trigger();
  EXPECT_TRUE(visibleAfterClose) << "the window waits for the command to unwind";
  EXPECT_FALSE(form->isVisible());
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(current(row), QString("old %1").arg(row)) << "entries not done show what they showed before";
    EXPECT_EQ(mark(row), 0) << row;
  }
  EXPECT_FALSE(platform.Busy);
}

// A box shown during a long command, such as Add Folder's after its scan, stands over the window as
// it is then, not over what the window last painted before the command held painting back.
TEST_F(MainWindowTest, ABoxDuringALongCommandStandsOverTheWindowAsItIsThen)
{
  QByteArray list;
  for (int i = 0; i < 3000; ++i)
    list += "/data/" + QByteArray::number(i) + ",\r\n";
  platform.OpenAnswers = {QStringList{writeFile("list.sha1", list)}};
  bool held = false;
  bool paintedUnderTheBox = false;
  once([this] { return count() > 100 && !form->centralWidget()->updatesEnabled(); },
       [&] {
         held = true;
         QMessageBox box(QMessageBox::Information, "Information", "A box", QMessageBox::Ok, form.get());
         QTimer::singleShot(0, &box, [&] {
           paintedUnderTheBox = form->centralWidget()->updatesEnabled();
           box.accept();
         });
         box.exec();
       });
  form->ImportMenuItem->trigger();
  ASSERT_TRUE(held) << "painting was never held back";
  EXPECT_TRUE(paintedUnderTheBox);
}

TEST_F(MainWindowTest, ARightClickOnTheListShowsNoMenu)
{
  form->AddFileItem(path("a"), QString());
  // A menu opened by exec() would block here: the first pump inside it notes and closes it.
  QWidget* opened = nullptr;
  QTimer::singleShot(0, form.get(), [&opened] {
    if ((opened = QApplication::activePopupWidget()) != nullptr)
      opened->close();
  });
  // A mouse click never makes the context-menu event that a right button release makes on X11.
  QWidget* viewport = form->ListView->viewport();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 5), viewport->mapToGlobal(QPoint(20, 5)));
  QApplication::sendEvent(viewport, &event);
  QWidget* shown = QApplication::activePopupWidget();
  QApplication::processEvents();
  EXPECT_EQ(opened, nullptr) << "a menu was executed";
  EXPECT_EQ(shown, nullptr) << "a menu popped up";
  if (shown != nullptr)
    shown->close();
}

} // namespace
