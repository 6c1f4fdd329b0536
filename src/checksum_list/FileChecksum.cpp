#include "checksum_list/FileChecksum.h"

#include "hashing/HashAlgSHA1_U.h"
#include "text/EscapedUtf8.h"

#include <memory>

TChecksumResult FileChecksum(const QString& fileName, const TFileProgress& progress) noexcept
{
  try {
    const auto alg = std::make_unique<THashAlgSHA1>();
    TChecksumResult result{TChecksumResult::TKind::Digest, {}};
    if (alg->HashFile(EncodeEscapedUtf8(fileName).toStdString(), result.Digest, progress))
      return result;
  } catch (...) {
  }
  return TChecksumResult::Unreadable();
}

QString FileChecksumText(const QString& fileName) noexcept
{
  try {
    return TChecksumText(FileChecksum(fileName)).Text();
  } catch (...) {
  }
  return ErrorText.toString();
}
