#include "list_files/ListFileUpdate.h"

#include "text/EscapedUtf8.h"
#include "text/HexDigits.h"

#include <QString>

namespace {

// Digits, then a blank: an untagged line ("<hex>  <name>"), escaped behind a backslash or not.
bool isUntagged(QStringView line)
{
  if (line.startsWith(u'\\'))
    line = line.sliced(1);
  qsizetype digits = 0;
  while (digits < line.size() && IsHexDigit(line[digits]))
    ++digits;
  return digits > 0 && digits < line.size() && (line[digits] == u' ' || line[digits] == u'\t');
}

} // namespace

TListFileUpdate::TListFileUpdate(QByteArray original, TLinesForm form) : FOriginal(std::move(original)), FForm(form)
{
  if (FOriginal.startsWith("\xFF\xFE") || FOriginal.startsWith("\xFE\xFF")) {
    FUnit = 2;
    FBigEndian = FOriginal.startsWith("\xFE\xFF");
    FMarkSize = 2;
  } else if (FOriginal.startsWith("\xEF\xBB\xBF")) {
    FMarkSize = 3;
  }
  bool untaggedSeen = false;
  forEachOriginalLine([this, &untaggedSeen](qsizetype, QByteArrayView content, QByteArrayView lineBreak) {
    if (FBreak.isEmpty() && !lineBreak.isEmpty())
      FBreak = lineBreak.toByteArray();
    FEndsWithBreak = !lineBreak.isEmpty();
    if (FForm != TLinesForm::Tools)
      return;
    const QString line = text(content);
    if (line.startsWith(u'#') || !ReadsAsOtherToolsLine(line))
      return;
    FTagged = !isUntagged(line);
    // The first untagged line tells how many blanks the others have, as the checkers read them.
    if (!FTagged && !std::exchange(untaggedSeen, true)) {
      const QStringView rest = QStringView(line).sliced(line.indexOf(u' ') + 1);
      FOneBlank = !(rest.size() > 1 && (rest[0] == u' ' || rest[0] == u'*'));
    }
  });
  if (FBreak.isEmpty())
    FBreak = encoded(FForm == TLinesForm::Tools ? "\n" : "\r\n");
}

template <typename LineHandler>
void TListFileUpdate::forEachOriginalLine(LineHandler handleLine) const
{
  const char* const data = FOriginal.constData() + FMarkSize;
  const qsizetype size = FOriginal.size() - FMarkSize;
  const auto unitAt = [this, data](qsizetype at) -> char16_t {
    if (FUnit == 1)
      return uchar(data[at]);
    return FBigEndian ? char16_t(uchar(data[at]) << 8 | uchar(data[at + 1]))
                      : char16_t(uchar(data[at + 1]) << 8 | uchar(data[at]));
  };
  const auto isUnit = [&unitAt, size, this](qsizetype at, char16_t unit) {
    return at + FUnit <= size && unitAt(at) == unit;
  };
  qsizetype start = 0;
  qsizetype number = 0;
  while (start < size) {
    qsizetype end = start;
    while (end + FUnit <= size && !isUnit(end, u'\r') && !isUnit(end, u'\n'))
      end += FUnit;
    // A UTF-16 text's odd last byte is part of its last line.
    if (end + FUnit > size)
      end = size;
    qsizetype after = end;
    if (isUnit(after, u'\r'))
      after += FUnit;
    if (isUnit(after, u'\n'))
      after += FUnit;
    handleLine(++number, QByteArrayView(data + start, end - start), QByteArrayView(data + end, after - end));
    start = after;
  }
}

QString TListFileUpdate::text(QByteArrayView content) const
{
  if (FUnit == 1)
    return DecodeEscapedUtf8(content);
  QString line(content.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < line.size(); ++i) {
    const auto high = uchar(content[2 * i + (FBigEndian ? 0 : 1)]);
    const auto low = uchar(content[2 * i + (FBigEndian ? 1 : 0)]);
    line[i] = QChar(char16_t(high << 8 | low));
  }
  return line;
}

QByteArray TListFileUpdate::encoded(QByteArrayView utf8) const
{
  if (FUnit == 1)
    return utf8.toByteArray();
  const QString text = QString::fromUtf8(utf8);
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    bytes[2 * i + (FBigEndian ? 0 : 1)] = char(unit >> 8);
    bytes[2 * i + (FBigEndian ? 1 : 0)] = char(unit & 0xFF);
  }
  return bytes;
}

std::optional<QByteArray> TListFileUpdate::lineBytes(const TNewLine& line, bool tagged) const
{
  const bool tools = FForm == TLinesForm::Tools;
  TListFileWriter writer(!tools   ? TListFileWriter::TForm::Velmora
                         : tagged ? TListFileWriter::TForm::Tag
                                  : TListFileWriter::TForm::Sum);
  if (!writer.Add(line.PathBytes, line.Checksum, line.Algorithm))
    return std::nullopt;
  QByteArray bytes = writer.TakeBytes();
  bytes.chop(tools ? 1 : 2);
  // The writer marks a list whose first name begins as a byte-order mark would; this line is no
  // list's first, and the list keeps the mark it has.
  const QByteArrayView path(line.PathBytes);
  if (!tools && (path.startsWith("\xEF\xBB\xBF") || path.startsWith("\xFE\xFF") || path.startsWith("\xFF\xFE")))
    bytes.remove(0, 3);
  if (tools && !tagged && FOneBlank) {
    const qsizetype blanks = bytes.indexOf("  ");
    bytes.remove(blanks, 1);
  }
  return encoded(bytes);
}

bool TListFileUpdate::Replace(qsizetype number, QByteArrayView pathBytes, QStringView checksum,
                              THashAlgorithm algorithm)
{
  TNewLine line{pathBytes.toByteArray(), checksum.toString(), algorithm};
  if (!lineBytes(line, false))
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
  const std::optional<QByteArray> bytes =
      lineBytes({pathBytes.toByteArray(), checksum.toString(), algorithm}, FForm == TLinesForm::Tools && FTagged);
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
          bytes += *lineBytes(*edit->second, FForm == TLinesForm::Tools && !isUntagged(text(content)));
        }
        bytes += lineBreak;
        endsWithBreak = !lineBreak.isEmpty();
      });
  if (!FAppended.isEmpty()) {
    if (!endsWithBreak)
      bytes += FBreak;
    bytes += FAppended;
  }
  return bytes;
}
