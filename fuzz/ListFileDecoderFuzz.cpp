// Any bytes must decode without a fault, and the lines they give must come back unchanged from export and import.
#include "list_files/ListFileCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The list form writes a SHA-1 checksum bare, as it always has: SHA-1 and no algorithm read back alike.
QList<TListFileLine> sha1Named(QList<TListFileLine> lines)
{
  for (TListFileLine& line : lines)
    line.Algorithm = line.Algorithm.value_or(THashAlgorithm::SHA1);
  return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QList<TListFileLine> lines = DecodeListFile(bytes);
  // A path that begins like a line of another tool's is read in that form, and those tools' escaped
  // names may hold line breaks; Export never writes either.
  for (const TListFileLine& line : lines)
    if (!ListFileCanHold(line.Path) || ReadsAsOtherToolsLine(QString(line.Path + u',' + line.Checksum)))
      return 0;
  if (sha1Named(DecodeListFile(EncodeListFile(lines))) != sha1Named(lines))
    std::abort();
  return 0;
}
