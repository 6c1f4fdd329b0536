// Any bytes must decode without a fault, and the lines they give must come back unchanged from export and import.
#include "list_files/ListFileCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QList<TListFileLine> lines = DecodeListFile(bytes);
  if (DecodeListFile(EncodeListFile(lines)) != lines)
    std::abort();
  return 0;
}
