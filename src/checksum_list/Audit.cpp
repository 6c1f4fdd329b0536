#include "checksum_list/Audit.h"

#include "text/EscapedUtf8.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <deque>

void TAuditAlgorithm::Add(const TChecksumText& reference, THashAlgorithm algorithm)
{
  if (!reference.IsDigest())
    return;
  const std::size_t count = ++FCounts[static_cast<std::size_t>(algorithm)];
  if (!FMost || count > FCounts[static_cast<std::size_t>(*FMost)])
    FMost = algorithm;
}

std::vector<QString> UnlistedFiles(const std::vector<QString>& scanned, const QString& listPath)
{
  std::vector<std::pair<QByteArray, QString>> unlisted;
  for (const QString& file : scanned) {
    if (file != listPath)
      unlisted.emplace_back(EncodeEscapedUtf8(file), file);
  }
  // The same files give the same order, whatever order the file system keeps them in.
  std::sort(unlisted.begin(), unlisted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<QString> files;
  files.reserve(unlisted.size());
  for (auto& [bytes, file] : unlisted)
    files.push_back(std::move(file));
  return files;
}

std::vector<TMovedPair> PairMoved(const std::vector<TAuditLine>& lines, const std::vector<TAuditFile>& files,
                                  THashAlgorithm algorithm)
{
  // The new files by their digest, in their order; a digest is a number, so its text in one case.
  QHash<QString, std::deque<std::size_t>> byDigest;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].Current.IsDigest())
      byDigest[files[i].Current.Text().toUpper()].push_back(i);
  }
  std::vector<TMovedPair> pairs;
  if (byDigest.isEmpty())
    return pairs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TAuditLine& line = lines[i];
    if (line.Algorithm != algorithm || !line.Reference.IsDigest() ||
        VerdictOf(line.Reference, line.Current) != TVerdict::NotFound)
      continue;
    const auto found = byDigest.find(line.Reference.Text().toUpper());
    if (found == byDigest.end() || found->empty())
      continue;
    pairs.push_back({i, found->front()});
    found->pop_front();
  }
  return pairs;
}
