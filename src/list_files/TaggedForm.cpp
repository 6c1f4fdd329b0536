#include "list_files/TaggedForm.h"

#include "list_files/LineAlgorithm.h"
#include "list_files/ToolLines.h"
#include "text/HexDigits.h"

#include <algorithm>

namespace {

bool parseTaggedLine(QStringView body, TToolLine& out)
{
  // A list of long names is not searched through to the end of each line.
  const qsizetype open = body.first(std::min(body.size(), LongestTag + 2)).indexOf(u'(');
  if (open <= 0)
    return false;
  // rhash --bsd pads its tags with blanks to five characters ("MD5   (name) = ...").
  qsizetype tagEnd = open;
  while (tagEnd > 0 && body[tagEnd - 1] == u' ')
    --tagEnd;
  const std::optional<THashAlgorithm> algorithm =
      tagEnd < open ? AlgorithmFromTagText(body.first(tagEnd)) : AlgorithmFromOpenSslText(body.first(open));
  if (!algorithm)
    return false;
  const qsizetype digits = DigestDigitCount(*algorithm);
  if (body.size() < open + 1 + digits + 2 || !IsHexDigits(body.last(digits)))
    return false;
  qsizetype close = body.size() - digits - 1;
  while (close > open && IsLineBlank(body[close]))
    --close;
  if (close <= open || body[close] != u'=')
    return false;
  --close;
  while (close > open && IsLineBlank(body[close]))
    --close;
  if (close <= open || body[close] != u')')
    return false;
  out = {body.sliced(open + 1, close - open - 1), body.last(digits), algorithm};
  return true;
}

} // namespace

bool ReadTaggedLine(QStringView line, QString* owner, TLineReading&, TListFileLine& out)
{
  return ReadToolLine(line, owner, parseTaggedLine, out);
}

bool WriteTaggedLine(const TLineToWrite& line, QByteArray& out)
{
  return WriteToolLine(line, out, [&line, &out](const QByteArray& digits, const auto& appendName) {
    out.append(TagBytes(line.Algorithm)).append(" (");
    appendName();
    out.append(") = ").append(digits);
  });
}
