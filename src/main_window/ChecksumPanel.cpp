#include "main_window/ChecksumPanel.h"

#include "main_window/SHA1Forms.h"

#include "list_files/ListFileCodec.h"

#include <QGroupBox>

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

namespace {

char16_t upperCaseAscii(char16_t c)
{
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

} // namespace

QString UpperCaseAscii(const QString& text)
{
  QString result = text;
  for (QChar& c : result)
    c = QChar(upperCaseAscii(c.unicode()));
  return result;
}

bool EqualUpperCasedAscii(QStringView a, QStringView b)
{
  if (a.size() != b.size())
    return false;
  // Without upper-cased copies: a text may be megabytes long.
  const char16_t* x = a.utf16();
  const char16_t* y = b.utf16();
  if (x == y)
    return true;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (x[i] != y[i] && upperCaseAscii(x[i]) != upperCaseAscii(y[i]))
      return false;
  }
  return true;
}

void TSHA1Form::ListViewSelectItem(QObject*, TChecksumEntry* Item, bool Selected)
{
  VerifySHA1Edit->SetWholeText(QString());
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
  // Selecting a million entries of one algorithm names it once, not a million times.
  if (algorithm == FPanelAlgorithm)
    return;
  FPanelAlgorithm = algorithm;
  const QString tag = panelTag();
  CurrentSHA1GroupBox->setTitle(QStringLiteral("Current %1 Checksum").arg(tag));
  VerifySHA1GroupBox->setTitle(QStringLiteral("Verify %1 Checksum").arg(tag));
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
  CurrentSHA1Edit->SetWholeText(text);
}

void TSHA1Form::refreshPanelChecksum()
{
  if (FListModel->RowOf(FPanelEntry.get()) >= 0)
    showCurrentChecksum(FPanelEntry->SubItem(CurrentSubItem));
}

void TSHA1Form::applyPendingPanelText()
{
  if (FPendingCurrentText)
    CurrentSHA1Edit->SetWholeText(*std::exchange(FPendingCurrentText, std::nullopt));
}

void TSHA1Form::PasteButtonClick(QObject*)
{
  VerifySHA1Edit->SetWholeText(FPlatform.ClipboardText());
}

void TSHA1Form::CopyButtonClick(QObject*)
{
  CurrentSHA1Edit->SetWholeText(TrimChecksumText(CurrentSHA1Edit->WholeText()));
  if (CurrentSHA1Edit->WholeText().isEmpty()) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("No current %1 checksum.").arg(panelTag()),
                         TMsgButtons::Ok);
    return;
  }
  FPlatform.SetClipboardText(CurrentSHA1Edit->WholeText());
}

