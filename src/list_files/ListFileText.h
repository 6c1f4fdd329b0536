// A list file's bytes as text and lines: the byte-order marks, UTF-16, escaped UTF-8 and the line
// breaks, each read in one place for the reader, the update and the window.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

// The encodings a list comes in: UTF-16 in either byte order by its mark, else UTF-8 (behind a mark
// or not) with every byte that is not part of valid UTF-8 kept as its escape (text/EscapedUtf8.h).
enum class TListFileEncoding { Utf8, Utf16LE, Utf16BE };

// The byte-order mark a file begins with: the encoding it tells and its size; Size 0 for none.
struct TByteOrderMark {
  TListFileEncoding Encoding = TListFileEncoding::Utf8;
  qsizetype Size = 0;
};
TByteOrderMark ByteOrderMarkOf(QByteArrayView bytes);
// True for a file's first bytes that are no mark yet but may become one as more bytes come.
bool MayBecomeByteOrderMark(QByteArrayView start);

// The code units of UTF-16 bytes as they are, lone surrogates included; an odd last byte is left out.
QString Utf16Units(QByteArrayView bytes, TListFileEncoding encoding);
// The inverse, in the encoding's byte order.
QByteArray Utf16Bytes(QStringView text, TListFileEncoding encoding);
// A list's text from its UTF-16 bytes behind the mark: cut at the first NUL when NulEndsText, a lone
// surrogate (which stands for no byte of a name) shown as U+FFFD.
QString DecodeUtf16ListText(QByteArrayView bytes, TListFileEncoding encoding, bool nulEndsText = true);

// The file's text: UTF-16 by its byte-order mark, else UTF-8 (behind a mark or not) with every byte
// that is not part of valid UTF-8 kept as its escape; cut at the first NUL.
QString DecodeListFileText(const QByteArray& bytes);

// Blanks and tabs: a line of nothing else is blank, and the other tools' lines may have them before
// the digits or the tag and around a tagged line's "=".
inline bool IsLineBlank(QChar c)
{
  return c == u' ' || c == u'\t';
}

// A line ends at CR, LF or CR LF. Given UnitAt(i), the i-th of Size units, where the line that goes
// on at From ends: its first CR or LF, or Size.
template <typename TUnitAt>
qsizetype ListLineEnd(const TUnitAt& unitAt, qsizetype from, qsizetype size)
{
  while (from < size && unitAt(from) != u'\r' && unitAt(from) != u'\n')
    ++from;
  return from;
}

// Where the next line begins behind a line's End: at most one CR and then at most one LF are skipped.
template <typename TUnitAt>
qsizetype ListLineNext(const TUnitAt& unitAt, qsizetype end, qsizetype size)
{
  if (end < size && unitAt(end) == u'\r')
    ++end;
  if (end < size && unitAt(end) == u'\n')
    ++end;
  return end;
}

// Calls HandleLine with each line of the text, without its break; a break at the very end adds no line.
template <typename TLineHandler>
void ForEachListLine(QStringView text, TLineHandler handleLine)
{
  const auto unitAt = [text](qsizetype at) { return text[at].unicode(); };
  for (qsizetype start = 0; start < text.size();) {
    const qsizetype end = ListLineEnd(unitAt, start, text.size());
    handleLine(text.sliced(start, end - start));
    start = ListLineNext(unitAt, end, text.size());
  }
}

// Lines ended by CR, LF or CR LF; a break at the very end adds no empty line.
QList<QString> SplitListFileLines(const QString& text);
