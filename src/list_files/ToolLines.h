// What the other tools' forms of lines share (SumForm, TaggedForm): blanks before a line, names
// escaped behind a leading backslash as coreutils escapes them, digits in upper case.
#pragma once

#include "hashing/HashAlgorithm.h"
#include "list_files/LineAlgorithm.h"
#include "list_files/ListFileForm.h"
#include "list_files/ListFileText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// A line of another tool's form as written: its name with escapes still in, its digits, the
// algorithm its tag names.
struct TToolLine {
  QStringView Name;
  QStringView Digest;
  std::optional<THashAlgorithm> Algorithm;
};

// The line without the blanks before it and the backslash that marks escaped names (Escaped), which
// the checkers allow before the digits or the tag.
QStringView ToolLineBody(QStringView line, bool& escaped);

// The line a form found in a body of ToolLineBody: its name with escapes undone, its digits in upper case. Owner is taken as ListFileFormInfo's ReadLine takes it.
// False for an empty name or a bad escape.
bool TakeToolLine(const TToolLine& parsed, bool escaped, QString* owner, TListFileLine& out);

// A line of one of the tools' forms, whose fields ParseBody(body, parsed) finds in its ToolLineBody.
template <typename TParseBody>
bool ReadToolLine(QStringView line, QString* owner, TParseBody parseBody, TListFileLine& out)
{
  bool escaped = false;
  const QStringView body = ToolLineBody(line, escaped);
  TToolLine parsed;
  return parseBody(body, parsed) && TakeToolLine(parsed, escaped, owner, out);
}

// True for a name a tool whose lists hold names so can read back: any for coreutils, none with a line
// break where names are not escaped (xxhsum, rhash; for rhash none with a backslash or a blank at an
// end either), none with a CR or bytes that are not UTF-8 for b3sum.
bool ToolCanReadName(TToolNames names, QByteArrayView nameBytes);
// True for a name whose bytes the tools escape: one holding a backslash, CR or LF.
bool ToolNameNeedsEscapes(QByteArrayView nameBytes);
// The name's bytes appended to Out, escaped (\\, \n and \r) when Escaped.
void AppendToolName(QByteArrayView nameBytes, bool escaped, QByteArray& out);

// A line of one of the tools' forms: the mark of escaped names first, before the digits or the tag,
// then what WriteBody(digits, appendName) writes, given the digits in lower case and what appends the
// name. False, and nothing written, for a checksum that is not the algorithm's digest, and for a name
// the algorithm's tool cannot read back (ToolCanReadName).
template <typename TWriteBody>
bool WriteToolLine(const TLineToWrite& line, QByteArray& out, TWriteBody writeBody)
{
  const TToolNames names = AlgorithmInfo(line.Algorithm).ToolNames;
  if (!IsDigestOf(line.Checksum, line.Algorithm) || !ToolCanReadName(names, line.PathBytes))
    return false;
  const bool escaped = names != TToolNames::Unescaped && ToolNameNeedsEscapes(line.PathBytes);
  if (escaped)
    out += '\\';
  writeBody(line.Checksum.toLatin1().toLower(),
            [&line, &out, escaped] { AppendToolName(line.PathBytes, escaped, out); });
  return true;
}

// A name as sha1sum prints it on a line of its own: a name holding a backslash, CR or LF gets them
// escaped as \\, \n and \r behind a leading backslash.
QString Sha1sumPrintedName(const QString& name);
