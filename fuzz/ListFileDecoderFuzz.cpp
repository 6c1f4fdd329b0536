// Any bytes must decode without a fault, and the lines they give must come back unchanged from export and import.
#include "list_files/ListFileCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QList<TListFileLine> lines = DecodeListFile(bytes);
  // A path that begins like a line of sha1sum's is read in that form, and sha1sum's escaped names may
  // hold line breaks; Export never writes either.
  for (const TListFileLine& line : lines)
    if (!ListFileCanHold(line.Path) || ReadsAsOtherToolsLine(QString(line.Path + u',' + line.Checksum)))
      return 0;
  if (DecodeListFile(EncodeListFile(lines)) != lines)
    std::abort();
  return 0;
}
