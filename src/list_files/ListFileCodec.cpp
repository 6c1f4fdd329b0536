#include "list_files/ListFileCodec.h"

#include "text/EscapedUtf8.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <utility>

namespace {

constexpr QStringConverter::Flags DecoderFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// A zero byte is always U+0000 in UTF-8, so the text can be cut before decoding.
QByteArrayView upToFirstNul(QByteArrayView bytes)
{
  const qsizetype nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.first(nul);
}

QString decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
  QStringDecoder fromUtf16(encoding, DecoderFlags);
  QString text = fromUtf16.decode(bytes.first(bytes.size() & ~qsizetype(1)));
  const qsizetype nul = text.indexOf(QChar(u'\0'));
  if (nul >= 0)
    text.truncate(nul);
  // A lone surrogate in UTF-16 stands for no byte of a name; it is made visible as U+FFFD right away.
  return ShownEscapedText(text);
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
  QByteArray bytes = EncodeEscapedUtf8(text);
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
  // Without a mark the file is UTF-8 as Linux names are: a byte that is not stays itself, as an escape.
  return DecodeEscapedUtf8(upToFirstNul(view));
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
