// A folder against its list: the verdict rule's classes for the files the list names, and two more
// for what the list does not know: files it does not name (new) and named files that are gone but
// whose bytes are found under another name (moved).
#pragma once

#include "checksum_list/ChecksumText.h"
#include "checksum_list/FolderScan.h"
#include "checksum_list/Verdict.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <array>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// One line of the list as the audit sees it: its path, the checksum it holds, its algorithm and
// what hashing its file gave.
struct TAuditLine {
  QString Path;
  TChecksumText Reference;
  THashAlgorithm Algorithm = THashAlgorithm::SHA1;
  TChecksumText Current;
};

// A file under the list's folder that no line names, with what hashing it gave.
struct TAuditFile {
  QString Path;
  TChecksumText Current;
};

// A gone line and the new file that holds its bytes.
struct TMovedPair {
  std::size_t Line;
  std::size_t File;

  bool operator==(const TMovedPair&) const = default;
};

// The algorithm the new files are hashed with: that of most of the lines that hold a digest, the
// first such line's among as many; SHA-1 for a list with none. A gone line of another algorithm
// cannot be paired with a new file, and stays not found. Counted line by line, as a list is read.
// Bare digits that may be of several algorithms count as the one they were verified as: once a
// file of a list's 64 digits gave its BLAKE3 digest (a b3sum list under any name), the list's
// lines of 64 digits are BLAKE3's, those of files changed or gone too.
class TAuditAlgorithm {
public:
  // A line as read: Algorithm is the one it is checked with first; Ambiguous when its bare digits
  // may be of another algorithm of their size (TLineAlgorithm::Otherwise).
  void Add(const TChecksumText& reference, THashAlgorithm algorithm, bool ambiguous = false);
  // Lines (Count of them) first checked with First whose files gave their digest under Verified.
  void Verified(THashAlgorithm first, THashAlgorithm verified, std::size_t count = 1);
  // The algorithm an ambiguous line first checked with First is of, as the verified lines tell.
  THashAlgorithm Resolved(THashAlgorithm first) const;
  // True when some ambiguous line was verified as Algorithm, which its digits' size did not tell first.
  bool Learnt(THashAlgorithm algorithm) const;
  THashAlgorithm Most() const { return Most(THashAlgorithm::SHA1); }
  // For a list with no digest: Otherwise, the algorithm its name tells, say.
  THashAlgorithm Most(THashAlgorithm otherwise) const;

private:
  static constexpr std::size_t NoLine = std::size_t(-1);
  using TCounts = std::array<std::size_t, AlgorithmValueCount>;
  // Lines of a known algorithm, and ambiguous lines not verified, by their first algorithm; the
  // ordinal of the first line of each, for the tie; ambiguous lines verified, by what they were verified as.
  TCounts FSettled{};
  TCounts FOpen{};
  TCounts FVerified{};
  std::array<std::size_t, AlgorithmValueCount> FFirstSettled = filled(NoLine);
  std::array<std::size_t, AlgorithmValueCount> FFirstOpen = filled(NoLine);
  std::size_t FLines = 0;

  static constexpr TCounts filled(std::size_t value)
  {
    TCounts counts{};
    counts.fill(value);
    return counts;
  }
};

// The list's folder looked through on a thread of its own while the list's lines are read and hashed:
// its files scanned, and the paths and checksums of the lines taken in as they come (their paths held
// as bytes, TPathSet), so that once the list has ended only the files no line names are left to find.
class TFolderAudit {
public:
  // Starts scanning Root, absolute and clean, and all its sub-folders.
  explicit TFolderAudit(QString root);
  ~TFolderAudit();
  TFolderAudit(const TFolderAudit&) = delete;
  TFolderAudit& operator=(const TFolderAudit&) = delete;

  // A line's file: its path, absolute, or relative from Start on and held under the root; and its checksum
  // with the algorithm it is checked with, which votes for the algorithm of new files. Taken in by the
  // thread at the next Hand.
  // Ambiguous: its bare digits may be of another algorithm of their size.
  void AddLine(const QString& path, qsizetype start, bool absolute, const QString& checksum, THashAlgorithm algorithm,
               bool ambiguous = false);
  // The lines added so far go to the thread.
  void Hand();
  // What the folder holds that the list does not know: the files under the root that no line names,
  // as written or by another way to their folder (LeaveOutListedFiles), in the order the scan found
  // them; what the scan could not read; and the algorithm most lines' digests are of.
  struct TFound {
    std::vector<QString> Unlisted;
    QList<TUnreadEntry> Unreadable;
    TAuditAlgorithm Algorithm;
  };
  // Every line was added: the thread finds the files no line names, those Keep keeps (it is called on
  // the thread), while the caller hashes the last lines' files; Finish then waits for it.
  void End(std::function<bool(const QString& path)> keep);
  TFound Finish();

private:
  struct TLine {
    QString Path;
    qsizetype Start;
    bool Absolute;
    QString Checksum;
    THashAlgorithm Algorithm;
    bool Ambiguous;
  };
  // On the thread: the lines handed so far into the set.
  void takeLines();
  // On the thread, once the list has ended: the files no line names.
  void findUnlisted();

  const QString FRoot;
  std::vector<TLine> FGathered;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TLine> FHanded;
  bool FEnded = false;
  std::function<bool(const QString& path)> FKeep;
  TFound FFound;
  // The thread's own until it ends.
  TPathSet FListed;
  TAuditAlgorithm FAlgorithm;
  QByteArray FFoundBytes;
  std::vector<qsizetype> FFoundEnds;
  std::vector<std::uint32_t> FFoundFolder;
  std::vector<TFolderIdentity> FFolders;
  std::thread FThread;
};

// Takes out of Scanned, the files a scan found that no listed path names as written, those that one
// names by another way to the folder that holds them (a link to that folder, or a link on the way to
// the list's folder): a file is the entry of its name in its folder, however it was reached. Folders
// holds the folder of each (TFolderScan::TFoundFile::Folder), Listed the listed paths, absolute and
// clean; only those that end in the name of one of the files cost a look at their folder.
void LeaveOutListedFiles(std::vector<QString>& scanned, std::vector<TFolderIdentity>& folders,
                         const TPathSet& listed);

// The files of Scanned (the files under the list's folder that no line names), the list itself left
// out, in the byte order of their paths.
std::vector<QString> UnlistedFiles(const std::vector<QString>& scanned, const QString& listPath);

// Pairs each line whose file was not found and whose reference is a digest of Algorithm with a new
// file that gives exactly that digest: lines in list order, each taking the first new file of its
// digest not yet taken, in the order Files holds them (UnlistedFiles: the byte order of their
// paths). Identical copies thus pair one to one, in order. Linear in the lines and files.
std::vector<TMovedPair> PairMoved(const std::vector<TAuditLine>& lines, const std::vector<TAuditFile>& files,
                                  THashAlgorithm algorithm);
