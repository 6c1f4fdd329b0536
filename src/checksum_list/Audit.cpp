#include "checksum_list/Audit.h"

#include "text/EscapedUtf8.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>

TFolderAudit::TFolderAudit(QString root) : FRoot(std::move(root))
{
  FThread = std::thread([this] {
    TFolderScan scan(
        [this](const TFolderScan::TFoundFile& file) {
          FFoundBytes.append(file.Bytes());
          FFoundEnds.push_back(FFoundBytes.size());
          // Files come folder by folder: a folder is held once for all its files.
          if (FFolders.empty() || !(FFolders.back() == file.Folder()))
            FFolders.push_back(file.Folder());
          FFoundFolder.push_back(std::uint32_t(FFolders.size() - 1));
          // The lines handed meanwhile are taken in as the scan goes, so few wait at any time.
          if (FFoundEnds.size() % 1024 == 0)
            takeLines();
        },
        [] { return false; });
    scan.Run(FRoot);
    FFound.Unreadable = scan.Unreadable();
    for (bool ended = false; !ended;) {
      {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [this] { return FEnded || !FHanded.empty(); });
        ended = FEnded;
      }
      takeLines();
    }
    if (FKeep)
      findUnlisted();
  });
}

TFolderAudit::~TFolderAudit()
{
  if (FThread.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FEnded = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
}

void TFolderAudit::AddLine(const QString& path, qsizetype start, bool absolute, const QString& checksum,
                           THashAlgorithm algorithm, bool ambiguous)
{
  FGathered.push_back({path, start, absolute, checksum, algorithm, ambiguous});
}

void TFolderAudit::Hand()
{
  if (FGathered.empty())
    return;
  {
    const std::lock_guard<std::mutex> lock(FLock);
    if (FHanded.empty())
      FHanded.swap(FGathered);
    else
      FHanded.insert(FHanded.end(), std::make_move_iterator(FGathered.begin()),
                     std::make_move_iterator(FGathered.end()));
  }
  FGathered.clear();
  FChanged.notify_all();
}

void TFolderAudit::takeLines()
{
  std::vector<TLine> lines;
  {
    const std::lock_guard<std::mutex> lock(FLock);
    lines.swap(FHanded);
  }
  for (const TLine& line : lines) {
    // A relative name is held under the folder as it is, with no path made of it for each line.
    if (line.Absolute)
      FListed.insert(QDir::cleanPath(line.Path));
    else
      FListed.insertUnder(FRoot, QStringView(line.Path).sliced(line.Start));
    FAlgorithm.Add(TChecksumText(line.Checksum), line.Algorithm, line.Ambiguous);
  }
}

void TFolderAudit::End(std::function<bool(const QString& path)> keep)
{
  Hand();
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FKeep = std::move(keep);
    FEnded = true;
  }
  FChanged.notify_all();
}

TFolderAudit::TFound TFolderAudit::Finish()
{
  FThread.join();
  return std::move(FFound);
}

void TFolderAudit::findUnlisted()
{
  // Only the files no line names are made text: a million listed files cost no text of their paths.
  std::vector<TFolderIdentity> folders;
  for (std::size_t i = 0; i < FFoundEnds.size(); ++i) {
    const qsizetype start = i == 0 ? 0 : FFoundEnds[i - 1];
    const QByteArrayView bytes = QByteArrayView(FFoundBytes).sliced(start, FFoundEnds[i] - start);
    if (FListed.contains(bytes))
      continue;
    QString path = DecodeEscapedUtf8(bytes);
    if (FKeep(path)) {
      FFound.Unlisted.push_back(std::move(path));
      folders.push_back(FFolders[FFoundFolder[i]]);
    }
  }
  LeaveOutListedFiles(FFound.Unlisted, folders, FListed);
  FFound.Algorithm = FAlgorithm;
}

void TAuditAlgorithm::Add(const TChecksumText& reference, THashAlgorithm algorithm, bool ambiguous)
{
  if (!reference.IsDigest())
    return;
  const auto i = static_cast<std::size_t>(algorithm);
  TCounts& counts = ambiguous ? FOpen : FSettled;
  std::array<std::size_t, AlgorithmValueCount>& first = ambiguous ? FFirstOpen : FFirstSettled;
  ++counts[i];
  first[i] = std::min(first[i], FLines++);
}

