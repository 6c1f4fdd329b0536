// Export of the checksum list to a list file, and Import from one.
#include "checksum_list/GenerateRun.h"
#include "file_system/FileStatus.h"
#include "file_system/PathText.h"
#include "file_system/RegularFile.h"
#include "file_system/ReplaceFile.h"
#include "list_files/ListFileCodec.h"
#include "main_window/ChecksumListView.h"
#include "main_window/SHA1Forms.h"
#include "text/EscapedUtf8.h"
#include "text/HexDigits.h"

#include <algorithm>

namespace {

// The forms Export offers, after Velmora's own: the untagged form of the list's algorithm when every
// entry has it, and the tagged form for any list.
struct TExportForms {
  std::optional<THashAlgorithm> Sum;
  QString Filter;
  int TagIndex;
};

TExportForms exportForms(std::optional<THashAlgorithm> common)
{
  const TExportFilters filters = ExportFilters(common);
  return {common, filters.Filter, filters.TagIndex};
}

} // namespace

void TSHA1Form::ExportMenuItemClick(QObject*)
{
  const TExportForms forms = exportForms(FListModel->CommonAlgorithm(FAlgorithm));
  // A filter of a form the list no longer offers falls back to the first.
  if (SHA1SaveDialog.Filter != forms.Filter) {
    SHA1SaveDialog.Filter = forms.Filter;
    SHA1SaveDialog.FilterIndex = 1;
  }
  // After Verify Folder the list's own file comes first, in the form it was read in: saving updates it.
  if (const std::optional<TExportOffer> offer = std::exchange(FExportOffer, std::nullopt)) {
    SHA1SaveDialog.FileName = offer->File;
    SHA1SaveDialog.FilterIndex = !offer->Read.ToolsForm ? 1 : !offer->Read.Tagged && forms.Sum ? 2 : forms.TagIndex;
  }
  QString name;
  if (!FPlatform.ExecuteSaveDialog(this, SHA1SaveDialog, name))
    return;

  // A name as a tool names its lists (SHA256SUMS, *.sha512sum, *.md5; not the program's own *.sha1)
  // asks for that tool's form, else the filter does: names of any kind, but that algorithm's digests only.
  TListFileWriter::TForm form = TListFileWriter::TForm::Velmora;
  const TListNameForm named = ListNameForm(name);
  std::optional<THashAlgorithm> sumAlgorithm = named.Form ? named.Algorithm : std::nullopt;
  if (!sumAlgorithm && SHA1SaveDialog.FilterIndex == 2)
    sumAlgorithm = forms.Sum;
  QString toolFiles;
  QString toolHolds;
  if (sumAlgorithm) {
    form = TListFileWriter::TForm::Sum;
    const THashAlgorithmInfo& info = AlgorithmInfo(*sumAlgorithm);
    const QString tool = QString::fromLatin1(info.ToolName);
    toolFiles = QStringLiteral("a %1 file").arg(tool);
    toolHolds = QStringLiteral("%1 checksums").arg(QLatin1StringView(info.DisplayName));
    bool any = FListModel->Count() == 0;
    for (int row = 0; row < FListModel->Count() && !any; ++row)
      any = FListModel->Entry(row)->Algorithm() == *sumAlgorithm;
    // An empty tool's list in place of the user's entries would be a surprise worse than none.
    if (!any) {
      FPlatform.MessageBox(this, TMsgKind::Error,
                           QStringLiteral("Nothing was written to \"%1\": the name asks for %2's form, which holds "
                                          "only %3, and the list has none.")
                               .arg(name, tool, toolHolds),
                           TMsgButtons::Ok);
      return;
    }
  } else if (SHA1SaveDialog.FilterIndex == forms.TagIndex || named.Form == TListFileForm::Tag) {
    form = TListFileWriter::TForm::Tag;
    toolFiles = QStringLiteral("a tagged checksum file");
  }
  if (FPlatform.FileExists(name) &&
      FPlatform.MessageBox(this, TMsgKind::Confirmation,
                           QStringLiteral("The file \"") + name +
                               QStringLiteral("\" file already exists. Do you want to overwrite it?"),
                           TMsgButtons::YesNo) != TMsgResult::Yes)
    return;

  // Written a block at a time, each entry's path as the bytes it already is: a list of a million
  // entries is never copied whole as text. During a run, an entry holds what it showed before until
  // the run has its result.
  constexpr qsizetype BlockSize = 1024 * 1024;
  TListFileWriter writer(form);
  // Written back over the list Verify Folder read, in the tools' forms, the files under its folder are
  // named relative to it, as published lists name them: the folder may move, the list still verifies.
  const QByteArray under =
      form != TListFileWriter::TForm::Velmora && !FVerifiedList.isEmpty() && AbsolutePath(name) == FVerifiedList
          ? EncodeEscapedUtf8(FolderPart(FVerifiedList))
          : QByteArray();
  int row = 0;
  int leftOut = 0;
  bool otherAlgorithmLeftOut = false;
  QString firstLeftOut;
  const auto nextBlock = [&] {
    for (; row < FListModel->Count() && writer.PendingSize() < BlockSize; ++row) {
      const TChecksumEntry& entry = *FListModel->Entry(row);
      const TChecksumText& checksum = FActiveRun ? FActiveRun->ShownChecksum(entry) : entry.Checksum(CurrentSubItem);
      const bool otherAlgorithm = sumAlgorithm && entry.Algorithm() != *sumAlgorithm;
      otherAlgorithmLeftOut = otherAlgorithmLeftOut || otherAlgorithm;
      QByteArrayView caption = entry.CaptionBytes();
      if (!under.isEmpty() && caption.startsWith(under) && caption.size() > under.size())
        caption = caption.sliced(under.size());
      if ((otherAlgorithm || !writer.Add(caption, checksum.Text(), entry.Algorithm())) && leftOut++ == 0)
        firstLeftOut = entry.Caption();
    }
    return writer.TakeBytes();
  };
  // The system's reason, and what became of the old file, on a line of their own below the usual words.
  if (const TWriteResult written = ReplaceFile(name, nextBlock); !written) {
    FPlatform.MessageBox(this, TMsgKind::Error,
                         QStringLiteral("Error, failed to save to \"") + name + QStringLiteral("\".\n") +
                             WriteFailureText(written) + QStringLiteral("."),
                         TMsgButtons::Ok);
    return;
  }
  // The user learns what the list lacks: a path with a line break would read back as other paths.
  if (leftOut > 0)
    FPlatform.MessageBox(this, TMsgKind::Error,
                         QStringLiteral("%1 of the entries could not be written, as %2. The first of them: \"%3\".")
                             .arg(QString::number(leftOut),
                                  otherAlgorithmLeftOut ? toolFiles + QStringLiteral(" holds only ") + toolHolds
                                  : !toolFiles.isEmpty()
                                      ? toolFiles + QStringLiteral(" holds only entries with a checksum")
                                      : QStringLiteral("a list file cannot hold a path with a line break"),
                                  firstLeftOut),
                         TMsgButtons::Ok);
}

