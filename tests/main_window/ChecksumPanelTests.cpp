// The checksum panel: its text rules, and Copy, Paste and Compare as the user sees them.
#include "main_window/ChecksumPanel.h"
#include "support/FormFixture.h"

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

// A list may hold any imported text as a checksum; the panel shows and takes it whole.
TEST_F(ChecksumPanelTest, FieldsTakeTextOfAnyLength)
{
  const QString longText(100000, u'7');
  form->AddFileItem("/long", longText);
  EXPECT_EQ(currentEdit(), longText);
  platform.Clipboard = longText + "8";
  form->PasteButton->click();
  EXPECT_EQ(verifyEdit().size(), longText.size() + 1);
}

} // namespace
