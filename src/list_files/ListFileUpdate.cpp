#include "list_files/ListFileUpdate.h"

#include "list_files/LineAlgorithm.h"
#include "list_files/SumForm.h"
#include "text/EscapedUtf8.h"

#include <QString>

#include <utility>

TListFileUpdate::TListFileUpdate(QByteArray original, TLinesForm form, const TListNameForm& name)
    : FOriginal(std::move(original)), FForm(form), FListAlgorithm(name.Algorithm)
{
  const TByteOrderMark mark = ByteOrderMarkOf(FOriginal);
  FEncoding = mark.Encoding;
  FMarkSize = mark.Size;
  FUnit = FEncoding == TListFileEncoding::Utf8 ? 1 : 2;
  bool untaggedSeen = false;
  bool taggedSeen = false;
  forEachOriginalLine([&](qsizetype, QByteArrayView content, QByteArrayView lineBreak) {
    if (FBreak.isEmpty() && !lineBreak.isEmpty())
      FBreak = lineBreak.toByteArray();
    FEndsWithBreak = !lineBreak.isEmpty();
    if (FForm != TLinesForm::Tools)
      return;
    const QString line = text(content);
    if (line.startsWith(u'#'))
      return;
    // Each line read alone, as ReadsAsOtherToolsLine reads it; the first untagged one tells the others' blanks.
    TLineReading reading;
    TListFileLine parsed;
    const TListFileFormInfo* read = ReadListLine(TLinesForm::Tools, line, nullptr, reading, parsed);
    if (!read)
      return;
    if (read->Form != TListFileForm::Sum)
      taggedSeen = true;
    else if (!std::exchange(untaggedSeen, true))
      FOneBlank = reading.Reversed.value_or(false);
  });
  switch (FForm) {
  case TLinesForm::Velmora:
    FNewForm = TListFileForm::Velmora;
    break;
  case TLinesForm::Sfv:
    FNewForm = TListFileForm::Sfv;
    break;
  case TLinesForm::Tools:
    // Lines of no checksum yet (comments, a note) leave it to the name: the tool's form, else the tagged one.
    if (!untaggedSeen && !taggedSeen)
      FNewForm = name.Form == TListFileForm::Sum ? TListFileForm::Sum : TListFileForm::Tag;
    else if (!(untaggedSeen && taggedSeen))
      FNewForm = untaggedSeen ? TListFileForm::Sum : TListFileForm::Tag;
    break;
  case TLinesForm::Undecided:
    FNewForm = name.Form.value_or(TListFileForm::Velmora);
    break;
  }
  if (FBreak.isEmpty())
    FBreak = encoded(ListFileFormOf(FNewForm.value_or(TListFileForm::Sum)).LineBreak);
}

template <typename LineHandler>
void TListFileUpdate::forEachOriginalLine(LineHandler handleLine) const
{
  const char* const data = FOriginal.constData() + FMarkSize;
  const qsizetype size = FOriginal.size() - FMarkSize;
  const auto unitAt = [this, data](qsizetype unit) -> char16_t {
    if (FUnit == 1)
      return uchar(data[unit]);
    const auto first = uchar(data[2 * unit]), second = uchar(data[2 * unit + 1]);
    return FEncoding == TListFileEncoding::Utf16BE ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
  };
  const qsizetype units = size / FUnit;
  qsizetype number = 0;
  for (qsizetype start = 0; start < size;) {
    const qsizetype end = ListLineEnd(unitAt, start / FUnit, units);
    // A UTF-16 text's odd last byte is part of its last line.
    const qsizetype endByte = end == units ? size : end * FUnit;
    const qsizetype next = end == units ? size : ListLineNext(unitAt, end, units) * FUnit;
    handleLine(++number, QByteArrayView(data + start, endByte - start), QByteArrayView(data + endByte, next - endByte));
    start = next;
  }
}

QString TListFileUpdate::text(QByteArrayView content) const
{
  return FUnit == 1 ? DecodeEscapedUtf8(content) : Utf16Units(content, FEncoding);
}

