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

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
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

namespace {

// A list's lines, those it could not read, and why it could not be read at all.
struct TListRead {
  TFileResult Result{true, QString()};
  QList<TListFileLine> Entries;
  QList<qsizetype> SkippedLines;
};

constexpr qsizetype ListBlockSize = 1 << 16;

TListRead readList(const QString& list)
{
  TListRead read;
  // Relative paths of a list on standard input are relative to the current folder.
  TListFileReader reader(list == u"-" ? QString() : FolderPart(list));
  if (list == u"-") {
    QByteArray block(ListBlockSize, Qt::Uninitialized);
    std::size_t size = 0;
    while ((size = std::fread(block.data(), 1, std::size_t(block.size()), stdin)) > 0)
      read.Entries.append(reader.Read(QByteArrayView(block.constData(), qsizetype(size))));
    if (std::ferror(stdin) != 0)
      read.Result = {false, QString::fromLocal8Bit(std::strerror(errno))};
  } else {
    TRegularFileReader file;
    read.Result = file.Open(list);
    QByteArray block;
    while (read.Result && (read.Result = file.Read(block, ListBlockSize)) && !block.isEmpty())
      read.Entries.append(reader.Read(block));
  }
  read.Entries.append(reader.Finish());
  read.SkippedLines = reader.SkippedLines();
  return read;
}

} // namespace

int RunCheck(const TCommandLine& line, std::FILE* out, std::FILE* err)
{
  bool listUnreadable = false;
  bool listEmpty = false;
  bool linesSkipped = false;
  QStringList paths;
  QStringList references;
  std::vector<THashAlgorithm> algorithms;
  QHash<QString, int> indexOfPath;
  // For each list that was read, its name and the files its lines name.
  QList<std::pair<QString, QList<int>>> listFiles;
  for (const QString& list : line.Paths) {
    const QString name = list == u"-" ? QStringLiteral("standard input") : list;
    const TListRead read = readList(list);
    if (!read.Result) {
      if (list == u"-")
        write(err, QStringLiteral("velmora: cannot read standard input: %1\n").arg(read.Result.Reason));
      else
        write(err, QStringLiteral("velmora: cannot read the list \"%1\": %2\n").arg(list, read.Result.Reason));
      listUnreadable = true;
      continue;
    }
    linesSkipped = linesSkipped || !read.SkippedLines.isEmpty();
    if (line.Warn) {
      for (const qsizetype number : read.SkippedLines)
        write(err, QStringLiteral("velmora: %1: %2: improperly formatted checksum line\n").arg(name).arg(number));
    }
    // Checking nothing would pass; a list that says nothing the reader understands has failed.
    if (read.Entries.isEmpty()) {
      write(err, QStringLiteral("velmora: %1: no checksum lines found\n").arg(name));
      listEmpty = true;
      continue;
    }
    const std::optional<THashAlgorithm> listAlgorithm =
        list == u"-" ? std::nullopt : AlgorithmFromListName(list);
    QList<int> files;
    // As Import adds them: the first line of a path wins.
    for (const TListFileLine& entry : read.Entries) {
      if (const auto known = indexOfPath.constFind(entry.Path); known != indexOfPath.cend()) {
        files.append(*known);
        continue;
      }
      files.append(int(paths.size()));
      indexOfPath.insert(entry.Path, int(paths.size()));
      paths.append(entry.Path);
      references.append(entry.Checksum);
      algorithms.push_back(LineAlgorithm(entry, listAlgorithm, THashAlgorithm::SHA1));
    }
    listFiles.append({name, files});
  }

  // Counted by verdict, in the order of the enumeration.
  std::array<qsizetype, 5> counts{};
  std::vector<bool> verified(static_cast<std::size_t>(paths.size()), false);
  hashAll(paths, algorithms, err, [&](int i, const TChecksumResult& result) {
    const TVerdict verdict = VerdictOf(TChecksumText(references[i]), TChecksumText(result)).value_or(TVerdict::New);
    if (line.IgnoreMissing && result.Kind == TChecksumResult::TKind::NotFound)
      return;
    verified[static_cast<std::size_t>(i)] = true;
    ++counts[static_cast<std::size_t>(verdict)];
    if (!line.Status && (!line.Quiet || verdict != TVerdict::Unchanged))
      write(out, Sha1sumPrintedName(paths[i]) + QStringLiteral(": ") + VerdictWord(verdict).toString() + u'\n');
  });
  std::fflush(out);

  // With --ignore-missing a list may have had every file left out: then it verified nothing.
  bool listUnverified = false;
  if (line.IgnoreMissing) {
    for (const auto& [name, files] : listFiles) {
      if (std::none_of(files.begin(), files.end(), [&verified](int i) { return verified[std::size_t(i)]; })) {
        write(err, QStringLiteral("velmora: %1: no file was verified\n").arg(name));
        listUnverified = true;
      }
    }
  }

  const qsizetype checked = std::count(verified.begin(), verified.end(), true);
  const bool allOk = counts[static_cast<std::size_t>(TVerdict::Unchanged)] == checked;
  const int status = listUnreadable                                                      ? ExitTrouble
                     : listEmpty || listUnverified || (line.Strict && linesSkipped) || !allOk ? ExitNotAllOk
                                                                                            : ExitAllOk;
  // --status tells by the exit status alone; --quiet tells of nothing when all is well.
  if (line.Status || (line.Quiet && status == ExitAllOk))
    return status;
  const auto count = [&counts](TVerdict verdict) { return grouped(counts[static_cast<std::size_t>(verdict)]); };
  QString summary = QStringLiteral("%1 %2: %3 OK, %4 changed, %5 not found, %6 unreadable")
                        .arg(grouped(checked), checked == 1 ? QStringLiteral("file") : QStringLiteral("files"),
                             count(TVerdict::Unchanged), count(TVerdict::Changed), count(TVerdict::NotFound),
                             count(TVerdict::Unreadable));
  // Files the list holds no checksum for are told of only when there are some, as in the window.
  if (counts[static_cast<std::size_t>(TVerdict::New)] > 0)
    summary += QStringLiteral(", %1 new").arg(count(TVerdict::New));
  write(err, summary + u'\n');
  return status;
}

