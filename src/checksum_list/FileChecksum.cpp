#include "checksum_list/FileChecksum.h"

#include "hashing/FileBlocks.h"
#include "hashing/HashAlgEvp_U.h"
#include "text/EscapedUtf8.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The file system's own bytes for a path. Files read ahead are found again by these bytes, so
// reading ahead and hashing must both take them from here.
std::string fileSystemName(const QString& path)
{
  // Encoded straight into the string: a long name is never held twice as bytes.
  std::string bytes;
  AppendEscapedUtf8(path, bytes);
  return bytes;
}

} // namespace

TChecksumResult FileChecksum(const QString& fileName, THashAlgorithm algorithm, const TFileProgress& progress) noexcept
{
  try {
    const std::unique_ptr<THashAlg> alg = CreateHashAlg(algorithm);
    TChecksumResult result{TChecksumResult::TKind::Digest, {}, AlgorithmInfo(algorithm).DigestBytes, 0};
    if (alg->HashFile(fileSystemName(fileName), result.Digest, progress))
      return result;
    TChecksumResult unreadable = TChecksumResult::Unreadable();
    unreadable.Error = LastReadFailure();
    return unreadable;
  } catch (...) {
  }
  return TChecksumResult::Unreadable();
}

std::vector<bool> ReadFilesAhead(const QStringList& paths, const std::vector<THashAlgorithm>& algorithms) noexcept
{
  try {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths)
      names.push_back(fileSystemName(path));
    return ReadSmallFilesAhead(names, algorithms);
  } catch (...) {
    // Whatever was not read ahead is read when its checksum is asked for.
    ReadSmallFilesAhead({});
  }
  return std::vector<bool>(static_cast<std::size_t>(paths.size()), false);
}

QString FileChecksumText(const QString& fileName) noexcept
{
  try {
    return TChecksumText(FileChecksum(fileName)).Text();
  } catch (...) {
  }
  return ErrorText.toString();
}
