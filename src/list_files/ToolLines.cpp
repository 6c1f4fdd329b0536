#include "list_files/ToolLines.h"

#include "text/HexDigits.h"

#include <QUtf8StringView>

#include <utility>

namespace {

// sha1sum's escapes: a backslash, a line feed and a carriage return as \\, \n and \r.
std::optional<QString> unescapeSha1sumName(QStringView name)
{
  QString out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (name[i] != u'\\') {
      out += name[i];
      continue;
    }
    if (++i == name.size())
      return std::nullopt;
    switch (name[i].unicode()) {
    case u'\\':
      out += u'\\';
      break;
    case u'n':
      out += u'\n';
      break;
    case u'r':
      out += u'\r';
      break;
    default:
      return std::nullopt;
    }
  }
  return out;
}

} // namespace

QStringView ToolLineBody(QStringView line, bool& escaped)
{
  qsizetype start = 0;
  while (start < line.size() && IsLineBlank(line[start]))
    ++start;
  escaped = line.sliced(start).startsWith(u'\\');
  return line.sliced(escaped ? start + 1 : start);
}

bool TakeToolLine(const TToolLine& parsed, bool escaped, QString* owner, TListFileLine& out)
{
  if (parsed.Name.isEmpty())
    return false;
  // Upper case, as Generate writes digits, else every entry reads as changed; taken before the path is cut out.
  QString digits = UpperCaseHexDigits(parsed.Digest);
  QString path;
  if (escaped) {
    std::optional<QString> unescaped = unescapeSha1sumName(parsed.Name);
    if (!unescaped)
      return false;
    path = std::move(*unescaped);
  } else if (owner) {
    const qsizetype at = parsed.Name.data() - owner->constData();
    const qsizetype size = parsed.Name.size();
    path = std::move(*owner);
    path.truncate(at + size);
    path.remove(0, at);
  } else {
    path = parsed.Name.toString();
  }
  out = {std::move(path), std::move(digits), parsed.Algorithm};
  return true;
}

bool ToolCanReadName(TToolNames names, QByteArrayView nameBytes)
{
  switch (names) {
  case TToolNames::Escaped:
    return true;
  case TToolNames::EscapedUtf8:
    return !nameBytes.contains('\r') && QUtf8StringView(nameBytes).isValidUtf8();
  case TToolNames::UnescapedPlain: {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (nameBytes.contains('\\') || nameBytes.isEmpty() || blank(nameBytes.front()) || blank(nameBytes.back()))
      return false;
    break;
  }
  case TToolNames::Unescaped:
    break;
  }
  return !nameBytes.contains('\n') && !nameBytes.contains('\r');
}

bool ToolNameNeedsEscapes(QByteArrayView nameBytes)
{
  return nameBytes.contains('\\') || nameBytes.contains('\n') || nameBytes.contains('\r');
}

void AppendToolName(QByteArrayView nameBytes, bool escaped, QByteArray& out)
{
  if (!escaped) {
    out += nameBytes;
    return;
  }
  for (const char c : nameBytes)
    out += c == '\\' ? QByteArrayView("\\\\") : c == '\n' ? "\\n" : c == '\r' ? "\\r" : QByteArrayView(&c, 1);
}

QString Sha1sumPrintedName(const QString& name)
{
  if (!name.contains(u'\\') && !name.contains(u'\n') && !name.contains(u'\r'))
    return name;
  QString escaped = name;
  escaped.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'\n', QStringLiteral("\\n"))
      .replace(u'\r', QStringLiteral("\\r"));
  return u'\\' + escaped;
}