QByteArray TListFileUpdate::encoded(QByteArrayView utf8) const
{
  return FUnit == 1 ? utf8.toByteArray() : Utf16Bytes(QString::fromUtf8(utf8), FEncoding);
}

TListFileForm TListFileUpdate::lineForm(bool tagged) const
{
  if (FForm == TLinesForm::Tools)
    return tagged ? TListFileForm::Tag : TListFileForm::Sum;
  return FForm == TLinesForm::Sfv ? TListFileForm::Sfv : TListFileForm::Velmora;
}

bool TListFileUpdate::CanAdd(THashAlgorithm algorithm) const
{
  if (!FNewForm)
    return false;
  switch (*FNewForm) {
  case TListFileForm::Velmora:
  case TListFileForm::Tag:
    return true;
  case TListFileForm::Sfv:
    return algorithm == THashAlgorithm::CRC32;
  case TListFileForm::Sum:
    break;
  }
  const TListFileLine bare{QString(), QString(DigestDigitCount(algorithm), u'0')};
  const TLineAlgorithm read = LineAlgorithmOf(bare, FListAlgorithm, THashAlgorithm::SHA1);
  // Digits the list's others were verified as are checked as that algorithm's too, once the first fails.
  return read.Algorithm == algorithm || (read.Otherwise && FBareDigitsOf == algorithm);
}

std::optional<QByteArray> TListFileUpdate::lineBytes(const TNewLine& line, TListFileForm form) const
{
  // No line written here is the list's first: the list keeps the byte-order mark it has.
  QByteArray bytes;
  if (!ListFileFormOf(form).WriteLine({line.PathBytes, line.Checksum, line.Algorithm, false, FOneBlank}, bytes))
    return std::nullopt;
  return encoded(bytes);
}

bool TListFileUpdate::Replace(qsizetype number, QByteArrayView pathBytes, QStringView checksum,
                              THashAlgorithm algorithm)
{
  TNewLine line{pathBytes.toByteArray(), checksum.toString(), algorithm};
  // The tagged form holds whatever the untagged one does, and any algorithm.
  if (!lineBytes(line, lineForm(true)))
    return false;
  FEdits[number] = std::move(line);
  return true;
}

void TListFileUpdate::Drop(qsizetype number)
{
  FEdits[number] = std::nullopt;
}

bool TListFileUpdate::Append(QByteArrayView pathBytes, QStringView checksum, THashAlgorithm algorithm)
{
  if (!CanAdd(algorithm))
    return false;
  const std::optional<QByteArray> bytes = lineBytes({pathBytes.toByteArray(), checksum.toString(), algorithm}, *FNewForm);
  if (!bytes)
    return false;
  FAppended += *bytes;
  FAppended += FBreak;
  return true;
}

QByteArray TListFileUpdate::Bytes() const
{
  QByteArray bytes;
  bytes.reserve(FOriginal.size() + FAppended.size() + FBreak.size());
  bytes += QByteArrayView(FOriginal).first(FMarkSize);
  bool endsWithBreak = true;
  forEachOriginalLine(
      [this, &bytes, &endsWithBreak](qsizetype number, QByteArrayView content, QByteArrayView lineBreak) {
        const auto edit = FEdits.find(number);
        if (edit == FEdits.end()) {
          bytes += content;
        } else if (!edit->second) {
          return;
        } else {
          // A line keeps its own form: tagged or not, as it was.
          bytes += *lineBytes(*edit->second, lineForm(!BeginsAsSumLine(text(content))));
        }
        bytes += lineBreak;
        endsWithBreak = !lineBreak.isEmpty();
      });
  if (!FAppended.isEmpty()) {
    if (!endsWithBreak)
      bytes += FBreak;
    // An empty list filled in a form whose lines need a header gets it, as a list written anew does.
    if (const QByteArrayView header = ListFileFormOf(*FNewForm).Header; FOriginal.size() == FMarkSize && !header.isEmpty())
      bytes.append(encoded(header)).append(FBreak);
    bytes += FAppended;
  }
  return bytes;
}
