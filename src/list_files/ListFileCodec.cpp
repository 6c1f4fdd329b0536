#include "list_files/ListFileCodec.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>

namespace {

constexpr QStringConverter::Flags DecoderFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// 0x80 to 0x9F; the five bytes Windows-1252 leaves undefined become the C1 control of the same code.
constexpr char16_t Windows1252From80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// In UTF-8 and Windows-1252 a zero byte is always U+0000, so the text can be cut before decoding.
QByteArrayView upToFirstNul(QByteArrayView bytes)
{
  const qsizetype nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.first(nul);
}

QString decodeWindows1252(QByteArrayView bytes)
{
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    *out++ = QChar(byte >= 0x80 && byte < 0xA0 ? Windows1252From80[byte - 0x80] : char16_t(byte));
  }
  return text;
}

QString decodeNarrow(QByteArrayView bytes)
{
  bytes = upToFirstNul(bytes);
  QStringDecoder fromUtf8(QStringConverter::Utf8, DecoderFlags);
  QString text = fromUtf8.decode(bytes);
  if (!fromUtf8.hasError())
    return text;
  // Not UTF-8, so most likely a list written on Windows; every byte still becomes a character.
  return decodeWindows1252(bytes);
}

// Lone surrogates would not survive an export, so they are made visible as U+FFFD right away.
void replaceLoneSurrogates(QString& text)
{
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (!c.isSurrogate())
      continue;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      ++i;
    else
      text[i] = QChar::ReplacementCharacter;
  }
}

QString decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
  QStringDecoder fromUtf16(encoding, DecoderFlags);
  QString text = fromUtf16.decode(bytes.first(bytes.size() & ~qsizetype(1)));
  const qsizetype nul = text.indexOf(QChar(u'\0'));
  if (nul >= 0)
    text.truncate(nul);
  replaceLoneSurrogates(text);
  return text;
}

// A line ends at CR, LF or CR LF; behind it at most one CR and then at most one LF are skipped.
template <typename LineHandler>
void forEachLine(QStringView text, LineHandler handleLine)
{
  const qsizetype size = text.size();
  qsizetype start = 0;
  while (start < size) {
    qsizetype end = start;
    while (end < size && text[end] != u'\r' && text[end] != u'\n')
      ++end;
    handleLine(text.sliced(start, end - start));
    if (end < size && text[end] == u'\r')
      ++end;
    if (end < size && text[end] == u'\n')
      ++end;
    start = end;
  }
}

bool parseLine(QStringView line, TListFileLine& out)
{
  // A checksum never holds a comma; file names often do.
  const qsizetype comma = line.lastIndexOf(u',');
  if (comma <= 0)
    return false;
  out.Path = line.first(comma).toString();
  out.Checksum = line.sliced(comma + 1).toString();
  return true;
}

} // namespace

bool ListFileCanHold(const QString& path)
{
  return !path.contains(u'\r') && !path.contains(u'\n') && !path.contains(QChar(u'\0'));
}

QByteArray EncodeListFile(const QList<TListFileLine>& lines)
{
  qsizetype length = 0;
  for (const TListFileLine& line : lines)
    length += line.Path.size() + 1 + line.Checksum.size() + 2;
  QString text;
  text.reserve(length);
  for (const TListFileLine& line : lines) {
    text += line.Path;
    text += u',';
    text += line.Checksum;
    text += u"\r\n";
  }
  QStringEncoder toUtf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QByteArray bytes = toUtf8.encode(text);
  // Without a mark of its own, a leading U+FEFF would be read back as the mark and lost.
  if (!lines.isEmpty() && lines.first().Path.startsWith(QChar(0xFEFF)))
    bytes.prepend("\xEF\xBB\xBF");
  return bytes;
}

QString DecodeListFileText(const QByteArray& bytes)
{
  const QByteArrayView view(bytes);
  if (view.startsWith("\xFF\xFE"))
    return decodeUtf16(view.sliced(2), QStringConverter::Utf16LE);
  if (view.startsWith("\xFE\xFF"))
    return decodeUtf16(view.sliced(2), QStringConverter::Utf16BE);
  if (view.startsWith("\xEF\xBB\xBF"))
    return QStringDecoder(QStringConverter::Utf8, DecoderFlags).decode(upToFirstNul(view.sliced(3)));
  return decodeNarrow(view);
}

QList<QString> SplitListFileLines(const QString& text)
{
  QList<QString> lines;
  forEachLine(text, [&lines](QStringView line) { lines.append(line.toString()); });
  return lines;
}

QList<TListFileLine> DecodeListFile(const QByteArray& bytes)
{
  QList<TListFileLine> result;
  forEachLine(DecodeListFileText(bytes), [&result](QStringView line) {
    TListFileLine parsed;
    if (parseLine(line, parsed))
      result.append(std::move(parsed));
  });
  return result;
}
