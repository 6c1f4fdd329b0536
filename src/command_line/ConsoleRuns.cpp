#include "command_line/ConsoleRuns.h"

#include "checksum_list/FileChecksum.h"
#include "checksum_list/FolderScan.h"
#include "checksum_list/GenerateRun.h"
#include "checksum_list/HashPipeline.h"
#include "checksum_list/Verdict.h"
#include "list_files/ListFileCodec.h"
#include "platform/DiskKind.h"
#include "platform/FileStatus.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "text/EscapedUtf8.h"

#include <QLocale>
#include <QSet>

#include <array>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

void write(std::FILE* stream, const QString& text)
{
  const QByteArray bytes = EncodeEscapedUtf8(text);
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

QString grouped(qsizetype number)
{
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(number);
}

// "12 of 20,000 files" on one line of a terminal, rewritten at most ten times a second.
class TProgressLine {
public:
  TProgressLine(std::FILE* err, qsizetype total) : FErr(err), FTotal(total), FShown(::isatty(::fileno(err)) == 1) {}
  ~TProgressLine() { Clear(); }

  void Show(qsizetype done)
  {
    if (!FShown)
      return;
    const auto now = std::chrono::steady_clock::now();
    if (now - FLast < 100ms)
      return;
    FLast = now;
    write(FErr, QStringLiteral("\r%1 of %2 files").arg(grouped(done), grouped(FTotal)));
    std::fflush(FErr);
    FVisible = true;
  }
  void Clear()
  {
    if (FVisible)
      std::fputs("\r\033[K", FErr);
    FVisible = false;
  }

private:
  std::FILE* FErr;
  qsizetype FTotal;
  bool FShown;
  bool FVisible = false;
  std::chrono::steady_clock::time_point FLast{};
};

// Hashes the files in order, several at once, and hands each result to Done in that order.
template <typename Done>
void hashAll(const QStringList& paths, const std::vector<THashAlgorithm>& algorithms, std::FILE* err, Done done)
{
  const auto fileChecksum = [](const THashTarget& target, const THashPipeline::TProgress& progress) {
    return FileChecksum(target.Path, target.Algorithm, progress);
  };
  THashPipeline pipeline(
      static_cast<int>(paths.size()),
      [&paths, &algorithms](int i) { return THashTarget{paths[i], algorithms[static_cast<std::size_t>(i)]}; },
      GenerateJob(fileChecksum, &::FileExists),
      [] {}, {GenerateWorkerCount(), 256, &WaitsForRotatingDisk, {}});
  TProgressLine progress(err, paths.size());
  for (int i = 0; i < paths.size(); ++i) {
    pipeline.Advance(i);
    // Polled, not waited for: waking this thread for every small file would cost more than its hash.
    std::optional<TChecksumResult> result;
    while (!(result = pipeline.Take(i))) {
      std::this_thread::sleep_for(1ms);
      progress.Show(i);
    }
    done(i, *result);
  }
  progress.Clear();
}

} // namespace

