#include "command_line/ConsoleRuns.h"

#include "checksum_list/Audit.h"
#include "checksum_list/FileChecksum.h"
#include "checksum_list/FolderScan.h"
#include "checksum_list/GenerateRun.h"
#include "checksum_list/HashPipeline.h"
#include "checksum_list/Verdict.h"
#include "file_system/DiskKind.h"
#include "file_system/FileResult.h"
#include "file_system/FileStatus.h"
#include "file_system/PathText.h"
#include "file_system/RegularFile.h"
#include "file_system/ReplaceFile.h"
#include "list_files/ListFileCodec.h"
#include "list_files/ListFileUpdate.h"
#include "text/EscapedUtf8.h"

#include <QDir>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Jobs a worker takes at once: small files among them are opened, read and closed together.
constexpr int ConsoleBatch = 32;
// Jobs done ahead of the one whose result is written: enough for the workers not to wait for this
// thread, which looks for results once a millisecond.
constexpr int ConsoleAhead = 2048;

// Names longer than this are written a piece at a time.
constexpr qsizetype LongName = 64 * 1024;

void write(std::FILE* stream, QStringView text)
{
  // A name of 100 MB is never held again whole as bytes; a pair of surrogates is never cut in two.
  QByteArray bytes;
  for (qsizetype at = 0; at < text.size();) {
    qsizetype size = std::min(LongName, text.size() - at);
    if (at + size < text.size() && text[at + size - 1].isHighSurrogate())
      --size;
    bytes.resize(0);
    AppendEscapedUtf8(text.sliced(at, size), bytes);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    at += size;
  }
}

// A line that names a file: the name is written as it is, never copied into a longer text, so a
// name of 100 MB costs its bytes once.
void writeNamed(std::FILE* stream, QStringView before, QStringView name, QStringView after)
{
  write(stream, before);
  write(stream, name);
  write(stream, after);
}

QString grouped(qsizetype number)
{
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(number);
}

