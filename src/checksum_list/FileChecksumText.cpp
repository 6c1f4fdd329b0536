#include "checksum_list/FileChecksumText.h"

#include "hashing/HashAlgSHA1_U.h"
#include "text/EscapedUtf8.h"

QString FileChecksumText(const QString& fileName) noexcept
{
  return FileChecksumText(fileName, {});
}

QString FileChecksumText(const QString& fileName, const std::function<bool(std::uint64_t)>& progress) noexcept
{
  try {
    const auto alg = std::make_unique<THashAlgSHA1>();
    THashDigest digest{};
    if (alg->HashFile(EncodeEscapedUtf8(fileName).toStdString(), digest, progress))
      return QString::fromLatin1(alg->DigestToHex(digest));
  } catch (...) {
  }
  return QStringLiteral("ERROR");
}
