#include "checksum_list/FileChecksum.h"

#include "hashing/HashAlgEvp_U.h"
#include "text/EscapedUtf8.h"

#include <memory>

TChecksumResult FileChecksum(const QString& fileName, THashAlgorithm algorithm, const TFileProgress& progress) noexcept
{
  try {
    const std::unique_ptr<THashAlg> alg = CreateHashAlg(algorithm);
    TChecksumResult result{TChecksumResult::TKind::Digest, {}, AlgorithmInfo(algorithm).DigestBytes};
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
