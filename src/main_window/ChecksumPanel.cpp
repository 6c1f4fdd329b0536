#include "main_window/ChecksumPanel.h"

#include "main_window/SHA1Forms.h"

#include <QLineEdit>

#include <utility>

QString TrimChecksumText(const QString& text)
{
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first].unicode() <= 32)
    ++first;
  while (last > first && text[last - 1].unicode() <= 32)
    --last;
  return text.mid(first, last - first);
}

QString UpperCaseAscii(const QString& text)
{
  QString result = text;
  for (QChar& c : result) {
    if (c.unicode() >= u'a' && c.unicode() <= u'z')
      c = QChar(c.unicode() - 32);
  }
  return result;
}

namespace {

// Replaces an edit's text only when it differs, so an equal text changes nothing.
void setEditText(QLineEdit* edit, const QString& text)
{
  if (edit->text() != text)
    edit->setText(text);
}

} // namespace

void TSHA1Form::ListViewSelectItem(QObject*, TChecksumEntry* Item, bool Selected)
{
  setEditText(VerifySHA1Edit, QString());
  if (Item == nullptr) {
    showCurrentChecksum(QString());
    return;
  }
  if (Selected)
    showCurrentChecksum(Item->SubItem(CurrentSubItem));
}

void TSHA1Form::showCurrentChecksum(const QString& text)
{
  // While a long command holds painting back, laying out a text that no frame shows is wasted.
  if (!centralWidget()->updatesEnabled()) {
    FPendingCurrentText = text;
    return;
  }
  FPendingCurrentText.reset();
  setEditText(CurrentSHA1Edit, text);
}

void TSHA1Form::applyPendingPanelText()
{
  if (FPendingCurrentText)
    setEditText(CurrentSHA1Edit, *std::exchange(FPendingCurrentText, std::nullopt));
}

void TSHA1Form::PasteButtonClick(QObject*)
{
  setEditText(VerifySHA1Edit, FPlatform.ClipboardText());
}

void TSHA1Form::CopyButtonClick(QObject*)
{
  setEditText(CurrentSHA1Edit, TrimChecksumText(CurrentSHA1Edit->text()));
  if (CurrentSHA1Edit->text().isEmpty()) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("No current SHA1 checksum."), TMsgButtons::Ok);
    return;
  }
  FPlatform.SetClipboardText(CurrentSHA1Edit->text());
}

void TSHA1Form::CompareButtonClick(QObject*)
{
  setEditText(CurrentSHA1Edit, TrimChecksumText(CurrentSHA1Edit->text()));
  setEditText(VerifySHA1Edit, TrimChecksumText(VerifySHA1Edit->text()));
  if (CurrentSHA1Edit->text().isEmpty()) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("No current SHA1 checksum."), TMsgButtons::Ok);
    return;
  }
  if (VerifySHA1Edit->text().isEmpty()) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("No SHA1 checksum to verify."), TMsgButtons::Ok);
    return;
  }
  if (UpperCaseAscii(CurrentSHA1Edit->text()) == UpperCaseAscii(VerifySHA1Edit->text()))
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("Yes, two SHA1 checksums are equal."),
                         TMsgButtons::Ok);
  else
    FPlatform.MessageBox(this, TMsgKind::Error, QStringLiteral("Incorrect, two SHA1 checksums are not equal."),
                         TMsgButtons::Ok);
}