std::optional<bool> TSHA1Form::askClearBeforeImport()
{
  if (FListModel->Count() == 0)
    return false;
  const TMsgResult answer = FPlatform.MessageBox(this, TMsgKind::Confirmation,
                                                 QStringLiteral("Do you clear all existed items before importing?"),
                                                 TMsgButtons::YesNoCancel);
  if (answer != TMsgResult::Yes && answer != TMsgResult::No)
    return std::nullopt;
  return answer == TMsgResult::Yes;
}

void TSHA1Form::ImportMenuItemClick(QObject*)
{
  const std::optional<bool> clear = askClearBeforeImport();
  if (!clear)
    return;

  QStringList files;
  if (!FPlatform.ExecuteOpenDialog(this, SHA1OpenDialog, files) || files.isEmpty())
    return;
  // Emptied only once a list was chosen and read: cancelling the dialog cancels the whole import.
  importListFile(files.first(), *clear);
}

bool TSHA1Form::importListFile(const QString& name, bool clear, TListFileRead* read)
{
  const auto cannotOpen = [this, &name] {
    FPlatform.MessageBox(this, TMsgKind::Error, QStringLiteral("Error, cannot open \"") + name + QStringLiteral("\"."),
                         TMsgButtons::Ok);
  };
  // The file is read to its end before the list changes: a list that cannot be read changes nothing.
  // Its bytes are kept, not its lines: a list of a million lines is never held whole as text besides its entries.
  TRegularFileReader file;
  if (!file.Open(name)) {
    cannotOpen();
    return false;
  }
  constexpr qsizetype BlockSize = 1024 * 1024;
  QList<QByteArray> blocks;
  for (;;) {
    QByteArray block;
    if (!FReadListBlock(file, block, BlockSize)) {
      cannotOpen();
      return false;
    }
    if (block.isEmpty())
      break;
    blocks.append(std::move(block));
  }
  // Each line's algorithm: its tag, else the list's name, else its digits, else the window's.
  const std::optional<THashAlgorithm> listAlgorithm = AlgorithmFromListName(name);
  TListFileReader reader(FolderPart(name), ListNameForm(name).TieBreak, listAlgorithm);
  qsizetype next = 0;
  // The next lines the bytes give, each block let go once read; none once all are read.
  const auto nextLines = [&]() -> std::optional<QList<TListFileLine>> {
    if (next > blocks.size())
      return std::nullopt;
    if (next == blocks.size()) {
      ++next;
      return reader.Finish();
    }
    return reader.Read(std::exchange(blocks[next++], QByteArray()));
  };
  // A list that yields nothing says so before anything is cleared.
  std::optional<QList<TListFileLine>> lines;
  while ((lines = nextLines()) && lines->isEmpty()) {
  }
  if (!lines) {
    FPlatform.MessageBox(this, TMsgKind::Error, QStringLiteral("The list \"%1\" holds no checksum lines.").arg(name),
                         TMsgButtons::Ok);
    return false;
  }
  if (read != nullptr) {
    read->ToolsForm = reader.Form() == TLinesForm::Tools;
    read->Tagged = lines->first().Algorithm.has_value();
  }
  if (clear)
    FListModel->RemoveAll();
  const auto stopped = stopCheck();
  do {
    for (const TListFileLine& line : std::as_const(*lines)) {
      const TLineAlgorithm algorithm = LineAlgorithmOf(line, listAlgorithm, FAlgorithm);
      if (read != nullptr)
        read->NewFilesAlgorithm.Add(TChecksumText(line.Checksum), algorithm.Algorithm);
      const TEntryRef entry = AddFileItem(line.Path, line.Checksum, algorithm.Algorithm);
      // Digits that do not tell their algorithm: Generate tries the second when the first does not
      // match. An entry the list already held keeps what it had.
      if (algorithm.Otherwise && entry && entry->Algorithm() == algorithm.Algorithm &&
          entry->Checksum(CurrentSubItem).IsSameText(TChecksumText(line.Checksum)))
        FListModel->SetOtherwise(FListModel->RowOf(entry.get()), algorithm.Otherwise);
      if (stopped())
        return false;
    }
  } while ((lines = nextLines()));
  return true;
}

