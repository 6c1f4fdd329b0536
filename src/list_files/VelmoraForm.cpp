#include "list_files/VelmoraForm.h"

#include "list_files/LineAlgorithm.h"
#include "list_files/ListFileText.h"
#include "text/CellTexts.h"
#include "text/EscapedUtf8.h"
#include "text/HexDigits.h"

#include <algorithm>
#include <utility>

namespace {

// The algorithm a cell names by a tag and a colon before its checksum, and where the checksum begins.
std::optional<THashAlgorithm> cellAlgorithm(QStringView cell, qsizetype& checksumStart)
{
  const qsizetype colon = cell.first(std::min(cell.size(), LongestTag + 1)).indexOf(u':');
  const std::optional<THashAlgorithm> algorithm = colon > 0 ? AlgorithmFromTagText(cell.first(colon)) : std::nullopt;
  checksumStart = algorithm ? colon + 1 : 0;
  return algorithm;
}

} // namespace

bool ListFileCanHold(const QString& path)
{
  return !path.contains(u'\r') && !path.contains(u'\n') && !path.contains(QChar(u'\0'));
}

bool ReadVelmoraLine(QStringView line, QString* owner, TLineReading&, TListFileLine& out)
{
  // A checksum never holds a comma; file names often do.
  const qsizetype comma = line.lastIndexOf(u',');
  if (comma <= 0)
    return false;
  const QStringView cell = line.sliced(comma + 1);
  qsizetype checksumStart = 0;
  out.Algorithm = cellAlgorithm(cell, checksumStart);
  if (!owner) {
    out.Checksum = cell.sliced(checksumStart).toString();
    out.Path = line.first(comma).toString();
  } else if (comma >= cell.size()) {
    out.Checksum = cell.sliced(checksumStart).toString();
    out.Path = std::move(*owner);
    out.Path.truncate(comma);
  } else {
    // The line is its checksum's: the text is moved down in place, not copied anew.
    out.Path = line.first(comma).toString();
    out.Checksum = std::move(*owner);
    out.Checksum.remove(0, comma + 1 + checksumStart);
  }
  return true;
}

bool WriteVelmoraLine(const TLineToWrite& line, QByteArray& out)
{
  const QByteArrayView path = line.PathBytes;
  if (path.contains('\r') || path.contains('\n') || path.contains('\0'))
    return false;
  // A first name that begins as a byte-order mark would be read back as one, and the list in its
  // encoding: the list gets a UTF-8 mark of its own first.
  if (line.First && ByteOrderMarkOf(path).Size > 0)
    out += "\xEF\xBB\xBF";
  out += path;
  out += ',';
  // A SHA-1 cell goes bare, as it always has, unless bare it would read back as another algorithm's.
  qsizetype checksumStart = 0;
  if (line.Algorithm != THashAlgorithm::SHA1 || cellAlgorithm(line.Checksum, checksumStart))
    out.append(TagBytes(line.Algorithm)).append(':');
  out += EncodeEscapedUtf8(line.Checksum);
  return true;
}

TVelmoraCell VelmoraCellOf(QStringView line)
{
  const qsizetype comma = line.lastIndexOf(u',');
  if (comma <= 0)
    return {};
  const QStringView cell = line.sliced(comma + 1);
  qsizetype checksumStart = 0;
  const std::optional<THashAlgorithm> algorithm = cellAlgorithm(cell, checksumStart);
  const QStringView checksum = cell.sliced(checksumStart);
  const bool digest = algorithm ? IsDigestOf(checksum, *algorithm)
                                : IsHexDigits(checksum) && AlgorithmFromDigitCount(std::size_t(checksum.size()));
  const bool telling = digest || checksum == NotExistsText || checksum == ErrorText;
  return {true, telling || checksum.isEmpty(), telling};
}
