#include "list_files/ListFileText.h"

#include "text/EscapedUtf8.h"

#include <QStringDecoder>

namespace {

// Each encoding's mark, in the order they are looked for; none is the start of another.
constexpr struct {
  QByteArrayView Bytes;
  TListFileEncoding Encoding;
} Marks[] = {{"\xFF\xFE", TListFileEncoding::Utf16LE},
             {"\xFE\xFF", TListFileEncoding::Utf16BE},
             {"\xEF\xBB\xBF", TListFileEncoding::Utf8}};

// A zero byte is always U+0000 in UTF-8, so the text can be cut before decoding.
QByteArrayView upToFirstNul(QByteArrayView bytes)
{
  const qsizetype nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.first(nul);
}

} // namespace

TByteOrderMark ByteOrderMarkOf(QByteArrayView bytes)
{
  for (const auto& mark : Marks) {
    if (bytes.startsWith(mark.Bytes))
      return {mark.Encoding, mark.Bytes.size()};
  }
  return {};
}

bool MayBecomeByteOrderMark(QByteArrayView start)
{
  for (const auto& mark : Marks) {
    if (start.size() < mark.Bytes.size() && mark.Bytes.startsWith(start))
      return true;
  }
  return false;
}

QString Utf16Units(QByteArrayView bytes, TListFileEncoding encoding)
{
  // Stateless and with the initial U+FEFF kept, the decoder gives every unit as it is.
  QStringDecoder fromUtf16(encoding == TListFileEncoding::Utf16BE ? QStringConverter::Utf16BE
                                                                  : QStringConverter::Utf16LE,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  return fromUtf16.decode(bytes.first(bytes.size() & ~qsizetype(1)));
}

QByteArray Utf16Bytes(QStringView text, TListFileEncoding encoding)
{
  const bool bigEndian = encoding == TListFileEncoding::Utf16BE;
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    bytes[2 * i + (bigEndian ? 0 : 1)] = char(unit >> 8);
    bytes[2 * i + (bigEndian ? 1 : 0)] = char(unit & 0xFF);
  }
  return bytes;
}

QString DecodeUtf16ListText(QByteArrayView bytes, TListFileEncoding encoding, bool nulEndsText)
{
  QString text = Utf16Units(bytes, encoding);
  const qsizetype nul = nulEndsText ? text.indexOf(QChar(u'\0')) : -1;
  if (nul >= 0)
    text.truncate(nul);
  // A lone surrogate in UTF-16 stands for no byte of a name; it is made visible as U+FFFD right away.
  return ShownEscapedText(text);
}

QString DecodeListFileText(const QByteArray& bytes)
{
  const TByteOrderMark mark = ByteOrderMarkOf(bytes);
  const QByteArrayView text = QByteArrayView(bytes).sliced(mark.Size);
  if (mark.Encoding != TListFileEncoding::Utf8)
    return DecodeUtf16ListText(text, mark.Encoding);
  // UTF-8 as Linux names are, with a mark or without: a byte that is not stays itself, as an escape.
  return DecodeEscapedUtf8(upToFirstNul(text));
}

QList<QString> SplitListFileLines(const QString& text)
{
  QList<QString> lines;
  ForEachListLine(text, [&lines](QStringView line) { lines.append(line.toString()); });
  return lines;
}