int RunCheck(const TCommandLine& line, std::FILE* out, std::FILE* err)
{
  bool listUnreadable = false;
  bool listEmpty = false;
  QStringList paths;
  QStringList references;
  std::vector<THashAlgorithm> algorithms;
  QSet<QString> seen;
  for (const QString& list : line.Paths) {
    QByteArray bytes;
    if (const TFileResult read = ReadRegularFile(list, bytes); !read) {
      write(err, QStringLiteral("velmora: cannot read the list \"%1\": %2\n").arg(list, read.Reason));
      listUnreadable = true;
      continue;
    }
    const QList<TListFileLine> entries = DecodeListFile(bytes, FolderPart(list));
    // Checking nothing would pass; a list that says nothing the reader understands has failed.
    if (entries.isEmpty()) {
      write(err, QStringLiteral("velmora: %1: no checksum lines found\n").arg(list));
      listEmpty = true;
    }
    const std::optional<THashAlgorithm> listAlgorithm = AlgorithmFromListName(list);
    // As Import adds them: the first line of a path wins.
    for (const TListFileLine& entry : entries) {
      if (seen.contains(entry.Path))
        continue;
      seen.insert(entry.Path);
      paths.append(entry.Path);
      references.append(entry.Checksum);
      algorithms.push_back(LineAlgorithm(entry, listAlgorithm, THashAlgorithm::SHA1));
    }
  }

  // Counted by verdict, in the order of the enumeration.
  std::array<qsizetype, 5> counts{};
  hashAll(paths, algorithms, err, [&](int i, const TChecksumResult& result) {
    const TVerdict verdict = VerdictOf(TChecksumText(references[i]), TChecksumText(result)).value_or(TVerdict::New);
    ++counts[static_cast<std::size_t>(verdict)];
    if (!line.Quiet || verdict != TVerdict::Unchanged)
      write(out, Sha1sumPrintedName(paths[i]) + QStringLiteral(": ") + VerdictWord(verdict).toString() + u'\n');
  });
  std::fflush(out);
  const auto count = [&counts](TVerdict verdict) { return grouped(counts[static_cast<std::size_t>(verdict)]); };
  QString summary = QStringLiteral("%1 %2: %3 OK, %4 changed, %5 not found, %6 unreadable")
                        .arg(grouped(paths.size()), paths.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"),
                             count(TVerdict::Unchanged), count(TVerdict::Changed), count(TVerdict::NotFound),
                             count(TVerdict::Unreadable));
  // Files the list holds no checksum for are told of only when there are some, as in the window.
  if (counts[static_cast<std::size_t>(TVerdict::New)] > 0)
    summary += QStringLiteral(", %1 new").arg(count(TVerdict::New));
  write(err, summary + u'\n');
  if (listUnreadable)
    return ExitTrouble;
  if (listEmpty)
    return ExitNotAllOk;
  return counts[static_cast<std::size_t>(TVerdict::Unchanged)] == paths.size() ? ExitAllOk : ExitNotAllOk;
}

int RunCreate(const TCommandLine& line, std::FILE* out, std::FILE* err)
{
  QStringList paths;
  QSet<QString> seen;
  const auto add = [&paths, &seen](const QString& path) {
    if (!seen.contains(path)) {
      seen.insert(path);
      paths.append(path);
    }
  };
  for (const QString& given : line.Paths) {
    const QString path = AbsolutePath(given);
    if (!::FolderExists(path)) {
      add(path);
      continue;
    }
    TFolderScan scan(add, [] { return false; });
    scan.Run(path);
    for (const QString& folder : scan.UnreadableFolders())
      write(
          err,
          QStringLiteral("velmora: cannot read the folder \"%1\"; the files in it are not in the list\n").arg(folder));
  }

  QList<TListFileLine> lines;
  lines.reserve(paths.size());
  bool allOk = true;
  const std::vector<THashAlgorithm> algorithms(static_cast<std::size_t>(paths.size()), line.Algorithm);
  hashAll(paths, algorithms, err, [&](int i, const TChecksumResult& result) {
    allOk = allOk && result.Kind == TChecksumResult::TKind::Digest;
    lines.append({paths[i], TChecksumText(result).Text(), line.Algorithm});
  });

  const bool velmoraForm = line.Form == TCommandLine::TListForm::Velmora;
  QList<TListFileLine> kept;
  for (const TListFileLine& entry : lines) {
    if (velmoraForm ? ListFileCanHold(entry.Path) : IsDigestOf(entry.Checksum, line.Algorithm))
      kept.append(entry);
    else
      write(err, QStringLiteral("velmora: \"%1\" is left out: %2\n")
                     .arg(Sha1sumPrintedName(entry.Path), velmoraForm ? QStringLiteral("its path holds a line break")
                                                                      : QStringLiteral("it has no checksum")));
  }
  allOk = allOk && kept.size() == lines.size();
  const QByteArray bytes = line.Form == TCommandLine::TListForm::Sum   ? EncodeSumFile(kept)
                           : line.Form == TCommandLine::TListForm::Tag ? EncodeTaggedFile(kept)
                                                                       : EncodeListFile(kept);
  if (line.Output.isEmpty()) {
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out) !=
            static_cast<std::size_t>(bytes.size()) ||
        std::fflush(out) != 0) {
      write(err, QStringLiteral("velmora: cannot write the list\n"));
      return ExitTrouble;
    }
  } else if (const TFileResult written = ReplaceFile(AbsolutePath(line.Output), bytes); !written) {
    write(err, QStringLiteral("velmora: cannot write the list \"%1\": %2\n").arg(line.Output, written.Reason));
    return ExitTrouble;
  }
  return allOk ? ExitAllOk : ExitNotAllOk;
}
