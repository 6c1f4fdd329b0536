#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// One line of a checksum list file: the path before the last comma, the checksum behind it.
struct TListFileLine {
  QString Path;
  QString Checksum;

  bool operator==(const TListFileLine&) const = default;
};

// False for a path that no line can hold: one with CR, LF or NUL would read back as other lines.
bool ListFileCanHold(const QString& path);

// The file's bytes: Path + "," + Checksum + CR LF per line, UTF-8 without a byte-order mark, each
// escape of a name's byte as that byte (text/EscapedUtf8.h); a mark is written only when the first
// path begins with U+FEFF.
QByteArray EncodeListFile(const QList<TListFileLine>& lines);

// The file's text: by its byte-order mark, else UTF-8 with every byte that is not part of valid
// UTF-8 kept as its escape; cut at the first NUL.
QString DecodeListFileText(const QByteArray& bytes);

// Lines ended by CR, LF or CR LF; a break at the very end adds no empty line.
QList<QString> SplitListFileLines(const QString& text);

// Every line of the file that parses, in file order. A line in one of the forms other checksum tools
// write is read in that form (see ReadsAsOtherToolsLine): its digits in upper case, a relative path
// taken relative to ListFolder. Every other line is split at its last comma.
QList<TListFileLine> DecodeListFile(const QByteArray& bytes, const QString& listFolder = QString());

// True for a line that sha1sum writes ("<40 hex>  <path>", "<40 hex> *<path>", either one behind a
// backslash that marks escaped names) or in the tagged form "SHA1 (<path>) = <40 hex>".
bool ReadsAsOtherToolsLine(QStringView line);

// True for 40 hexadecimal digits, in either case.
bool IsSha1Digest(QStringView text);

// A name as sha1sum prints it on a line of its own: a name holding a backslash, CR or LF gets them
// escaped as \\, \n and \r behind a leading backslash.
QString Sha1sumPrintedName(const QString& name);

// The lines as sha1sum writes them, "<hex in lower case>  <path>" and LF, a name holding a
// backslash, CR or LF escaped behind a leading backslash. A line whose checksum is no digest is left out.
QByteArray EncodeSha1sumFile(const QList<TListFileLine>& lines);
