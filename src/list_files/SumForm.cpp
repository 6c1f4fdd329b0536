#include "list_files/SumForm.h"

#include "hashing/HashAlgorithm.h"
#include "list_files/ToolLines.h"
#include "text/HexDigits.h"

#include <algorithm>

namespace {

bool parseUntaggedLine(QStringView body, bool anyBlake2bSize, std::optional<bool>& reversed, TToolLine& out)
{
  constexpr qsizetype MostDigits = 128;
  const qsizetype digits = HexDigitsAtStart(body.first(std::min(body.size(), MostDigits + 1)));
  const bool digestSize = AlgorithmFromDigitCount(std::size_t(digits)) ||
                          (anyBlake2bSize && digits % 2 == 0 && Blake2bOfBytes(int(digits / 2)));
  if (digits == 0 || digits + 1 >= body.size() || !digestSize || !IsLineBlank(body[digits]))
    return false;
  const QStringView rest = body.sliced(digits + 1);
  // Behind the blank, a second one or a '*' marks the usual form, unless the name would be empty.
  const bool usual = rest.size() > 1 && (rest[0] == u' ' || rest[0] == u'*');
  // As the coreutils checkers read them: once a list has used one blank, a second one starts the name.
  if (!reversed)
    reversed = !usual;
  else if (!*reversed && !usual)
    return false;
  out = {*reversed ? rest : rest.sliced(1), body.first(digits), std::nullopt};
  return true;
}

} // namespace

bool ReadSumLine(QStringView line, QString* owner, TLineReading& reading, TListFileLine& out)
{
  return ReadToolLine(
      line, owner,
      [&reading](QStringView body, TToolLine& parsed) {
        return parseUntaggedLine(body, reading.AnyBlake2bSize, reading.Reversed, parsed);
      },
      out);
}

bool WriteSumLine(const TLineToWrite& line, QByteArray& out)
{
  return WriteToolLine(line, out, [&line, &out](const QByteArray& digits, const auto& appendName) {
    out.append(digits).append(line.OneBlank ? " " : "  ");
    appendName();
  });
}

bool BeginsAsSumLine(QStringView line)
{
  if (line.startsWith(u'\\'))
    line = line.sliced(1);
  qsizetype digits = 0;
  while (digits < line.size() && IsHexDigit(line[digits]))
    ++digits;
  return digits > 0 && digits < line.size() && IsLineBlank(line[digits]);
}
