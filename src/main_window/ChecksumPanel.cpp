#include "main_window/ChecksumPanel.h"

#include "main_window/SHA1Forms.h"

#include "list_files/ListFileCodec.h"

#include <QGroupBox>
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
    FPanelEntry = TEntryRef();
    showPanelAlgorithm(FAlgorithm);
    showCurrentChecksum(QString());
    return;
  }
  if (Selected) {
    const int row = FListModel->RowOf(Item);
    FPanelEntry = row >= 0 ? FListModel->Entry(row) : TEntryRef();
    showPanelAlgorithm(Item->Algorithm());
    showCurrentChecksum(Item->SubItem(CurrentSubItem));
  }
}

void TSHA1Form::showPanelAlgorithm(THashAlgorithm algorithm)
{
  FPanelAlgorithm = algorithm;
  const QString tag = panelTag();
  const QString current = QStringLiteral("Current %1 Checksum").arg(tag);
  if (CurrentSHA1GroupBox->title() != current) {
    CurrentSHA1GroupBox->setTitle(current);
    VerifySHA1GroupBox->setTitle(QStringLiteral("Verify %1 Checksum").arg(tag));
  }
}

QString TSHA1Form::panelTag() const
{
  return QString::fromLatin1(AlgorithmInfo(FPanelAlgorithm).Tag);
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

void TSHA1Form::refreshPanelChecksum()
{
  if (FListModel->RowOf(FPanelEntry.get()) >= 0)
    showCurrentChecksum(FPanelEntry->SubItem(CurrentSubItem));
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
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("No current %1 checksum.").arg(panelTag()),
                         TMsgButtons::Ok);
    return;
  }
  FPlatform.SetClipboardText(CurrentSHA1Edit->text());
}

void TSHA1Form::CompareButtonClick(QObject*)
{
  setEditText(CurrentSHA1Edit, TrimChecksumText(CurrentSHA1Edit->text()));
  setEditText(VerifySHA1Edit, TrimChecksumText(VerifySHA1Edit->text()));
  const QString tag = panelTag();
  if (CurrentSHA1Edit->text().isEmpty()) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("No current %1 checksum.").arg(tag),
                         TMsgButtons::Ok);
    return;
  }
  if (VerifySHA1Edit->text().isEmpty()) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("No %1 checksum to verify.").arg(tag),
                         TMsgButtons::Ok);
    return;
  }
  // A pasted digest of another algorithm is compared with that algorithm's checksum of the file.
  const QString verify = VerifySHA1Edit->text();
  const std::optional<THashAlgorithm> pasted = AlgorithmFromDigitCount(static_cast<std::size_t>(verify.size()));
  if (pasted && FPanelEntry && !IsDigestOf(verify, FPanelAlgorithm) && IsDigestOf(verify, *pasted)) {
    compareWithOtherAlgorithm(verify);
    return;
  }
  if (UpperCaseAscii(CurrentSHA1Edit->text()) == UpperCaseAscii(verify))
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("Yes, two %1 checksums are equal.").arg(tag),
                         TMsgButtons::Ok);
  else
    FPlatform.MessageBox(this, TMsgKind::Error, QStringLiteral("Incorrect, two %1 checksums are not equal.").arg(tag),
                         TMsgButtons::Ok);
}

void TSHA1Form::compareWithOtherAlgorithm(const QString& verify)
{
  // 128 digits are SHA-512's or BLAKE2b's: both are tried.
  std::vector<THashAlgorithm> candidates;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    if (2 * info.DigestBytes == verify.size())
      candidates.push_back(info.Algorithm);
  }
  const QString path = FPanelEntry->Caption();
  const QString wanted = UpperCaseAscii(verify);
  QStringList tags;
  for (const THashAlgorithm algorithm : candidates) {
    const QString tag = QString::fromLatin1(AlgorithmInfo(algorithm).Tag);
    tags.append(tag);
    const std::optional<TChecksumResult> result = hashWhilePumping(path, algorithm);
    if (!result)
      return;
    if (result->Kind != TChecksumResult::TKind::Digest) {
      FPlatform.MessageBox(this, TMsgKind::Error,
                           QStringLiteral("The %1 checksum of \"%2\" cannot be computed: %3.")
                               .arg(tag, path,
                                    result->Kind == TChecksumResult::TKind::NotFound
                                        ? QStringLiteral("the file does not exist")
                                        : QStringLiteral("the file cannot be read")),
                           TMsgButtons::Ok);
      return;
    }
    if (TChecksumText(*result).Text() == wanted) {
      FPlatform.MessageBox(this, TMsgKind::Information,
                           QStringLiteral("Yes, the file's %1 checksum is equal to the one to verify.").arg(tag),
                           TMsgButtons::Ok);
      return;
    }
  }
  FPlatform.MessageBox(this, TMsgKind::Error,
                       tags.size() == 1
                           ? QStringLiteral("Incorrect, the file's %1 checksum is not equal to the one to verify.")
                                 .arg(tags.first())
                           : QStringLiteral("Incorrect, neither the file's %1 nor its %2 checksum is equal to the "
                                            "one to verify.")
                                 .arg(tags[0], tags[1]),
                       TMsgButtons::Ok);
}
