// The checksum panel: its text rules, and Copy, Paste and Compare as the user sees them.
#include "main_window/ChecksumPanel.h"
#include "support/FormFixture.h"

#include <QClipboard>
#include <QScreen>
#include <QSet>

namespace {

class ChecksumPanelTest : public FormTest {
protected:
  QSet<QRgb> seen;
};

TEST(ChecksumPanelText, TrimmingTakesCodes32AndBelowFromTheEnds)
{
  const struct {
    QString text;
    QString trimmed;
    QString upper;
  } cases[] = {
      {"  abc \t\r\n", "abc", "  ABC \t\r\n"},
      {QString("\x01 a b\x1f"), "a b", QString("\x01 A B\x1f")},
      {QString::fromUtf8("\u00a0x\u00a0"), QString::fromUtf8("\u00a0x\u00a0"), QString::fromUtf8("\u00a0X\u00a0")},
      {" \t ", "", " \t "},
      {QString::fromUtf8("ÿzäÅ"), QString::fromUtf8("ÿzäÅ"), QString::fromUtf8("ÿZäÅ")},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(TrimChecksumText(row.text), row.trimmed) << row.text.toStdString();
    EXPECT_EQ(UpperCaseAscii(row.text), row.upper) << row.text.toStdString();
  }
}

TEST_F(ChecksumPanelTest, CopyPasteAndCompareAsTheUserSeesThem)
{
  const QString sum = "A9993E364706816ABA3E25717850C26C9CD0D89D";
  const struct {
    const char* what;
    QString current;
    QString verify;
    QString box;
    TMsgKind kind;
    QString currentAfter;
    QString verifyAfter;
  } compares[] = {
      {"same in lower case", sum, sum.toLower(), "Yes, two SHA1 checksums are equal.", TMsgKind::Information, sum,
       sum.toLower()},
      {"blanks trimmed", " " + sum + "\t", "\n" + sum + " ", "Yes, two SHA1 checksums are equal.",
       TMsgKind::Information, sum, sum},
      {"different", sum, "0" + sum.mid(1), "Incorrect, two SHA1 checksums are not equal.", TMsgKind::Error, sum,
       "0" + sum.mid(1)},
      {"non-ASCII case", QString::fromUtf8("Ä1"), QString::fromUtf8("ä1"),
       "Incorrect, two SHA1 checksums are not equal.", TMsgKind::Error, QString::fromUtf8("Ä1"),
       QString::fromUtf8("ä1")},
      {"ERROR and error", "ERROR", "error", "Yes, two SHA1 checksums are equal.", TMsgKind::Information, "ERROR",
       "error"},
      {"both empty", "", "", "No current SHA1 checksum.", TMsgKind::Information, "", ""},
      {"verify only blanks", sum, "   ", "No SHA1 checksum to verify.", TMsgKind::Information, sum, ""},
      {"current only blanks", "  ", sum, "No current SHA1 checksum.", TMsgKind::Information, "", sum},
  };
  for (const auto& row : compares) {
    platform.Boxes.clear();
    form->CurrentSHA1Edit->setText(row.current);
    form->VerifySHA1Edit->setText(row.verify);
    form->CompareButton->click();
    ASSERT_EQ(platform.Boxes.size(), 1u) << row.what;
    EXPECT_EQ(platform.Boxes[0].Text, row.box) << row.what;
    EXPECT_EQ(platform.Boxes[0].Kind, row.kind) << row.what;
    EXPECT_EQ(platform.Boxes[0].Buttons, TMsgButtons::Ok) << row.what;
    EXPECT_EQ(currentEdit(), row.currentAfter) << row.what;
    EXPECT_EQ(verifyEdit(), row.verifyAfter) << row.what;
  }

  platform.Boxes.clear();
  platform.Clipboard = "untouched";
  form->CurrentSHA1Edit->setText(" \t");
  form->CopyButton->click();
  EXPECT_EQ(platform.BoxTexts(), QStringList{"No current SHA1 checksum."});
  EXPECT_EQ(platform.Clipboard, "untouched");
  form->CurrentSHA1Edit->setText("  " + sum + "\r\n");
  form->CopyButton->click();
  EXPECT_EQ(platform.Clipboard, sum);
  EXPECT_EQ(currentEdit(), sum);

  platform.Clipboard = "  pasted text ";
  form->VerifySHA1Edit->setText("old");
  form->PasteButton->click();
  EXPECT_EQ(verifyEdit(), "  pasted text ");
  platform.Clipboard.clear();
  form->PasteButton->click();
  EXPECT_EQ(verifyEdit(), "");
}

// A digest wider than its field is shown from its start however it got there, selected, pasted,
// compared or computed: its first digits are the ones a user reads against another.
TEST_F(ChecksumPanelTest, ADigestWiderThanItsFieldIsShownFromItsStart)
{
  const QString sha512 = "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3F"
                         "EEBBD454D4423643CE80E2A9AC94FA54CA49F";
  const auto shownFromStart = [](const TChecksumEdit* edit) {
    return edit->cursorPosition() == 0 &&
           edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < edit->width() / 10;
  };
  ASSERT_GT(form->CurrentSHA1Edit->fontMetrics().horizontalAdvance(sha512), form->CurrentSHA1Edit->width());
  form->AddFileItem(writeFile("a", "abc"), sha512, THashAlgorithm::SHA512);
  EXPECT_EQ(currentEdit(), sha512);
  EXPECT_TRUE(shownFromStart(form->CurrentSHA1Edit)) << "selected";

  platform.Clipboard = sha512.toLower();
  form->PasteButton->click();
  EXPECT_TRUE(shownFromStart(form->VerifySHA1Edit)) << "pasted";
  form->CompareButton->click();
  EXPECT_EQ(platform.BoxTexts(), QStringList{"Yes, two SHA512 checksums are equal."});
  EXPECT_TRUE(shownFromStart(form->CurrentSHA1Edit)) << "compared";
  EXPECT_TRUE(shownFromStart(form->VerifySHA1Edit)) << "compared";

  form->CalculateMenuItem->trigger();
  EXPECT_EQ(currentEdit(), sha512);
  EXPECT_TRUE(shownFromStart(form->CurrentSHA1Edit)) << "computed";
}

// The colours the screen shows in a widget's place: what the window last painted, not a fresh rendering.
QSet<QRgb> shownColours(QWidget* widget)
{
  QWidget* window = widget->window();
  const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
  const QImage part = shown.copy(QRect(widget->mapTo(window, QPoint()), widget->size()));
  QSet<QRgb> colours;
  for (int y = 0; y < part.height(); ++y) {
    for (int x = 0; x < part.width(); ++x)
      colours.insert(part.pixel(x, y));
  }
  return colours;
}

// While a long command repaints the window once per frame, the current field is painted with the
// rest: never the bare background of the window in its place.
TEST_F(ChecksumPanelTest, TheCurrentFieldIsDrawnWhileALongCommandRuns)
{
  const struct {
    const char* command;
    std::function<void()> start;
  } commands[] = {
      {"Import",
       [this] {
         QByteArray list;
         for (int i = 0; i < 3000; ++i)
           list += "/data/" + QByteArray::number(i) + "," + QByteArray::number(i).repeated(4) + "\r\n";
         platform.OpenAnswers = {QStringList{writeFile("list.sha1", list)}};
         once([this] { return count() == 2000; }, [this] { seen = shownColours(form->CurrentSHA1Edit); });
         form->ImportMenuItem->trigger();
       }},
      // Over the imported entries, which name no file.
      {"Generate",
       [this] {
         atEntry(2500, [this] { seen = shownColours(form->CurrentSHA1Edit); });
         form->CalculateMenuItem->trigger();
       }},
  };
  for (const auto& row : commands) {
    seen.clear();
    row.start();
    EXPECT_GT(seen.size(), 2) << row.command << ": the field is one flat colour";
  }
}

// A list may hold any imported text as a checksum. The list and the panel lay out only its start and
// end around an ellipsis (a field that shaped 50 MB froze the window for seconds at every selection);
// Copy, Paste, Compare and Export take it whole.
TEST_F(ChecksumPanelTest, FieldsTakeTextOfAnyLengthButLayOutOnlyItsEnds)
{
  const QString longText = "start" + QString(2'000'000, u'7') + "end";
  form->AddFileItem("/long", longText);
  EXPECT_EQ(currentEdit(), longText);
  const QString cell = model().data(model().index(0, 1)).toString();
  const QString shown = form->CurrentSHA1Edit->text();
  for (const QString& part : {cell, shown}) {
    EXPECT_LE(part.size(), 801);
    EXPECT_TRUE(part.startsWith("start777") && part.endsWith("777end") && part.contains(QChar(0x2026)));
  }

  form->CopyButton->click();
  EXPECT_EQ(platform.Clipboard, longText);
  // As another program copied it: the same text in memory of its own, with a line break behind.
  platform.Clipboard = QString(longText.constData(), longText.size()) + "\n";
  form->PasteButton->click();
  EXPECT_LE(form->VerifySHA1Edit->text().size(), 801);
  EXPECT_EQ(verifyEdit(), longText + "\n");
  form->CompareButton->click();
  EXPECT_EQ(platform.BoxTexts(), QStringList{"Yes, two SHA1 checksums are equal."});
  EXPECT_EQ(verifyEdit(), longText);
  form->VerifySHA1Edit->SetWholeText(longText.chopped(1) + "8");
  form->CompareButton->click();
  EXPECT_EQ(platform.BoxTexts().last(), "Incorrect, two SHA1 checksums are not equal.");

  platform.SaveAnswers = {path("long.sha1")};
  form->ExportMenuItem->trigger();
  QFile exported(path("long.sha1"));
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  EXPECT_EQ(exported.readAll(), "/long," + longText.toLatin1() + "\r\n");
}

// Edits in a field that shows a long text's ends: the ellipsis stands for the middle it hides.
TEST(ChecksumEditText, EditsAndTheClipboardWorkOnTheWholeText)
{
  const QString head(400, u'a');
  const QString middle(1000, u'm');
  const QString tail(400, u'z');
  const QString whole = head + middle + tail;
  const QString pasted(2000, u'p');
  const auto keys = [](QKeySequence::StandardKey key) {
    return [key](TChecksumEdit& edit) {
      const QKeyCombination combination = QKeySequence(key)[0];
      QTest::keyClick(&edit, combination.key(), combination.keyboardModifiers());
    };
  };
  const auto type = [](Qt::Key key, const QString& text) {
    return [key, text](TChecksumEdit& edit) {
      QTest::keyClick(&edit, key);
      QTest::keyClicks(&edit, text);
    };
  };
  const struct {
    const char* what;
    QString before;
    std::function<void(TChecksumEdit&)> edit;
    QString after;
    QString clipboard;
  } cases[] = {
      {"typing at the start", whole, type(Qt::Key_Home, "x"), "x" + whole, ""},
      {"typing at the end", whole, type(Qt::Key_End, "x"), whole + "x", ""},
      {"Delete at the start", whole,
       [](TChecksumEdit& edit) {
         edit.home(false);
         QTest::keyClick(&edit, Qt::Key_Delete);
       },
       whole.mid(1), ""},
      {"Backspace behind the ellipsis takes the middle", whole,
       [](TChecksumEdit& edit) {
         edit.setCursorPosition(401);
         QTest::keyClick(&edit, Qt::Key_Backspace);
       },
       head + tail, ""},
      {"typing over the selected ellipsis replaces the middle", whole,
       [](TChecksumEdit& edit) {
         edit.setSelection(400, 1);
         QTest::keyClicks(&edit, "X");
       },
       head + "X" + tail, ""},
      {"typing over everything", whole,
       [](TChecksumEdit& edit) {
         edit.selectAll();
         QTest::keyClicks(&edit, "q");
       },
       "q", ""},
      {"Copy of everything", whole,
       [&](TChecksumEdit& edit) {
         edit.selectAll();
         keys(QKeySequence::Copy)(edit);
       },
       whole, whole},
      {"Cut of the start", whole,
       [&](TChecksumEdit& edit) {
         edit.setSelection(0, 10);
         keys(QKeySequence::Cut)(edit);
       },
       whole.mid(10), head.first(10)},
      {"Copy across the ellipsis", whole,
       [&](TChecksumEdit& edit) {
         edit.setSelection(399, 3);
         keys(QKeySequence::Copy)(edit);
       },
       whole, "a" + middle + "z"},
      {"Paste of a long text at the end", whole,
       [&](TChecksumEdit& edit) {
         edit.end(false);
         keys(QKeySequence::Paste)(edit);
       },
       whole + pasted, pasted},
      {"Paste of a long text into a short one", "abc",
       [&](TChecksumEdit& edit) {
         edit.setCursorPosition(1);
         keys(QKeySequence::Paste)(edit);
       },
       "a" + pasted + "bc", pasted},
  };
  for (const auto& row : cases) {
    TChecksumEdit edit;
    QGuiApplication::clipboard()->setText(pasted);
    edit.SetWholeText(row.before);
    row.edit(edit);
    EXPECT_EQ(edit.WholeText(), row.after) << row.what;
    EXPECT_LE(edit.text().size(), 801) << row.what;
    if (!row.clipboard.isEmpty()) {
      EXPECT_EQ(QGuiApplication::clipboard()->text(), row.clipboard) << row.what;
    }
  }
}

} // namespace