int RunCreate(const TCommandLine& line, std::FILE* out, std::FILE* err)
{
  QStringList paths;
  QSet<QString> seen;
  // The list being written holds no checksum of itself.
  if (!line.Output.isEmpty())
    seen.insert(AbsolutePath(line.Output));
  const auto add = [&paths, &seen](const QString& path) {
    if (!seen.contains(path)) {
      seen.insert(path);
      paths.append(path);
    }
  };
  // A list that misses a file must not pass for a whole one: whatever is left out is said, and fails the run.
  bool allOk = true;
  for (const QString& given : line.Paths) {
    const QString path = AbsolutePath(given);
    if (!::FolderExists(path)) {
      add(path);
      continue;
    }
    std::vector<std::pair<QByteArray, QString>> found;
    TFolderScan scan([&found](const QString& file) { found.emplace_back(EncodeEscapedUtf8(file), file); },
                     [] { return false; });
    scan.Run(path);
    // A list made twice of the same files is the same list, whatever order the file system keeps.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [bytes, file] : found)
      add(file);
    for (const TUnreadEntry& unread : scan.Unreadable()) {
      allOk = false;
      write(err, (unread.Folder ? QStringLiteral("velmora: cannot read the folder \"%1\": %2; the files in it are not "
                                                 "in the list\n")
                                : QStringLiteral("velmora: cannot read \"%1\": %2; it is not in the list\n"))
                     .arg(Sha1sumPrintedName(unread.Path), unread.Reason));
    }
  }

  QList<TListFileLine> lines;
  lines.reserve(paths.size());
  std::vector<bool> hashed;
  hashed.reserve(static_cast<std::size_t>(paths.size()));
  const std::vector<THashAlgorithm> algorithms(static_cast<std::size_t>(paths.size()), line.Algorithm);
  hashAll(paths, algorithms, err, [&](int i, const TChecksumResult& result) {
    hashed.push_back(result.Kind == TChecksumResult::TKind::Digest);
    lines.append({paths[i], TChecksumText(result).Text(), line.Algorithm});
  });

  // The hash keeps no reason for a failure; asked again, the system gives its words for most.
  const auto unhashedReason = [](const QString& path) {
    TRegularFileReader file;
    const TFileResult opened = file.Open(path);
    return opened ? QStringLiteral("it changed while it was read, or a read failed") : opened.Reason;
  };
  const bool velmoraForm = line.Form == TCommandLine::TListForm::Velmora;
  QList<TListFileLine> kept;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const TListFileLine& entry = lines[i];
    // The program's own form keeps the file with its "ERROR" or "Not exists"; the tools' forms have no place for it.
    if (!hashed[static_cast<std::size_t>(i)]) {
      allOk = false;
      write(err, QStringLiteral("velmora: cannot read the file \"%1\": %2%3\n")
                     .arg(Sha1sumPrintedName(entry.Path), unhashedReason(entry.Path),
                          velmoraForm ? QString() : QStringLiteral("; it is not in the list")));
    }
    if (velmoraForm ? ListFileCanHold(entry.Path) : hashed[static_cast<std::size_t>(i)])
      kept.append(entry);
    else if (velmoraForm)
      write(err, QStringLiteral("velmora: \"%1\" is left out: its path holds a line break\n")
                     .arg(Sha1sumPrintedName(entry.Path)));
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