void TSHA1Form::CompareButtonClick(QObject*)
{
  CurrentSHA1Edit->SetWholeText(TrimChecksumText(CurrentSHA1Edit->WholeText()));
  VerifySHA1Edit->SetWholeText(TrimChecksumText(VerifySHA1Edit->WholeText()));
  const QString tag = panelTag();
  const QString verify = VerifySHA1Edit->WholeText();
  // A pasted digest of another algorithm is compared with that algorithm's checksum of the file,
  // computed now: the entry needs no checksum of its own for it, before Generate as after.
  const std::optional<THashAlgorithm> pasted = AlgorithmFromDigitCount(static_cast<std::size_t>(verify.size()));
  const bool otherAlgorithm =
      pasted && FPanelEntry && !IsDigestOf(verify, FPanelAlgorithm) && IsDigestOf(verify, *pasted);
  if (CurrentSHA1Edit->WholeText().isEmpty() && !otherAlgorithm) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("No current %1 checksum.").arg(tag),
                         TMsgButtons::Ok);
    return;
  }
  if (verify.isEmpty()) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("No %1 checksum to verify.").arg(tag),
                         TMsgButtons::Ok);
    return;
  }
  if (otherAlgorithm) {
    compareWithOtherAlgorithm(verify);
    return;
  }
  if (EqualUpperCasedAscii(CurrentSHA1Edit->WholeText(), verify)) {
    FPlatform.MessageBox(this, TMsgKind::Information, QStringLiteral("Yes, two %1 checksums are equal.").arg(tag),
                         TMsgButtons::Ok);
    return;
  }
  // 128 digits cannot tell SHA-512 from BLAKE2b: a digest that is not the entry's may be the other's.
  if (FPanelEntry && IsDigestOf(verify, FPanelAlgorithm)) {
    // The entry is held: the panel may show another one by the time the file is hashed.
    const TEntryRef entry = FPanelEntry;
    for (const THashAlgorithmInfo& info : AllAlgorithms()) {
      if (info.Algorithm == FPanelAlgorithm || !IsDigestOf(verify, info.Algorithm))
        continue;
      const QString otherTag = QString::fromLatin1(info.Tag);
      const std::optional<TChecksumResult> result = hashWhilePumping(entry, info.Algorithm);
      if (!result)
        return;
      // A file that cannot be hashed leaves the entry's own answer as the one known.
      if (result->Kind != TChecksumResult::TKind::Digest)
        break;
      // The answer names the file: it comes a while after the click, maybe with another entry shown.
      const QString path = entry->Caption();
      if (TChecksumText(*result).Text() == UpperCaseAscii(verify)) {
        FPlatform.MessageBox(
            this, TMsgKind::Information,
            QStringLiteral("Yes, the %1 checksum of \"%2\" is equal to the one to verify.").arg(otherTag, path),
            TMsgButtons::Ok);
        return;
      }
      FPlatform.MessageBox(
          this, TMsgKind::Error,
          QStringLiteral("Incorrect, two %1 checksums are not equal, nor is the %2 checksum of \"%3\".")
              .arg(tag, otherTag, path),
          TMsgButtons::Ok);
      return;
    }
  }
  FPlatform.MessageBox(this, TMsgKind::Error, QStringLiteral("Incorrect, two %1 checksums are not equal.").arg(tag),
                       TMsgButtons::Ok);
}

void TSHA1Form::compareWithOtherAlgorithm(const QString& verify)
{
  // 128 digits are SHA-512's or BLAKE2b's, 64 SHA-256's or BLAKE3's: each is tried, in the table's order.
  std::vector<THashAlgorithm> candidates;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    if (2 * info.DigestBytes == verify.size())
      candidates.push_back(info.Algorithm);
  }
  const TEntryRef entry = FPanelEntry;
  const QString path = entry->Caption();
  const QString wanted = UpperCaseAscii(verify);
  QStringList tags;
  for (const THashAlgorithm algorithm : candidates) {
    const QString tag = QString::fromLatin1(AlgorithmInfo(algorithm).Tag);
    tags.append(tag);
    const std::optional<TChecksumResult> result = hashWhilePumping(entry, algorithm);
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
    // The answer names the file: it comes a while after the click, maybe with another entry shown.
    if (TChecksumText(*result).Text() == wanted) {
      FPlatform.MessageBox(
          this, TMsgKind::Information,
          QStringLiteral("Yes, the %1 checksum of \"%2\" is equal to the one to verify.").arg(tag, path),
          TMsgButtons::Ok);
      return;
    }
  }
  QString text;
  if (tags.size() == 1)
    text = QStringLiteral("Incorrect, the %1 checksum of \"%2\" is not equal to the one to verify.")
               .arg(tags.first(), path);
  else if (tags.size() == 2)
    text = QStringLiteral("Incorrect, neither the %1 nor the %2 checksum of \"%3\" is equal to the one to verify.")
               .arg(tags[0], tags[1], path);
  else
    text = QStringLiteral("Incorrect, none of the %1 and %2 checksums of \"%3\" is equal to the one to verify.")
               .arg(tags.mid(0, tags.size() - 1).join(QStringLiteral(", ")), tags.last(), path);
  FPlatform.MessageBox(this, TMsgKind::Error, text, TMsgButtons::Ok);
}
