// Entries, AddFileItem, the red mark, what the panel shows of the selection, and removing and clearing.
#include "support/FormFixture.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>

#include <map>

namespace {

using ChecksumListTest = FormTest;

TEST_F(ChecksumListTest, ANewPathBecomesTheOnlySelectedEntryWithItsChecksumTwice)
{
  QAbstractItemModelTester tester(form->ListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  form->AddFileItem("/a", "ABC");
  form->AddFileItem("/b", "");
  form->AddFileItem("/A", "DEF");
  EXPECT_EQ(captions(), (QStringList{"/a", "/b", "/A"})) << "paths that differ in case are separate entries";
  EXPECT_EQ(current(0), "ABC");
  EXPECT_EQ(reference(0), "ABC");
  EXPECT_EQ(mark(0), -1);
  EXPECT_EQ(selectedRows(), std::vector<int>{2});
  EXPECT_EQ(currentEdit(), "DEF");

  form->AddFileItem("/b", "ignored");
  EXPECT_EQ(currentEdit(), "") << "an entry added without a checksum shows an empty panel";
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(selectedRows(), std::vector<int>{1});
}

TEST_F(ChecksumListTest, TheSamePathAgainSelectsItsEntryAndKeepsItsChecksumsAndMark)
{
  addEntries({{"/a", "ABC"}, {"/b", "111"}, {"/c", ""}});
  model().SetStateIndex(0, 1);
  form->ListView->SelectRow(1);
  form->ListView->SelectRow(2);
  form->VerifySHA1Edit->setText("typed");

  form->AddFileItem("/a", "XYZ");
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(current(0), "ABC");
  EXPECT_EQ(reference(0), "ABC");
  EXPECT_EQ(mark(0), 1);
  EXPECT_EQ(selectedRows(), std::vector<int>{0}) << "several selected entries leave exactly the one found";
  EXPECT_EQ(currentEdit(), "ABC");
  EXPECT_EQ(verifyEdit(), "");
}

TEST_F(ChecksumListTest, EverySelectionChangeReachesThePanelOncePerEntry)
{
  addEntries({{"/a", "1"}, {"/b", "2"}, {"/c", "3"}});
  int deselections = 0, selections = 0;
  QObject::connect(form->ListView, &TChecksumListView::SelectItem, form.get(),
                   [&](TChecksumEntry*, bool selected) { ++(selected ? selections : deselections); });
  form->ListView->SelectRow(0);
  form->ListView->SelectRow(1);
  EXPECT_EQ(selections, 2);
  form->AddFileItem("/b", "");
  EXPECT_EQ(deselections, 3);
  EXPECT_EQ(selections, 3);

  // A user's control-click that deselects the last selected entry keeps its checksum shown.
  form->VerifySHA1Edit->setText("typed");
  const QRect cell = form->ListView->visualRect(model().index(1, 0));
  QTest::mouseClick(form->ListView->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
  EXPECT_TRUE(selectedRows().empty());
  EXPECT_EQ(currentEdit(), "2");
  EXPECT_EQ(verifyEdit(), "");
}

TEST_F(ChecksumListTest, AnEntryIsScrolledIntoViewOnlyWhenNoPartOfItIsVisible)
{
  for (int i = 0; i < 200; ++i)
    form->AddFileItem(QString("/file%1").arg(i), "");
  QScrollBar* bar = form->ListView->verticalScrollBar();
  const auto onScreen = [&](int row) {
    const int top = form->ListView->rowViewportPosition(row);
    return top + form->ListView->rowHeight(row) > 0 && top < form->ListView->viewport()->height();
  };
  ASSERT_GT(bar->value(), 0);
  ASSERT_TRUE(onScreen(199)) << "the last added entry was scrolled into view";

  form->AddFileItem("/file0", "");
  EXPECT_EQ(bar->value(), 0);
  // The lowest row with any pixel on screen, usually cut by the bottom edge: selecting it scrolls nothing.
  const int lastVisible = (form->ListView->viewport()->height() - 1) / form->ListView->rowHeight(0);
  form->AddFileItem(QString("/file%1").arg(lastVisible), "");
  EXPECT_EQ(bar->value(), 0);
  form->AddFileItem("/file199", "");
  EXPECT_TRUE(onScreen(199));
  EXPECT_FALSE(onScreen(0));
}

// Counts the clearly red pixels of one cell as drawn on the screen.
int redPixels(TChecksumListView* view, int row, int column)
{
  const QImage image = view->viewport()->grab().toImage();
  const QRect cell = view->visualRect(view->model()->index(row, column)).adjusted(1, 1, -1, -1);
  int red = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
        ++red;
    }
  return red;
}

// Only the changed mark turns the checksum red; the file's name and the selection never do.
TEST_F(ChecksumListTest, OnlyTheChecksumCellOfAMarkedEntryIsRedSelectedOrNot)
{
  const QString sum = "0123456789ABCDEF0123456789ABCDEF01234567";
  const struct {
    const char* what;
    int mark;
    bool selected;
    bool red;
  } rows[] = {
      {"changed", 1, false, true},     {"changed, selected", 1, true, true},
      {"unchanged", 0, false, false},  {"unchanged, selected", 0, true, false},
      {"never run", -1, false, false}, {"never run, selected", -1, true, false},
      {"other mark", 2, false, false}, {"other mark, selected", 2, true, false},
  };
  for (const auto& row : rows)
    form->AddFileItem(QString("/") + row.what, sum);
  form->ListView->DeselectAll();
  for (int r = 0; r < count(); ++r) {
    model().SetStateIndex(r, rows[r].mark);
    if (rows[r].selected)
      form->ListView->SelectRow(r);
  }
  ASSERT_EQ(selectedRows(), (std::vector<int>{1, 3, 5, 7}));
  for (int r = 0; r < count(); ++r) {
    if (rows[r].red)
      EXPECT_GT(redPixels(form->ListView, r, 1), 20) << rows[r].what;
    else
      EXPECT_EQ(redPixels(form->ListView, r, 1), 0) << rows[r].what;
    EXPECT_EQ(redPixels(form->ListView, r, 0), 0) << rows[r].what << ": the file's name";
  }
}

TEST_F(ChecksumListTest, SeveralSelectedShowTheChecksumReportedLast)
{
  addEntries({{"/a", "1"}, {"/b", "2"}, {"/c", "3"}});
  form->ListView->DeselectAll();
  form->ListView->SelectRow(2);
  form->ListView->SelectRow(0);
  EXPECT_EQ(currentEdit(), "1");
}

TEST_F(ChecksumListTest, RemoveFilesKeepsTheUnselectedEntriesInOrderWithTheirMarks)
{
  addEntries({{"/0", "a"}, {"/1", "b"}, {"/2", "c"}, {"/3", "d"}, {"/4", "e"}});
  model().SetStateIndex(2, 1);
  form->ListView->DeselectAll();
  form->ListView->SelectRow(1);
  form->ListView->SelectRow(3);
  form->VerifySHA1Edit->setText("typed");
  form->RemoveFilesMenuItem->trigger();
  EXPECT_EQ(captions(), (QStringList{"/0", "/2", "/4"}));
  EXPECT_EQ(current(1), "c");
  EXPECT_EQ(mark(1), 1);
  EXPECT_TRUE(selectedRows().empty());
  EXPECT_EQ(currentEdit(), "");
  EXPECT_EQ(verifyEdit(), "");
  EXPECT_TRUE(platform.Boxes.empty());
  // The index forgets removed paths: adding one again makes a new entry.
  form->AddFileItem("/1", "new");
  EXPECT_EQ(captions(), (QStringList{"/0", "/2", "/4", "/1"}));

  form->ListView->selectAll();
  form->RemoveFilesMenuItem->trigger();
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(platform.Boxes.empty()) << "removing every entry asks nothing";
}

TEST_F(ChecksumListTest, RemoveFilesWithNothingSelectedOrAnEmptyList)
{
  form->RemoveFilesMenuItem->trigger();
  EXPECT_TRUE(platform.Boxes.empty());
  addEntries({{"/a", "1"}, {"/b", "2"}});
  form->ListView->DeselectAll();
  form->RemoveFilesMenuItem->trigger();
  EXPECT_EQ(platform.BoxTexts(), QStringList{"Please select at least one file to delete."});
  EXPECT_EQ(platform.Boxes[0].Kind, TMsgKind::Information);
  EXPECT_EQ(count(), 2);
}

TEST_F(ChecksumListTest, ClearAllAsksAndOnlyYesEmptiesTheListAndThePanel)
{
  form->ClearAllMenuItem->trigger();
  EXPECT_TRUE(platform.Boxes.empty()) << "an empty list asks nothing";

  addEntries({{"/a", "1"}, {"/b", "2"}});
  form->VerifySHA1Edit->setText("typed");
  for (auto answer : {TMsgResult::No, TMsgResult::Cancel}) {
    platform.BoxAnswers = {answer};
    form->ClearAllMenuItem->trigger();
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(currentEdit(), "2");
    EXPECT_EQ(verifyEdit(), "typed");
  }
  platform.BoxAnswers = {TMsgResult::Yes};
  form->ClearAllMenuItem->trigger();
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(currentEdit(), "");
  EXPECT_EQ(verifyEdit(), "");
  ASSERT_EQ(platform.Boxes.size(), 3u);
  EXPECT_EQ(platform.Boxes[2].Text, "Do you clear all items?");
  EXPECT_EQ(platform.Boxes[2].Kind, TMsgKind::Confirmation);
  EXPECT_EQ(platform.Boxes[2].Buttons, TMsgButtons::YesNo);
}

// Only the panel's Copy button writes the clipboard, not the list's own copy key.
TEST_F(ChecksumListTest, CtrlCInTheListLeavesTheClipboardAlone)
{
  form->AddFileItem("/a", "ABC");
  QGuiApplication::clipboard()->setText("before");
  form->ListView->setFocus();
  QTest::keyClick(form->ListView, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_TRUE(platform.Clipboard.isEmpty());
}

TEST_F(ChecksumListTest, TheChecksumColumnHoldsFortyDigitsInTheFontUsed)
{
  const QFontMetrics metrics(form->ListView->font());
  int widest = 0;
  for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
    widest = std::max(widest, metrics.horizontalAdvance(QString(40, digit)));
  EXPECT_GT(form->ListView->columnWidth(1), widest);
}

// The column widens to the longest digest its entries hold, the file column giving the room, and
// goes back to the designed widths when no entry holds one longer than SHA-1's.
TEST_F(ChecksumListTest, TheChecksumColumnWidensToTheLongestDigestItsEntriesHold)
{
  const QFontMetrics metrics(form->ListView->font());
  const auto widest = [&metrics](int digits) {
    int width = 0;
    for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
      width = std::max(width, metrics.horizontalAdvance(QString(digits, digit)));
    return width;
  };
  const auto widths = [this] { return std::pair(form->ListView->columnWidth(0), form->ListView->columnWidth(1)); };
  const auto designed = widths();
  const auto add = [this](const char* name, THashAlgorithm algorithm) { form->AddFileItem(name, "", algorithm); };
  add("/crc", THashAlgorithm::CRC32);
  EXPECT_EQ(widths(), designed) << "shorter digests than SHA-1's";
  const struct {
    const char* path;
    THashAlgorithm algorithm;
    int digits;
  } added[] = {
      {"/sha256", THashAlgorithm::SHA256, 64},
      {"/b2sum-l-256", *Blake2bOfBytes(32), 64},
      {"/sha512", THashAlgorithm::SHA512, 128},
  };
  std::map<int, std::pair<int, int>> widthsFor;
  for (const auto& row : added) {
    add(row.path, row.algorithm);
    EXPECT_GT(form->ListView->columnWidth(1), widest(row.digits)) << row.path;
    widthsFor.emplace(row.digits, widths());
  }
  EXPECT_EQ(form->ListView->columnWidth(0), 150) << "a third of its designed width: beyond it, the list scrolls";
  form->ListView->SelectExactly({3});
  form->RemoveFilesMenuItem->trigger();
  EXPECT_EQ(widths(), widthsFor[64]) << "the longest digest left is 64 digits";
  platform.BoxAnswers = {TMsgResult::Yes};
  form->ClearAllMenuItem->trigger();
  EXPECT_EQ(widths(), designed);
}

TEST(ChecksumListModelText, TheListDrawsABoundedPartOfAVeryLongTextAndReplacesLoneSurrogates)
{
  const QString huge = "start" + QString(5'000'000, u'm') + "end";
  const QString shown = TChecksumListModel::ShownText(huge);
  EXPECT_LE(shown.size(), 801);
  EXPECT_TRUE(shown.startsWith("startmmm"));
  EXPECT_TRUE(shown.endsWith("mmmend"));
  EXPECT_TRUE(shown.contains(QChar(0x2026)));

  const QString pair = QString::fromUtf8("a\xF0\x9F\x98\x80"
                                         "b");
  const struct {
    QString text;
    QString shown;
  } cases[] = {
      {"short", "short"},
      {QString(801, u'x'), QString(801, u'x')},
      {pair, pair},
      {QString("a") + QChar(0xDCE9) + "b", QString("a") + QChar(0xFFFD) + "b"},
      {QString("a") + QChar(0xD83D), QString("a") + QChar(0xFFFD)},
  };
  for (const auto& row : cases)
    EXPECT_EQ(TChecksumListModel::ShownText(row.text), row.shown) << row.text.size();
}

// A long caption is decoded only as far as it is drawn: what the list draws of it is what its whole
// text would give, whatever characters stand where its ends are cut.
TEST(ChecksumListModelText, ALongCaptionIsDrawnAsItsWholeTextWouldBe)
{
  const struct {
    const char* name;
    QByteArray unit;
  } units[] = {{"ASCII", "a"},
               {"two bytes", "\xC3\xA9"},
               {"three bytes", "\xE6\x96\x87"},
               {"four bytes", "\xF0\x9F\x98\x80"},
               {"not UTF-8", "\xE9"},
               {"cut short", "\xE6\x96"}};
  TChecksumListModel model;
  for (const auto& row : units) {
    for (const int count : {100, 801, 802, 1200, 1201, 2000, 5000}) {
      for (const QByteArray& around : {QByteArray(), QByteArray("x"), QByteArray("xy"), QByteArray("xyz")}) {
        const QByteArray bytes = "/" + around + row.unit.repeated(count) + around;
        model.RemoveAll();
        model.AppendCaptionBytes(bytes, QString());
        EXPECT_EQ(model.data(model.index(0, 0)).toString(), TChecksumListModel::ShownText(model.Entry(0)->Caption()))
            << row.name << " " << count << " times, within " << around.size() << " bytes";
      }
    }
  }
}

TEST_F(ChecksumListTest, AVeryLongPathIsKeptWholeButDrawnInPart)
{
  const QString huge = "/" + QString(5'000'000, u'p');
  form->AddFileItem(huge, "");
  EXPECT_EQ(caption(0), huge) << "the entry keeps its exact path";
  EXPECT_LE(model().data(model().index(0, 0)).toString().size(), 801);
  // Painting it shapes only that part; the whole caption took minutes to shape at every paint.
  form->ListView->viewport()->repaint();
}

} // namespace

namespace {

std::vector<int> rowsFrom(int first, int last)
{
  std::vector<int> rows;
  for (int row = first; row <= last; ++row)
    rows.push_back(row);
  return rows;
}

// Keys over a list of 40 entries after a click on entry 10: what a file manager selects.
TEST_F(ChecksumListTest, KeyboardSelectionReachesTheEndsOfTheListFromTheAnchor)
{
  QList<QPair<QString, QString>> entries;
  for (int i = 0; i < 40; ++i)
    entries.append({QString("/%1").arg(i), QString::number(i)});
  const struct {
    const char* name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    std::vector<int> selected;
    int current;
  } cases[] = {
      {"Shift+End", {{Qt::Key_End, Qt::ShiftModifier}}, rowsFrom(10, 39), 39},
      {"Shift+Home", {{Qt::Key_Home, Qt::ShiftModifier}}, rowsFrom(0, 10), 0},
      {"Ctrl+Shift+End", {{Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier}}, rowsFrom(10, 39), 39},
      {"Shift+End, then Shift+Home keeps the anchor",
       {{Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_Home, Qt::ShiftModifier}},
       rowsFrom(0, 10),
       0},
      {"Ctrl+Shift+Home, then Shift+Down keeps the anchor",
       {{Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier}, {Qt::Key_Down, Qt::ShiftModifier}},
       rowsFrom(1, 10),
       1},
      {"End alone moves and selects the last entry", {{Qt::Key_End, Qt::NoModifier}}, {39}, 39},
      {"Home alone", {{Qt::Key_Home, Qt::NoModifier}}, {0}, 0},
      {"Ctrl+A", {{Qt::Key_A, Qt::ControlModifier}}, rowsFrom(0, 39), 10},
  };
  for (const auto& row : cases) {
    form->ListModel()->RemoveAll();
    addEntries(entries);
    form->ListView->scrollToTop();
    const QRect tenth = form->ListView->visualRect(model().index(10, 0));
    QTest::mouseClick(form->ListView->viewport(), Qt::LeftButton, Qt::NoModifier, tenth.center());
    ASSERT_EQ(selectedRows(), std::vector<int>{10}) << row.name;
    for (const auto& [key, modifiers] : row.keys)
      QTest::keyClick(form->ListView, key, modifiers);
    EXPECT_EQ(selectedRows(), row.selected) << row.name;
    EXPECT_EQ(form->ListView->currentIndex().row(), row.current) << row.name;
  }
}

// Shift+PageDown extends the selection by a page, as far as the list goes.
TEST_F(ChecksumListTest, ShiftPageDownAndUpExtendByAPage)
{
  QList<QPair<QString, QString>> entries;
  for (int i = 0; i < 200; ++i)
    entries.append({QString("/%1").arg(i), QString::number(i)});
  addEntries(entries);
  form->ListView->scrollToTop();
  QTest::mouseClick(form->ListView->viewport(), Qt::LeftButton, Qt::NoModifier,
                    form->ListView->visualRect(model().index(0, 0)).center());
  QTest::keyClick(form->ListView, Qt::Key_PageDown, Qt::ShiftModifier);
  const int page = form->ListView->currentIndex().row();
  EXPECT_GT(page, 5);
  EXPECT_EQ(selectedRows(), rowsFrom(0, page));
  QTest::keyClick(form->ListView, Qt::Key_PageDown, Qt::ShiftModifier);
  const int twoPages = form->ListView->currentIndex().row();
  EXPECT_GT(twoPages, page);
  EXPECT_EQ(selectedRows(), rowsFrom(0, twoPages));
  QTest::keyClick(form->ListView, Qt::Key_PageUp, Qt::ShiftModifier);
  EXPECT_EQ(selectedRows(), rowsFrom(0, form->ListView->currentIndex().row()));
}

// Every entry whose flag changed reaches the panel once, and the panel shows the last one reported.
TEST_F(ChecksumListTest, AKeyboardSelectionReportsEachEntryOnce)
{
  addEntries({{"/0", "a"}, {"/1", "b"}, {"/2", "c"}, {"/3", "d"}});
  QTest::mouseClick(form->ListView->viewport(), Qt::LeftButton, Qt::NoModifier,
                    form->ListView->visualRect(model().index(1, 0)).center());
  std::vector<std::pair<QString, bool>> reports;
  QObject::connect(form->ListView, &TChecksumListView::SelectItem, form.get(),
                   [&](TChecksumEntry* entry, bool selected) { reports.emplace_back(entry->Caption(), selected); });
  QTest::keyClick(form->ListView, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(reports, (std::vector<std::pair<QString, bool>>{{"/2", true}, {"/3", true}}));
  reports.clear();
  QTest::keyClick(form->ListView, Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(reports, (std::vector<std::pair<QString, bool>>{{"/2", false}, {"/3", false}, {"/0", true}}));
  EXPECT_EQ(currentEdit(), "a");
}

// Every other entry of a list: one pass keeps the others, in order, with their texts and marks.
TEST_F(ChecksumListTest, RemovingEveryOtherEntryKeepsTheRestInOrder)
{
  QList<QPair<QString, QString>> entries;
  for (int i = 0; i < 1000; ++i)
    entries.append({QString("/%1").arg(i), QString::number(i)});
  addEntries(entries);
  for (int row = 0; row < count(); row += 3)
    model().SetStateIndex(row, 1);
  std::vector<int> odd;
  for (int row = 1; row < count(); row += 2)
    odd.push_back(row);
  form->ListView->SelectExactly(odd);
  int reports = 0;
  QObject::connect(form->ListView, &TChecksumListView::SelectItem, form.get(),
                   [&](TChecksumEntry*, bool) { ++reports; });
  const int widths[] = {form->ListView->columnWidth(0), form->ListView->columnWidth(1)};
  form->RemoveFilesMenuItem->trigger();
  ASSERT_EQ(count(), 500);
  EXPECT_EQ(form->ListView->columnWidth(0), widths[0]);
  EXPECT_EQ(form->ListView->columnWidth(1), widths[1]);
  for (int row = 0; row < count(); ++row) {
    EXPECT_EQ(caption(row), QString("/%1").arg(2 * row));
    EXPECT_EQ(current(row), QString::number(2 * row));
    EXPECT_EQ(mark(row), (2 * row) % 3 == 0 ? 1 : -1) << row;
    EXPECT_EQ(model().Find(caption(row)), model().Entry(row).get());
  }
  EXPECT_EQ(model().Find("/1"), nullptr);
  EXPECT_EQ(reports, 0) << "removed entries are not reported as deselected";
  EXPECT_TRUE(selectedRows().empty());
}

} // namespace
