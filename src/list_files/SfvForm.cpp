#include "list_files/SfvForm.h"

#include "list_files/LineAlgorithm.h"
#include "list_files/ToolLines.h"
#include "text/HexDigits.h"

namespace {

constexpr qsizetype CrcDigits = 8;

} // namespace

bool ReadSfvLine(QStringView line, QString* owner, TLineReading&, TListFileLine& out)
{
  qsizetype end = line.size();
  while (end > 0 && IsLineBlank(line[end - 1]))
    --end;
  if (end < CrcDigits + 2 || !IsHexDigits(line.sliced(end - CrcDigits, CrcDigits)) ||
      !IsLineBlank(line[end - CrcDigits - 1]))
    return false;
  qsizetype nameEnd = end - CrcDigits - 1;
  while (nameEnd > 0 && IsLineBlank(line[nameEnd - 1]))
    --nameEnd;
  const TToolLine parsed{line.first(nameEnd), line.sliced(end - CrcDigits, CrcDigits), THashAlgorithm::CRC32};
  return TakeToolLine(parsed, false, owner, out);
}

bool WriteSfvLine(const TLineToWrite& line, QByteArray& out)
{
  const QByteArrayView name = line.PathBytes;
  // rhash takes a line that begins with ";" or "#" for a comment.
  if (line.Algorithm != THashAlgorithm::CRC32 || !IsDigestOf(line.Checksum, line.Algorithm) ||
      !ToolCanReadName(AlgorithmInfo(line.Algorithm).ToolNames, name) || name.front() == ';' || name.front() == '#')
    return false;
  out.append(name).append(' ').append(line.Checksum.toLatin1().toUpper());
  return true;
}