namespace {

// A list by its name (.sha1, .sha256sum, SHA256SUMS, .cksum), or by a first line in another tool's form.
bool isChecksumList(const QString& path)
{
  if (!IsRegularFile(path))
    return false;
  if (IsChecksumListName(path))
    return true;
  QByteArray start;
  if (!ReadRegularFile(path, start, 64 * 1024))
    return false;
  const QList<QString> lines = SplitListFileLines(DecodeListFileText(start));
  const auto first = std::find_if(lines.begin(), lines.end(), [](const QString& line) { return !line.isEmpty(); });
  return first != lines.end() && ReadsAsOtherToolsLine(*first);
}

struct TReference {
  QString Checksum;
  THashAlgorithm Algorithm;
};

// What a list beside a file gave: its checksum for the file, or why a sidecar of the file's own gave none.
struct TReferenceSearch {
  std::optional<TReference> Reference;
  QString Problem;
};

// A sidecar holds a digest or a few lines; a list this long is no sidecar.
constexpr qsizetype LargestSidecar = 16 * 1024 * 1024;

// The checksum a list file gives for the file at Path: its line naming the file, or a text that is
// only a digest ("file.iso.sha256" often holds no name). A sidecar, the file's own list, says why it gives none.
TReferenceSearch referenceIn(const QString& list, const QString& path, bool sidecar)
{
  QByteArray bytes;
  if (!IsRegularFile(list))
    return {};
  if (const TFileResult read = ReadRegularFile(list, bytes, LargestSidecar + 1); !read)
    return {std::nullopt, sidecar ? QStringLiteral("\"%1\" cannot be read: %2").arg(list, read.Reason) : QString()};
  if (bytes.size() > LargestSidecar)
    return {std::nullopt, sidecar ? QStringLiteral("\"%1\" is larger than 16 MB").arg(list) : QString()};
  const std::optional<THashAlgorithm> listAlgorithm = AlgorithmFromListName(list);
  const QString alone = DecodeListFileText(bytes).trimmed();
  if (listAlgorithm && IsDigestOf(alone, *listAlgorithm))
    return {TReference{alone.toUpper(), *listAlgorithm}, QString()};
  // Read as Import reads a list of that name: an SFV file's lines are told by its name alone.
  const QList<TListFileLine> lines = DecodeListFile(bytes, FolderPart(list), ListNameForm(list).TieBreak, listAlgorithm);
  // Relative names are read against the list's folder: "hex  file.iso" beside the file names it.
  const auto named =
      std::find_if(lines.begin(), lines.end(), [&path](const TListFileLine& line) { return line.Path == path; });
  if (named != lines.end())
    return {TReference{named->Checksum, LineAlgorithm(*named, listAlgorithm, THashAlgorithm::SHA1)}, QString()};
  if (sidecar && listAlgorithm && IsHexDigits(alone))
    return {std::nullopt, QStringLiteral("\"%1\" holds %2 digits, where a %3 checksum has %4")
                              .arg(list)
                              .arg(alone.size())
                              .arg(QLatin1StringView(AlgorithmInfo(*listAlgorithm).Tag))
                              .arg(2 * AlgorithmInfo(*listAlgorithm).DigestBytes)};
  return {};
}

// A published checksum of the file: FILE.sha256 and its kin beside it, else a list such as
// SHA256SUMS in its folder that names it. Without one, why the first sidecar of the file gave none.
TReferenceSearch referenceBeside(const QString& path)
{
  const QStringList sidecars = SidecarPaths(path);
  QString problem;
  for (const QString& sidecar : std::as_const(sidecars)) {
    TReferenceSearch found = referenceIn(sidecar, path, true);
    if (found.Reference)
      return found;
    if (problem.isEmpty())
      problem = found.Problem;
  }
  const QString folder = FolderPart(path);
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    const QString name = ToolListName(info.Algorithm);
    if (name.isEmpty())
      continue;
    const QString list = folder + name;
    if (TReferenceSearch found = referenceIn(list, path, false); found.Reference)
      return found;
  }
  return {std::nullopt, problem};
}

} // namespace

void TSHA1Form::OpenPaths(const QStringList& Paths)
{
  runCommand([this, &Paths] {
    const auto stopped = stopCheck();
    for (const QString& path : Paths) {
      if (isChecksumList(path)) {
        importListFile(path, false);
      } else if (const TReferenceSearch search = IsRegularFile(path) ? referenceBeside(path) : TReferenceSearch();
                 (search.Reference || !search.Problem.isEmpty()) && !FListModel->Find(path)) {
        // Generate then tells at once whether the download is intact.
        if (search.Reference) {
          AddFileItem(path, search.Reference->Checksum, search.Reference->Algorithm);
        } else {
          AddFileItem(path, QString());
          // Else the file would read "new" after Generate, as if nothing had been published beside it.
          FPlatform.MessageBox(
              this, TMsgKind::Information,
              QStringLiteral("\"%1\" was added without the checksum beside it: %2.").arg(path, search.Problem),
              TMsgButtons::Ok);
        }
      } else {
        ListViewDragDrop(this, {path});
      }
      if (stopped())
        return;
    }
  });
}