void TAuditAlgorithm::Verified(THashAlgorithm first, THashAlgorithm verified, std::size_t count)
{
  const auto from = static_cast<std::size_t>(first);
  const auto to = static_cast<std::size_t>(verified);
  count = std::min(count, FOpen[from]);
  if (count == 0)
    return;
  FOpen[from] -= count;
  FSettled[to] += count;
  FVerified[to] += count;
  FFirstSettled[to] = std::min(FFirstSettled[to], FFirstOpen[from]);
}

THashAlgorithm TAuditAlgorithm::Resolved(THashAlgorithm first) const
{
  // The algorithm of the digits' size most files were verified as; the first one while none was.
  THashAlgorithm resolved = first;
  const TBareDigitAlgorithms candidates = BareDigitAlgorithms(2 * std::size_t(AlgorithmInfo(first).DigestBytes));
  for (const THashAlgorithm other : candidates.All()) {
    if (FVerified[static_cast<std::size_t>(other)] > FVerified[static_cast<std::size_t>(resolved)])
      resolved = other;
  }
  return resolved;
}

bool TAuditAlgorithm::Learnt(THashAlgorithm algorithm) const
{
  if (FVerified[static_cast<std::size_t>(algorithm)] == 0)
    return false;
  const TBareDigitAlgorithms candidates = BareDigitAlgorithms(2 * std::size_t(AlgorithmInfo(algorithm).DigestBytes));
  return candidates.Count > 0 && candidates.Algorithms[0] != algorithm &&
         Resolved(candidates.Algorithms[0]) == algorithm;
}

THashAlgorithm TAuditAlgorithm::Most(THashAlgorithm otherwise) const
{
  TCounts counts = FSettled;
  std::array<std::size_t, AlgorithmValueCount> first = FFirstSettled;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (FOpen[i] == 0)
      continue;
    const auto resolved = static_cast<std::size_t>(Resolved(static_cast<THashAlgorithm>(i)));
    counts[resolved] += FOpen[i];
    first[resolved] = std::min(first[resolved], FFirstOpen[i]);
  }
  std::optional<std::size_t> most;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] > 0 && (!most || counts[i] > counts[*most] || (counts[i] == counts[*most] && first[i] < first[*most])))
      most = i;
  }
  return most ? static_cast<THashAlgorithm>(*most) : otherwise;
}

void LeaveOutListedFiles(std::vector<QString>& scanned, std::vector<TFolderIdentity>& folders,
                         const TPathSet& listed)
{
  if (scanned.empty())
    return;
  // The files by their names: most listed paths end in none of them, and cost one look-up each.
  QHash<QByteArray, std::vector<std::size_t>> byName;
  for (std::size_t i = 0; i < scanned.size(); ++i) {
    const QString& path = scanned[i];
    byName[EncodeEscapedUtf8(QStringView(path).sliced(path.lastIndexOf(u'/') + 1))].push_back(i);
  }
  QHash<QByteArray, std::optional<TFolderIdentity>> folderOf;
  std::vector<bool> listedElsewhere(scanned.size());
  listed.forEach([&](QByteArrayView path) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArrayView name = path.sliced(slash + 1);
    const auto named = byName.constFind(QByteArray::fromRawData(name.data(), name.size()));
    if (slash < 0 || named == byName.constEnd())
      return;
    const QByteArray folder = path.first(std::max<qsizetype>(slash, 1)).toByteArray();
    auto known = folderOf.find(folder);
    if (known == folderOf.end()) {
      TFolderIdentity id;
      known = folderOf.insert(folder, GetFolderIdentity(DecodeEscapedUtf8(folder), id) ? std::optional(id)
                                                                                        : std::nullopt);
    }
    if (!*known)
      return;
    for (const std::size_t i : *named) {
      if (folders[i] == **known)
        listedElsewhere[i] = true;
    }
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < scanned.size(); ++i) {
    if (listedElsewhere[i])
      continue;
    scanned[kept] = std::move(scanned[i]);
    folders[kept] = folders[i];
    ++kept;
  }
  scanned.resize(kept);
  folders.resize(kept);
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
