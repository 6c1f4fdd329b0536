#include "list_files/LineAlgorithm.h"

#include "text/HexDigits.h"

#include <QByteArray>

#include <algorithm>
#include <string_view>

namespace {

// The table spells its names in ASCII: a name with any other character names nothing.
std::optional<THashAlgorithm> byAsciiName(QStringView name, std::optional<THashAlgorithm> (*lookUp)(std::string_view))
{
  if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 0x7F; }))
    return std::nullopt;
  const QByteArray ascii = name.toLatin1();
  return lookUp(std::string_view(ascii.constData(), std::size_t(ascii.size())));
}

} // namespace

std::optional<THashAlgorithm> AlgorithmFromTagText(QStringView tag)
{
  return byAsciiName(tag, AlgorithmFromTag);
}

std::optional<THashAlgorithm> AlgorithmFromOpenSslText(QStringView name)
{
  return byAsciiName(name, AlgorithmFromOpenSslName);
}

QByteArrayView TagBytes(THashAlgorithm algorithm)
{
  const std::string_view tag = AlgorithmInfo(algorithm).Tag;
  return QByteArrayView(tag.data(), qsizetype(tag.size()));
}

qsizetype DigestDigitCount(THashAlgorithm algorithm)
{
  return 2 * qsizetype(AlgorithmInfo(algorithm).DigestBytes);
}

bool IsDigestOf(QStringView text, THashAlgorithm algorithm)
{
  return text.size() == DigestDigitCount(algorithm) && IsHexDigits(text);
}

bool IsSha1Digest(QStringView text)
{
  return IsDigestOf(text, THashAlgorithm::SHA1);
}

TLineAlgorithm LineAlgorithmOf(const TListFileLine& line, std::optional<THashAlgorithm> listAlgorithm,
                               THashAlgorithm fallback)
{
  if (line.Algorithm)
    return {*line.Algorithm, std::nullopt};
  const qsizetype digits = line.Checksum.size();
  // Only a digest tells an algorithm: an empty, "ERROR" or "Not exists" cell takes the fallback.
  if (digits == 0 || digits % 2 != 0 || !IsHexDigits(line.Checksum))
    return {fallback, std::nullopt};
  if (listAlgorithm) {
    // The list's name tells the family, and a BLAKE2b list may hold digests of any of its sizes.
    if (IsBlake2b(*listAlgorithm)) {
      if (const std::optional<THashAlgorithm> blake2b = Blake2bOfBytes(int(digits / 2)))
        return {*blake2b, std::nullopt};
    } else if (digits == DigestDigitCount(*listAlgorithm)) {
      return {*listAlgorithm, std::nullopt};
    }
  }
  const std::optional<THashAlgorithm> byLength = AlgorithmFromDigitCount(std::size_t(digits));
  if (!byLength)
    return {fallback, std::nullopt};
  // Bare digits do not tell which tool wrote them (`b2sum` writes every length, `b3sum` SHA-256's):
  // a list that does not say may be of any algorithm of that size.
  const TBareDigitAlgorithms candidates = BareDigitAlgorithms(std::size_t(digits));
  return {*byLength, candidates.Count > 1 ? std::optional(candidates.Algorithms[1]) : std::nullopt};
}

THashAlgorithm LineAlgorithm(const TListFileLine& line, std::optional<THashAlgorithm> listAlgorithm,
                             THashAlgorithm fallback)
{
  return LineAlgorithmOf(line, listAlgorithm, fallback).Algorithm;
}