QString shownSize(std::uint64_t bytes)
{
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

// The system's words for a failure, or for the last one.
QString failureText(int error = errno)
{
  return error != 0 ? FileResultOf(error).Reason : QStringLiteral("Cannot be read");
}

// A reader that went away (`velmora -c LIST | head -1`) wants no more: the run ends, with no word of it.
void writeFailure(std::FILE* err, const QString& what, int error)
{
  if (error != EPIPE)
    write(err, QStringLiteral("velmora: %1: %2\n").arg(what, failureText(error)));
}

// A name as the checkers print it: behind a backslash, with its backslashes, line feeds and carriage
// returns escaped, only when it holds a line feed, which would otherwise end its line early.
QString printedName(const QString& name)
{
  return name.contains(u'\n') ? Sha1sumPrintedName(name) : name;
}

// The shell's verdict, as the window's: only a path that names nothing is not found; one that exists
// and cannot be hashed (a folder, a loop of links, a file in a closed folder) is unreadable. Learnt,
// when given, is the algorithm the list being checked was found to hold bare digits of.
TChecksumResult shellChecksum(const THashTarget& target, const THashPipeline::TProgress& progress,
                              TLearntAlgorithm* learnt = nullptr)
{
  static const THashPipeline::TJob fileChecksum = [](const THashTarget& file, const THashPipeline::TProgress& read) {
    return FileChecksum(file.Path, file.Algorithm, read);
  };
  TChecksumResult result = TargetChecksum(fileChecksum, target, progress, learnt);
  if (result.Kind != TChecksumResult::TKind::Digest)
    result.Kind = NamesNothing(target.Path, result.Error) ? TChecksumResult::TKind::NotFound
                                                          : TChecksumResult::TKind::Unreadable;
  return result;
}

// "12 of 20,000 files, 3.4 GB read" on one line of a terminal, rewritten at most ten times a
// second, and taken away before any other line is written to the terminal.
class TProgressLine {
public:
  // A run shorter than a tenth of a second shows none.
  explicit TProgressLine(std::FILE* err)
      : FErr(err), FShown(::isatty(::fileno(err)) == 1), FLast(std::chrono::steady_clock::now())
  {
  }
  ~TProgressLine() { Clear(); }

  // Files done of Total, and bytes read.
  void Show(qsizetype done, qsizetype total, std::uint64_t bytes)
  {
    if (!FShown)
      return;
    const auto now = std::chrono::steady_clock::now();
    if (now - FLast < 100ms)
      return;
    FLast = now;
    write(FErr, QStringLiteral("\r\033[K%1 of %2 files, %3 read").arg(grouped(done), grouped(total), shownSize(bytes)));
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
  bool FShown;
  bool FVisible = false;
  std::chrono::steady_clock::time_point FLast;
};

// How the shell's pipelines hash: as many workers as processors, far ahead of the results written,
// small files read together.
THashPipeline::TOptions shellPipelineOptions()
{
  return {GenerateWorkerCount(), ConsoleAhead, &WaitsForRotatingDisk, {}, ConsoleBatch, &ReadFilesAhead};
}

// Hashes the files in order with one algorithm, several at once, and hands each result to Done in that order.
template <typename Done>
void hashAll(const QStringList& paths, THashAlgorithm algorithm, std::FILE* err, Done done)
{
  TProgressLine progress(err);
  const int count = int(paths.size());
  THashPipeline pipeline(
      count,
      [&paths, algorithm](int i) {
        return THashTarget{paths[i], algorithm};
      },
      [](const THashTarget& target, const THashPipeline::TProgress& progress) {
        return shellChecksum(target, progress);
      },
      [] {}, shellPipelineOptions());
  for (int i = 0; i < count; ++i) {
    pipeline.Advance(i);
    // Polled, not waited for: waking this thread for every small file would cost more than its hash.
    // The first looks come soon, so that a check of one small file does not wait a millisecond twice.
    std::optional<TChecksumResult> result;
    auto pause = 50us;
    while (!(result = pipeline.Take(i))) {
      std::this_thread::sleep_for(pause);
      pause = std::min<decltype(pause)>(2 * pause, 1ms);
      progress.Show(i, count, pipeline.BytesDone());
    }
    done(i, *result);
  }
}

} // namespace

namespace {

constexpr qsizetype ListBlockSize = 1 << 16;
// Lines checked together: the list is read as it is checked, never held whole, and the files of
// these lines are hashed as one run, each file once however many of its lines name it.
constexpr qsizetype LinesPerBatch = 8192;
// How few files the last batch has left when they are waited for rather than polled.
constexpr std::size_t LastFilesWaitedFor = 64;

// A list read block by block from its file or standard input.
class TListSource {
public:
  explicit TListSource(const QString& list) : FStdin(list == u"-")
  {
    if (!FStdin)
      FResult = FFile.Open(list);
  }
  const TFileResult& Result() const { return FResult; }
  // The next block; empty at the end or on a failure (Result then says why).
  QByteArray Next()
  {
    QByteArray block;
    if (!FResult)
      return block;
    if (!FStdin) {
      FResult = FFile.Read(block, ListBlockSize);
      return FResult ? block : QByteArray();
    }
    block.resize(ListBlockSize);
    const std::size_t size = std::fread(block.data(), 1, std::size_t(block.size()), stdin);
    if (size == 0 && std::ferror(stdin) != 0)
      FResult = {false, failureText()};
    block.resize(qsizetype(size));
    return block;
  }

private:
  bool FStdin;
  TFileResult FResult{true, QString()};
  TRegularFileReader FFile;
};

// One line of a list to check: what the line says its checksum is, the job that hashes the file it
// names, and the name as the list writes it, which its verdict prints.
struct TCheckLine {
  QString Reference;
  int Target;
  // The name as the list writes it: the end of the target's path from NameStart on, which a long
  // name is held in once; Name, where the path is not made so (a "./" before the name left out).
  QString Name;
  qsizetype NameStart = 0;
  // --update: the line's number in the list.
  qsizetype Number = 0;
};

// Lines whose files are being hashed: their lines, the files they name, each file's result once it
// has come, and how far they have been told.
struct TCheckBatch {
  std::vector<TCheckLine> Lines;
  std::vector<THashTarget> Targets;
  std::vector<std::optional<TChecksumResult>> Results;
  std::size_t LinesTold = 0;
  int TargetsDone = 0;
  std::unique_ptr<THashPipeline> Pipeline;
};

// What a check run has found so far.
struct TCheckTally {
  // The files checked, by verdict, and (--audit) gone files found under another name.
  TRunCounts Files;
  // Files hashed and their bytes read, for the progress shown.
  qsizetype Hashed = 0;
  std::uint64_t BytesRead = 0;
  qsizetype ImproperLines = 0;
  // --audit: folders that could not be read.
  qsizetype UnreadFolders = 0;
  // --update: what the written lists still hold unsettled (changed lines kept, gone ones kept, new
  // files that could not be added), and the lists that could not be written.
  qsizetype Unsettled = 0;
  qsizetype UnwrittenLists = 0;
  // The first failure to write a result: the errno value.
  std::optional<int> WriteFailure;
};

class TCheckRun {
public:
  TCheckRun(const TCommandLine& line, std::FILE* out, std::FILE* err)
      : FLine(line), FOut(out), FErr(err), FProgress(err)
  {
  }

  // Checks every line of the list; false when the list could not be read (part of it may have
  // been checked).
  bool CheckList(const QString& list, bool& checkedNothing);
  TCheckTally& Tally() { return FTally; }

private:
  // The lines gathered so far start being hashed, while more are read.
  void startBatch();
  // Takes the results come of the oldest batch hashed and prints a verdict for each line whose
  // result is there, in the list's order; false once a result cannot be written. A batch all told goes.
  bool tellReady(bool& verified);
  // Shows how far the files are hashed.
  void showProgress();
  void warn(const QString& text)
  {
    FProgress.Clear();
    write(FErr, QStringLiteral("velmora: ") + text + u'\n');
  }
  // --audit: the files under the list's folder that no line names, and the gone lines paired with them.
  void auditFolder(const QString& list);
  // --update: the list written again with what the audit found; false when it could not be.
  bool updateList(const QString& list, TLinesForm form);
  // --update: line Number of the list becomes the path, as the list names it, with the checksum.
  void rewriteLine(qsizetype number, QStringView name, const QString& checksum, THashAlgorithm algorithm)
  {
    FLineEdits.push_back({number, EncodeEscapedUtf8(name), checksum, algorithm});
  }
  // Prints a result line, and tells whether it could be written. A name with a line feed is written
  // as the checkers print it (printedName); any other as it stands.
  bool tell(QStringView name, QStringView word);
  // Says on standard error why a file has no checksum: the system's words for Error. The name is
  // printed as the checkers print it (printedName).
  void tellWhy(QStringView name, int error)
  {
    FProgress.Clear();
    writeNamed(FErr, u"velmora: ", name.contains(u'\n') ? QStringView(printedName(name.toString())) : name,
               QStringLiteral(": ") + failureText(error) + u'\n');
  }
  // The file a line names (ListedFile), absolute, as the folder's scan gives it: a relative one is
  // the list's folder's, which the path begins with.
  QString listedPath(const QString& file) const
  {
    return QDir::cleanPath(file.startsWith(u'/') ? file : FRoot + u'/' + file.sliced(FFolder.size()));
  }

  const TCommandLine& FLine;
  std::FILE* FOut;
  std::FILE* FErr;
  // The line tell writes, its bytes kept from one line to the next.
  QByteArray FTold;
  TProgressLine FProgress;
  TCheckTally FTally;
  // The batch being gathered: its lines, and the files they name with the algorithm each is checked with.
  std::vector<TCheckLine> FLines;
  std::vector<THashTarget> FTargets;
  QHash<std::pair<QString, int>, int> FTargetOf;
  // The list being checked was found to hold another algorithm's bare digits than those tried first
  // (BLAKE2b's where SHA-512's were): its files from now on try that one first, on every worker.
  TLearntAlgorithm FLearnt{NothingLearnt};
  // The batches being hashed, oldest first: while one is, the next is read and may start too.
  std::deque<std::unique_ptr<TCheckBatch>> FRunning;
  // --audit, for the list being read: its folder (absolute), every file its lines name, the algorithm
  // new files are hashed with, and the lines whose files are gone, held back until the folder is seen.
  // Each gone line's printed name and the reason its file was not found, beside it.
  struct TGoneName {
    QString Name;
    int Error;
    // --update: the line's number, and whether its path was absolute.
    qsizetype Number;
    bool Absolute;
    // Its bare digits may be of another algorithm of their size.
    bool Ambiguous;
  };
  bool FUpdate = FLine.Mode == TCommandLine::TMode::Update;
  bool FAudit = FLine.Mode == TCommandLine::TMode::Audit || FUpdate;
  // The list being read: its folder as the list is named (empty for standard input), and, for
  // --audit, that folder absolute.
  QString FFolder;
  QString FRoot;
  // --audit: the algorithm new files are hashed with, once the folder has been looked through; and
  // meanwhile the lines of ambiguous digits whose files matched, by first algorithm and the one matched.
  TAuditAlgorithm FNewFilesAlgorithm;
  QHash<std::size_t, std::size_t> FVerifiedLines;
  std::unique_ptr<TFolderAudit> FFolderAudit;
  std::vector<TAuditLine> FGone;
  std::vector<TGoneName> FGoneNames;
  // --update, for the list being read: its bytes, its lines to write anew (no Checksum: to leave
  // out), and the new files' lines, each with the name's bytes as the list is to write it.
  struct TLineEdit {
    qsizetype Number;
    QByteArray NameBytes;
    QString Checksum;
    THashAlgorithm Algorithm;
  };
  QByteArray FListBytes;
  std::vector<TLineEdit> FLineEdits;
  std::vector<TLineEdit> FNewLines;
  bool FNewNamesAbsolute = false;
  std::optional<THashAlgorithm> FListAlgorithm;
};

bool TCheckRun::updateList(const QString& list, TLinesForm form)
{
  if (FLineEdits.empty() && FNewLines.empty()) {
    if (!FLine.Status)
      warn(QStringLiteral("\"%1\" is left as it was: nothing to add or write anew").arg(list));
    return true;
  }
  TListFileUpdate update(std::exchange(FListBytes, QByteArray()), form, ListNameForm(list));
  if (!FNewLines.empty() && FNewFilesAlgorithm.Learnt(FNewLines.front().Algorithm))
    update.TakeBareDigitsAs(FNewLines.front().Algorithm);
  // Lines of two forms in one list would be read by no tool as the list's: the list is left as it was.
  if (!FNewLines.empty() && !update.CanAdd(FNewLines.front().Algorithm)) {
    ++FTally.UnwrittenLists;
    const QString tag = QString::fromLatin1(TagBytes(FNewLines.front().Algorithm));
    warn(!update.NewLinesForm()
             ? QStringLiteral("cannot update \"%1\": its lines are in two forms, tagged and untagged, and a new "
                              "line would be in one of them; it is left as it was")
                   .arg(list)
             : QStringLiteral("cannot update \"%1\": new files' %2 checksums would be untagged digits there, read "
                              "as another algorithm's; it is left as it was")
                   .arg(list, tag));
    FLineEdits.clear();
    FNewLines.clear();
    return false;
  }
  qsizetype added = 0;
  qsizetype rewritten = 0;
  qsizetype left = 0;
  for (const TLineEdit& edit : FLineEdits) {
    if (edit.Checksum.isNull()) {
      update.Drop(edit.Number);
      ++left;
    } else if (update.Replace(edit.Number, edit.NameBytes, edit.Checksum, edit.Algorithm)) {
      ++rewritten;
    } else {
      ++FTally.Unsettled;
      warn(QStringLiteral("%1: the list cannot hold this name; its line is kept as it was")
               .arg(printedName(DecodeEscapedUtf8(edit.NameBytes))));
    }
  }
  for (const TLineEdit& line : FNewLines) {
    if (update.Append(line.NameBytes, line.Checksum, line.Algorithm)) {
      ++added;
    } else {
      ++FTally.Unsettled;
      warn(QStringLiteral("%1: the list cannot hold this name; it is not added")
               .arg(printedName(DecodeEscapedUtf8(line.NameBytes))));
    }
  }
  FLineEdits.clear();
  FNewLines.clear();
  if (!update.Changed())
    return true;
  // As Export writes a list: the old one stays whole until the new one is.
  if (const TWriteResult written = ReplaceFile(AbsolutePath(list), update.Bytes()); !written) {
    ++FTally.UnwrittenLists;
    warn(QStringLiteral("cannot write the list \"%1\": %2").arg(list, WriteFailureText(written)));
    return false;
  }
  if (!FLine.Status) {
    warn(QStringLiteral("\"%1\" updated: %2 %3 added, %4 written anew, %5 left out")
             .arg(list, grouped(added), added == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
                  grouped(rewritten), grouped(left)));
  }
  return true;
}

bool TCheckRun::tell(QStringView name, QStringView word)
{
  FProgress.Clear();
  // One write of the whole line; a long name goes first on its own, never held whole as bytes.
  FTold.resize(0);
  const QString escaped = name.contains(u'\n') ? printedName(name.toString()) : QString();
  const QStringView printed = escaped.isNull() ? name : QStringView(escaped);
  if (printed.size() > LongName)
    write(FOut, printed);
  else
    AppendEscapedUtf8(printed, FTold);
  FTold.append(": ");
  AppendEscapedUtf8(word, FTold);
  FTold.append('\n');
  std::fwrite(FTold.constData(), 1, std::size_t(FTold.size()), FOut);
  if (std::ferror(FOut) != 0) {
    FTally.WriteFailure = errno;
    return false;
  }
  return true;
}

void TCheckRun::auditFolder(const QString& list)
{
  // The folder was scanned while the lines were hashed. Other lists are not files to keep: each
  // changes whenever it is brought up to date.
  const TFolderAudit::TFound found = FFolderAudit->Finish();
  FFolderAudit.reset();
  const std::vector<QString>& scanned = found.Unlisted;
  for (const TUnreadEntry& unread : found.Unreadable) {
    ++FTally.UnreadFolders;
    warn(QStringLiteral("cannot read \"%1\": %2; what is in it was not looked at")
             .arg(printedName(unread.Path), unread.Reason));
  }
  // The scan kept only the files no line names.
  const std::vector<QString> unlisted = UnlistedFiles(scanned, list == u"-" ? QString() : AbsolutePath(list));
  std::vector<TAuditFile> files(unlisted.size());
  std::vector<int> errors(unlisted.size());
  // The files' verdicts tell what the list's bare digits are (a b3sum list under any name).
  FNewFilesAlgorithm = found.Algorithm;
  for (auto verified = FVerifiedLines.cbegin(); verified != FVerifiedLines.cend(); ++verified)
    FNewFilesAlgorithm.Verified(THashAlgorithm(verified.key() / AlgorithmValueCount),
                                THashAlgorithm(verified.key() % AlgorithmValueCount), verified.value());
  const THashAlgorithm algorithm = FNewFilesAlgorithm.Most(FListAlgorithm.value_or(THashAlgorithm::SHA1));
  // A gone line's bare digits are of the algorithm the list's others were verified as.
  for (std::size_t i = 0; i < FGone.size(); ++i) {
    if (FGoneNames[i].Ambiguous)
      FGone[i].Algorithm = FNewFilesAlgorithm.Resolved(FGone[i].Algorithm);
  }
  hashAll(QStringList(unlisted.begin(), unlisted.end()), algorithm, FErr,
          [&files, &errors, &unlisted](int i, const TChecksumResult& result) {
            files[std::size_t(i)] = {unlisted[std::size_t(i)], TChecksumText(result)};
            errors[std::size_t(i)] = result.Error;
          });
  const std::vector<TMovedPair> pairs = PairMoved(FGone, files, algorithm);
  std::vector<std::optional<std::size_t>> movedTo(FGone.size());
  std::vector<bool> fileMoved(files.size());
  for (const TMovedPair& pair : pairs) {
    movedTo[pair.Line] = pair.File;
    fileMoved[pair.File] = true;
  }
  // New files are named relative to the list's folder, as a list names them.
  const qsizetype under = FRoot.endsWith(u'/') ? FRoot.size() : FRoot.size() + 1;
  const auto newName = [&files, under](std::size_t i) { return printedName(files[i].Path.sliced(under)); };
  for (std::size_t i = 0; i < FGone.size(); ++i) {
    if (movedTo[i]) {
      FTally.Files.AddMoved();
      // The line follows its file, written as it was: absolute, or relative to the list's folder.
      if (FUpdate) {
        const QString& path = files[*movedTo[i]].Path;
        rewriteLine(FGoneNames[i].Number, FGoneNames[i].Absolute ? path : path.sliced(under), FGone[i].Reference.Text(),
                    FGone[i].Algorithm);
      }
      if (!FLine.Status && !tell(FGoneNames[i].Name, QStringLiteral("MOVED to ") + newName(*movedTo[i])))
        return;
      continue;
    }
    if (FUpdate && FLine.ForgetMissing)
      FLineEdits.push_back({FGoneNames[i].Number, {}, QString(), FGone[i].Algorithm});
    FTally.Files.Add(TVerdict::NotFound);
    tellWhy(FGoneNames[i].Name, FGoneNames[i].Error);
    if (!FLine.Status && !tell(FGoneNames[i].Name, VerdictWord(TVerdict::NotFound)))
      return;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (fileMoved[i])
      continue;
    const TVerdict verdict = VerdictOf(TChecksumText(), files[i].Current).value_or(TVerdict::Unreadable);
    FTally.Files.Add(verdict);
    if (FUpdate && verdict == TVerdict::New) {
      FNewLines.push_back({0, EncodeEscapedUtf8(FNewNamesAbsolute ? files[i].Path : files[i].Path.sliced(under)),
                           files[i].Current.Text(), algorithm});
    }
    if (verdict != TVerdict::New)
      tellWhy(newName(i), errors[i]);
    if (!FLine.Status && !tell(newName(i), VerdictWord(verdict)))
      return;
  }
}

bool TCheckRun::CheckList(const QString& list, bool& checkedNothing)
{
  const bool fromStdin = list == u"-";
  const QString name = fromStdin ? QStringLiteral("standard input") : list;
  // Relative names are the list's folder's, whichever way the list itself is named; those of a
  // list on standard input are the current folder's.
  const QString folder = fromStdin ? QString() : FolderPart(list);
  FFolder = folder;
  const TListNameForm named = fromStdin ? TListNameForm() : ListNameForm(list);
  const std::optional<THashAlgorithm> listAlgorithm = named.Algorithm;
  TListSource source(list);
  TListFileReader reader(QString(), named.TieBreak, listAlgorithm);
  reader.KeepLinesAfterNul();
  FLearnt = NothingLearnt;
  FListAlgorithm = listAlgorithm;
  if (FUpdate) {
    reader.KeepLineNumbers();
    FListBytes.clear();
    FLineEdits.clear();
    FNewLines.clear();
  }
  qsizetype absoluteLines = 0;
  if (FAudit) {
    // A list on standard input is the current folder's.
    FRoot = AbsolutePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Its folder is scanned beside the hashing, not after it.
    FFolderAudit = std::make_unique<TFolderAudit>(FRoot);
    FNewFilesAlgorithm = TAuditAlgorithm();
    FVerifiedLines.clear();
    FGone.clear();
    FGoneNames.clear();
  }
  qsizetype lineCount = 0;
  qsizetype warned = 0;
  bool verified = false;
  bool ended = false;
  const auto readBlock = [&] {
    const QByteArray block = source.Next();
    ended = block.isEmpty();
    if (FUpdate)
      FListBytes += block;
    QList<TListFileLine> entries = ended ? reader.Finish() : reader.Read(block);
    const QList<qsizetype> numbers = reader.TakeLineNumbers();
    for (qsizetype i = 0; i < entries.size(); ++i) {
      TListFileLine& entry = entries[i];
      const qsizetype number = FUpdate ? numbers[i] : 0;
      ++lineCount;
      const bool absolute = entry.Path.startsWith(u'/');
      absoluteLines += absolute ? 1 : 0;
      const TLineAlgorithm algorithm = LineAlgorithmOf(entry, listAlgorithm, THashAlgorithm::SHA1);
      QString path = ListedFile(folder, entry.Path);
      // The name is held as the end of its path where it is one: a long name is then held once.
      const bool named = QStringView(path).endsWith(entry.Path);
      const qsizetype nameStart = named ? path.size() - entry.Path.size() : 0;
      if (named)
        entry.Path = QString();
      if (FAudit)
        FFolderAudit->AddLine(path, folder.size(), absolute, entry.Checksum, algorithm.Algorithm,
                              algorithm.Otherwise.has_value());
      // A line whose digits may be of two algorithms is checked against its own checksum: its job is its own.
      if (algorithm.Otherwise) {
        FLines.push_back({entry.Checksum, int(FTargets.size()), std::move(entry.Path), nameStart, number});
        FTargets.push_back({std::move(path), algorithm.Algorithm, algorithm.Otherwise, TChecksumText(entry.Checksum)});
        continue;
      }
      // One look in the table, which holds each target's index plus one: 0 is a path not met yet.
      int& known = FTargetOf[{path, int(algorithm.Algorithm)}];
      if (known == 0) {
        known = int(FTargets.size()) + 1;
        FTargets.push_back({std::move(path), algorithm.Algorithm});
      }
      FLines.push_back({std::move(entry.Checksum), known - 1, std::move(entry.Path), nameStart, number});
    }
    if (FAudit)
      FFolderAudit->Hand();
    if (FLine.Warn) {
      for (; warned < reader.SkippedLines().size(); ++warned)
        warn(QStringLiteral("%1: %2: improperly formatted checksum line").arg(name).arg(reader.SkippedLines()[warned]));
    }
  };
  // The list is read while the files of the lines read before are hashed: a batch starts as soon as
  // the workers would otherwise wait, the next one beside it when it is full, the list has ended, or
  // every file of the one before has been started.
  auto pause = 50us;
  for (;;) {
    if (!FRunning.empty() && !tellReady(verified))
      break;
    const bool full = qsizetype(FLines.size()) >= LinesPerBatch;
    if (!FLines.empty() &&
        (FRunning.empty() || (FRunning.size() == 1 && (full || ended || FRunning.front()->Pipeline->AllStarted()))))
      startBatch();
    if (!ended && !full) {
      readBlock();
      // Once every line is known, the files no line names are found beside the last lines' hashing.
      // Other lists are not files to keep: each changes whenever it is brought up to date.
      if (ended && FAudit)
        FFolderAudit->End([](const QString& path) { return !IsChecksumListName(path); });
      pause = 50us;
      continue;
    }
    if (FRunning.empty())
      break;
    // Polled, not waited for: waking this thread for every run of results would cost the workers
    // more than it saves. Only the last files of a list are waited for, woken as their results come:
    // a check of one small file then waits for no poll.
    const TCheckBatch& front = *FRunning.front();
    if (FRunning.size() == 1 && front.Targets.size() - std::size_t(front.TargetsDone) <= LastFilesWaitedFor) {
      front.Pipeline->WaitFor(front.TargetsDone, 1ms);
    } else {
      std::this_thread::sleep_for(pause);
      pause = std::min<decltype(pause)>(2 * pause, 1ms);
    }
    showProgress();
  }
  // What is still hashed after a result could not be written is not wanted.
  FRunning.clear();
  if (!source.Result()) {
    warn(fromStdin ? QStringLiteral("cannot read standard input: %1").arg(source.Result().Reason)
                   : QStringLiteral("cannot read the list \"%1\": %2").arg(list, source.Result().Reason));
    return false;
  }
  if (FTally.WriteFailure)
    return true;
  // New files are named as most of the list's lines name theirs: relative to its folder, or absolute.
  // The program's own lists name files absolute, as Export writes them, unless most of their lines do not.
  const TLinesForm form = reader.Form();
  FNewNamesAbsolute = (form == TLinesForm::Velmora || (form == TLinesForm::Undecided && !named.Form)) &&
                      absoluteLines * 2 >= lineCount;
  if (FAudit)
    auditFolder(list);
  const bool filled = FUpdate && lineCount == 0 && !FNewLines.empty();
  if (FUpdate && !FTally.WriteFailure)
    updateList(list, form);
  const qsizetype improper = reader.SkippedLines().size();
  FTally.ImproperLines += improper;
  if (improper > 0 && !FLine.Status)
    warn(improper == 1 ? QStringLiteral("%1: 1 line is improperly formatted").arg(name)
                       : QStringLiteral("%1: %2 lines are improperly formatted").arg(name, grouped(improper)));
  // Checking nothing would pass: a list that says nothing the reader understands has failed, unless
  // it was empty and now holds the folder's files.
  if (filled) {
  } else if (lineCount == 0) {
    warn(QStringLiteral("%1: no checksum lines found").arg(name));
    checkedNothing = true;
  } else if (!verified) {
    // With --ignore-missing every file may have been left out.
    warn(QStringLiteral("%1: no file was verified").arg(name));
    checkedNothing = true;
  }
  return true;
}

void TCheckRun::startBatch()
{
  auto batch = std::make_unique<TCheckBatch>();
  batch->Lines = std::move(FLines);
  batch->Targets = std::move(FTargets);
  batch->Results.resize(batch->Targets.size());
  FLines.clear();
  FTargets.clear();
  FTargetOf.clear();
  // Room for a batch twice this one's size: the next one's lines are not moved again and again as it grows.
  const std::size_t room = std::min(std::size_t(LinesPerBatch), 2 * batch->Lines.size());
  FLines.reserve(room);
  FTargets.reserve(room);
  FTargetOf.reserve(qsizetype(room));
  const std::vector<THashTarget>& targets = batch->Targets;
  batch->Pipeline = std::make_unique<THashPipeline>(
      int(targets.size()), [&targets](int i) { return targets[std::size_t(i)]; },
      [this](const THashTarget& target, const THashPipeline::TProgress& progress) {
        return shellChecksum(target, progress, &FLearnt);
      },
      [] {}, shellPipelineOptions());
  FRunning.push_back(std::move(batch));
}

void TCheckRun::showProgress()
{
  qsizetype total = FTally.Hashed + qsizetype(FTargets.size());
  std::uint64_t bytes = FTally.BytesRead;
  for (const auto& batch : FRunning) {
    total += qsizetype(batch->Targets.size());
    bytes += batch->Pipeline->BytesDone();
  }
  FProgress.Show(FTally.Hashed + FRunning.front()->TargetsDone, total, bytes);
}

bool TCheckRun::tellReady(bool& verified)
{
  TCheckBatch& batch = *FRunning.front();
  // Results come in the order of the files; each line is told as soon as its file's result is there.
  batch.TargetsDone = batch.Pipeline->TakeDone(batch.TargetsDone, batch.Results);
  for (; batch.LinesTold < batch.Lines.size() && batch.Results[std::size_t(batch.Lines[batch.LinesTold].Target)];
       ++batch.LinesTold) {
    const TCheckLine& checked = batch.Lines[batch.LinesTold];
    const THashTarget& target = batch.Targets[std::size_t(checked.Target)];
    const TChecksumResult& result = *batch.Results[std::size_t(checked.Target)];
    const QStringView name = checked.Name.isNull() ? QStringView(target.Path).sliced(checked.NameStart) : checked.Name;
    if (FLine.IgnoreMissing && result.Kind == TChecksumResult::TKind::NotFound)
      continue;
    // A gone file may be found under another name: told once the folder has been looked through.
    if (FAudit && result.Kind == TChecksumResult::TKind::NotFound) {
      verified = true;
      FGone.push_back(
          {listedPath(target.Path), TChecksumText(checked.Reference), target.Algorithm, TChecksumText(result)});
      FGoneNames.push_back({printedName(name.toString()), result.Error, checked.Number, name.startsWith(u'/'),
                            target.Otherwise.has_value()});
      continue;
    }
    const TVerdict verdict = VerdictOf(checked.Reference, result).value_or(TVerdict::New);
    verified = true;
    // What the list's bare digits are is learnt from the files that gave them.
    if (FAudit && target.Otherwise && verdict == TVerdict::Unchanged)
      ++FVerifiedLines[std::size_t(target.Algorithm) * AlgorithmValueCount +
                       std::size_t(result.ByOtherwise.value_or(target.Algorithm))];
    FTally.Files.Add(verdict);
    // A changed file's line takes its new checksum only when asked to; a line without one takes it.
    if (FUpdate && (verdict == TVerdict::New || (verdict == TVerdict::Changed && FLine.AcceptChanged))) {
      rewriteLine(checked.Number, name, TChecksumText(result).Text(),
                  result.ByOtherwise.value_or(target.Algorithm));
    }
    // As the other checkers do, even with --status: the verdict alone does not say what to mend.
    if (result.Kind != TChecksumResult::TKind::Digest)
      tellWhy(name, result.Error);
    if (FLine.Status || (FLine.Quiet && verdict == TVerdict::Unchanged))
      continue;
    if (!tell(name, VerdictWord(verdict)))
      return false;
  }
  if (batch.LinesTold == batch.Lines.size()) {
    FTally.Hashed += qsizetype(batch.Targets.size());
    FTally.BytesRead += batch.Pipeline->BytesDone();
    FRunning.pop_front();
  }
  return true;
}

} // namespace

std::optional<int> RunWithoutWindow(const TCommandLine& line)
{
  switch (line.Mode) {
  case TCommandLine::TMode::Help:
    std::fputs(HelpText().toUtf8().constData(), stdout);
    return ExitAllOk;
  case TCommandLine::TMode::Version:
    std::fputs(VersionText().toUtf8().constData(), stdout);
    return ExitAllOk;
  case TCommandLine::TMode::Mistake:
    std::fprintf(stderr, "velmora: %s\nTry \"velmora --help\" for more.\n",
                 EncodeEscapedUtf8(line.Mistake).constData());
    return ExitTrouble;
  case TCommandLine::TMode::Check:
  case TCommandLine::TMode::Audit:
  case TCommandLine::TMode::Update:
    return RunCheck(line, stdout, stderr);
  case TCommandLine::TMode::Create:
    return RunCreate(line, stdout, stderr);
  case TCommandLine::TMode::Window:
    break;
  }
  return std::nullopt;
}

int RunCheck(const TCommandLine& line, std::FILE* out, std::FILE* err)
{
  // A closed pipe is a write that fails, told by the exit status, not a signal that kills the run.
  std::signal(SIGPIPE, SIG_IGN);
  TCheckRun run(line, out, err);
  bool listUnreadable = false;
  bool checkedNothing = false;
  for (const QString& list : line.Paths) {
    listUnreadable = !run.CheckList(list, checkedNothing) || listUnreadable;
    if (run.Tally().WriteFailure)
      break;
  }
  TCheckTally& tally = run.Tally();
  if (!tally.WriteFailure && std::fflush(out) != 0)
    tally.WriteFailure = errno;
  // Results that could not be written are results nobody saw: the run has failed.
  if (tally.WriteFailure) {
    writeFailure(err, QStringLiteral("cannot write the results"), *tally.WriteFailure);
    return ExitTrouble;
  }
  const auto countOf = [&tally](TVerdict verdict) { return tally.Files.Count(verdict); };
  // An audit passes only when the folder is as its lists say: nothing new, moved or unread either.
  // An update passes when its lists now say what the folder holds: new and moved files are written,
  // and a changed or gone file only when the user said to take its change.
  const bool updated = (line.AcceptChanged ? 0 : countOf(TVerdict::Changed)) +
                           (line.ForgetMissing ? 0 : countOf(TVerdict::NotFound)) + countOf(TVerdict::Unreadable) +
                           tally.Unsettled + tally.UnreadFolders ==
                       0;
  const bool allOk = line.Mode == TCommandLine::TMode::Update
                         ? updated
                         : countOf(TVerdict::Unchanged) == tally.Files.Total() && tally.UnreadFolders == 0;
  const int status = listUnreadable || tally.UnwrittenLists > 0                             ? ExitTrouble
                     : checkedNothing || (line.Strict && tally.ImproperLines > 0) || !allOk ? ExitNotAllOk
                                                                                            : ExitAllOk;
  // --status tells by the exit status alone; --quiet tells of nothing when all is well. Lists that
  // could not be read or held nothing to check have said so: a count of no files would add nothing.
  if (line.Status || (line.Quiet && status == ExitAllOk) ||
      (tally.Files.Total() == 0 && tally.Files.Moved() == 0 && (listUnreadable || checkedNothing)))
    return status;
  const auto count = [&tally](TVerdict verdict) { return grouped(tally.Files.Count(verdict)); };
  const qsizetype checked = tally.Files.Total();
  QString summary = QStringLiteral("%1 %2: %3 OK, %4 changed, %5 not found, %6 unreadable")
                        .arg(grouped(checked), checked == 1 ? QStringLiteral("file") : QStringLiteral("files"),
                             count(TVerdict::Unchanged), count(TVerdict::Changed), count(TVerdict::NotFound),
                             count(TVerdict::Unreadable));
  // Files the list holds no checksum for are told of only when there are some, as in the window.
  const bool audit = line.Mode == TCommandLine::TMode::Audit || line.Mode == TCommandLine::TMode::Update;
  if (tally.Files.Count(TVerdict::New) > 0 || audit)
    summary += QStringLiteral(", %1 new").arg(count(TVerdict::New));
  if (audit)
    summary += QStringLiteral(", %1 moved").arg(grouped(tally.Files.Moved()));
  write(err, summary + u'\n');
  return status;
}

int RunCreate(const TCommandLine& line, std::FILE* out, std::FILE* err)
{
  std::signal(SIGPIPE, SIG_IGN);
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
    // A folder's other lists are no files to keep, as the audit has it: each changes whenever it is brought up to date.
    TFolderScan scan(
        [&found](const QString& file) {
          if (!IsChecksumListName(file))
            found.emplace_back(EncodeEscapedUtf8(file), file);
        },
        [] { return false; });
    scan.Run(path);
    // A list made twice of the same files is the same list, whatever order the file system keeps.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [bytes, file] : found)
      add(file);
    for (const TUnreadEntry& unread : scan.Unreadable() + scan.Skipped()) {
      allOk = false;
      write(err, (unread.Folder ? QStringLiteral("velmora: cannot read the folder \"%1\": %2; the files in it are not "
                                                 "in the list\n")
                                : QStringLiteral("velmora: cannot read \"%1\": %2; it is not in the list\n"))
                     .arg(Sha1sumPrintedName(unread.Path), unread.Reason));
    }
  }

  // Published lists name their files relative to the list's folder, which they are checked in.
  const QString listFolder =
      line.Output.isEmpty() ? AbsolutePath(QStringLiteral(".")) : FolderPart(AbsolutePath(line.Output));
  const QString under = listFolder.endsWith(u'/') ? listFolder : listFolder + u'/';
  const auto writtenPath = [&line, &listFolder, &under](const QString& path) {
    switch (line.PathForm) {
    case TCommandLine::TPathForm::Absolute:
      break;
    case TCommandLine::TPathForm::Relative:
      return RelativePath(listFolder, path);
    case TCommandLine::TPathForm::UnderTheList:
      if (!line.Output.isEmpty() && path.startsWith(under))
        return path.sliced(under.size());
      break;
    }
    return path;
  };
  QList<TListFileLine> lines;
  lines.reserve(paths.size());
  std::vector<bool> hashed;
  hashed.reserve(static_cast<std::size_t>(paths.size()));
  std::vector<int> failures(static_cast<std::size_t>(paths.size()), 0);
  hashAll(paths, line.Algorithm, err, [&](int i, const TChecksumResult& result) {
    hashed.push_back(result.Kind == TChecksumResult::TKind::Digest);
    failures[static_cast<std::size_t>(i)] = result.Error;
    lines.append({paths[i], TChecksumText(result).Text(), line.Algorithm});
  });
  const bool velmoraForm = line.Form == TCommandLine::TListForm::Velmora;
  QList<TListFileLine> kept;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const TListFileLine& entry = lines[i];
    // The program's own form keeps the file with its "ERROR" or "Not exists"; the tools' forms have no place for it.
    if (!hashed[static_cast<std::size_t>(i)]) {
      allOk = false;
      write(err, QStringLiteral("velmora: cannot read the file \"%1\": %2%3\n")
                     .arg(Sha1sumPrintedName(entry.Path), failureText(failures[static_cast<std::size_t>(i)]),
                          velmoraForm ? QString() : QStringLiteral("; it is not in the list")));
    }
    if (velmoraForm ? ListFileCanHold(entry.Path) : hashed[static_cast<std::size_t>(i)])
      kept.append({writtenPath(entry.Path), entry.Checksum, entry.Algorithm});
    else if (velmoraForm)
      write(err, QStringLiteral("velmora: \"%1\" is left out: its path holds a line break\n")
                     .arg(Sha1sumPrintedName(entry.Path)));
  }
  // A name the form cannot hold (SFV's lines cannot begin with ";") is left out, and said so.
  TListFileWriter writer(line.Form);
  for (const TListFileLine& entry : std::as_const(kept)) {
    if (!writer.Add(EncodeEscapedUtf8(entry.Path), entry.Checksum, entry.Algorithm.value_or(line.Algorithm))) {
      allOk = false;
      write(err, QStringLiteral("velmora: \"%1\" is left out: the form cannot hold its name\n")
                     .arg(Sha1sumPrintedName(entry.Path)));
    }
  }
  allOk = allOk && kept.size() == lines.size();
  const QByteArray bytes = writer.TakeBytes();
  if (line.Output.isEmpty()) {
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out) !=
            static_cast<std::size_t>(bytes.size()) ||
        std::fflush(out) != 0) {
      const int error = errno;
      writeFailure(err, QStringLiteral("cannot write the list"), error);
      return ExitTrouble;
    }
  } else if (const TWriteResult written = ReplaceFile(AbsolutePath(line.Output), bytes); !written) {
    write(err,
          QStringLiteral("velmora: cannot write the list \"%1\": %2\n").arg(line.Output, WriteFailureText(written)));
    return ExitTrouble;
  }
  return allOk ? ExitAllOk : ExitNotAllOk;
}
