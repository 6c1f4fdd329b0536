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
  int SumIndex;
  int TagIndex;
};

TExportForms exportForms(std::optional<THashAlgorithm> common)
{
  const TExportFilters filters = ExportFilters(common);
  return {common, filters.Filter, filters.SumIndex, filters.TagIndex};
}

// A form Export writes, and for the tools' untagged form the one algorithm whose entries it holds
// (none: each entry in its own algorithm's tool's form).
struct TExportForm {
  TListFileWriter::TForm Form = TListFileWriter::TForm::Velmora;
  std::optional<THashAlgorithm> Algorithm;
};

// The form a list's name asks for (ListNameForm): the tool's form of the algorithm it tells, the
// tagged form for a list of any algorithm; none for the program's own *.sha1 and any other name,
// whose form the filter chooses.
std::optional<TExportForm> formNamed(const QString& name)
{
  const TListNameForm named = ListNameForm(name);
  if (!named.Form)
    return std::nullopt;
  if (named.Algorithm)
    return TExportForm{TListFileWriter::TForm::Sum, named.Algorithm};
  return TExportForm{*named.Form, std::nullopt};
}

// The form a list Verify Folder read was in, to be written back in: its name's where it held no line.
TExportForm formRead(const TListFileRead& read, const QString& name, const TExportForms& forms)
{
  switch (read.Form) {
  case TLinesForm::Velmora:
    return {};
  case TLinesForm::Sfv:
    return {TListFileWriter::TForm::Sum, THashAlgorithm::CRC32};
  case TLinesForm::Tools:
    if (read.Tagged)
      return {TListFileWriter::TForm::Tag, std::nullopt};
    return {TListFileWriter::TForm::Sum, read.NameAlgorithm ? read.NameAlgorithm : forms.Sum};
  case TLinesForm::Undecided:
    break;
  }
  return formNamed(name).value_or(TExportForm{});
}

// The save dialog's filter for that form.
int filterOf(const TExportForm& form, const TExportForms& forms)
{
  if (form.Form == TListFileWriter::TForm::Velmora)
    return 1;
  return form.Form == TListFileWriter::TForm::Sum && forms.Sum ? forms.SumIndex : forms.TagIndex;
}

// Whether an entry of this algorithm belongs in a list of the tool of that one: every BLAKE2b size
// is b2sum's (`b2sum -l 256` writes a B2SUMS of 64 digits).
bool sameFamily(THashAlgorithm entry, THashAlgorithm list)
{
  return entry == list || (IsBlake2b(entry) && IsBlake2b(list));
}

} // namespace

bool TSHA1Form::asksForListForm(const QString& name)
{
  return formNamed(name).has_value();
}

void TSHA1Form::ExportMenuItemClick(QObject*)
{
  const TExportForms forms = exportForms(FListModel->CommonAlgorithm(FAlgorithm));
  // A filter of a form the list no longer offers falls back to the first.
  if (SHA1SaveDialog.Filter != forms.Filter) {
    SHA1SaveDialog.Filter = forms.Filter;
    SHA1SaveDialog.FilterIndex = 1;
  }
  // While the list Verify Folder read lasts, its own file comes first, in the form it was read in:
  // saving updates it. The dialog remembers what the user chose, not what it offered.
  TFileDialogSettings dialog = SHA1SaveDialog;
  std::optional<TExportForm> offered;
  if (FExportOffer) {
    offered = formRead(FExportOffer->Read, FExportOffer->File, forms);
    dialog.FileName = FExportOffer->File;
    dialog.FilterIndex = filterOf(*offered, forms);
  }
  QString name;
  if (!FPlatform.ExecuteSaveDialog(this, dialog, name))
    return;
  SHA1SaveDialog = dialog;
  const bool writingBack =
      offered && AbsolutePath(name) == FExportOffer->File && SHA1SaveDialog.FilterIndex == filterOf(*offered, forms);

  // Written back, the list keeps its form. Else a name as a tool names its lists asks for that
  // tool's form, and the filter chooses for any other name.
  TExportForm form;
  if (writingBack)
    form = *offered;
  else if (const std::optional<TExportForm> named = formNamed(name))
    form = *named;
  else if (SHA1SaveDialog.FilterIndex == forms.SumIndex && forms.Sum)
    form = {TListFileWriter::TForm::Sum, forms.Sum};
  else if (SHA1SaveDialog.FilterIndex == forms.TagIndex)
    form = {TListFileWriter::TForm::Tag, std::nullopt};
  const std::optional<THashAlgorithm> sumAlgorithm = form.Algorithm;
  QString toolFiles;
  QString toolHolds;
  if (form.Form == TListFileWriter::TForm::Tag) {
    toolFiles = QStringLiteral("a tagged checksum file");
  } else if (form.Form == TListFileWriter::TForm::Sum && !sumAlgorithm) {
    toolFiles = QStringLiteral("a checksum file of the tools");
  } else if (sumAlgorithm) {
    const THashAlgorithmInfo& info = AlgorithmInfo(*sumAlgorithm);
    const QString tool = QString::fromLatin1(info.ToolName);
    toolFiles = QStringLiteral("a %1 file").arg(tool);
    toolHolds = QStringLiteral("%1 checksums").arg(QLatin1StringView(info.DisplayName));
    bool any = FListModel->Count() == 0;
    for (int row = 0; row < FListModel->Count() && !any; ++row)
      any = sameFamily(FListModel->Entry(row)->Algorithm(), *sumAlgorithm);
    // An empty tool's list in place of the user's entries would be a surprise worse than none.
    if (!any) {
      FPlatform.MessageBox(this, TMsgKind::Error,
                           QStringLiteral("Nothing was written to \"%1\": the name asks for %2's form, which holds "
                                          "only %3, and the list has none.")
                               .arg(name, tool, toolHolds),
                           TMsgButtons::Ok);
      return;
    }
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
  TListFileWriter writer(form.Form);
  // Written back over a list that named its files relative to its folder, the files under that
  // folder are named so again: the folder may move, the list still verifies. In any list, an entry
  // its list named relative to its folder is named so again in that folder.
  const bool allUnder = writingBack && FExportOffer->Read.RelativeNames;
  const QByteArray under = EncodeEscapedUtf8(FolderPart(AbsolutePath(name)));
  int row = 0;
  int leftOut = 0;
  bool otherAlgorithmLeftOut = false;
  QString firstLeftOut;
  const auto nextBlock = [&] {
    for (; row < FListModel->Count() && writer.PendingSize() < BlockSize; ++row) {
      const TChecksumEntry& entry = *FListModel->Entry(row);
      const TChecksumText& shown = FActiveRun ? FActiveRun->ShownChecksum(entry) : entry.Checksum(CurrentSubItem);
      // A file that could not be read is there all the same: the tools' forms keep the checksum it was listed with.
      const TChecksumText& reference = entry.Checksum(ReferenceSubItem);
      const TChecksumText& checksum =
          form.Form != TListFileWriter::TForm::Velmora && shown.IsError() && reference.IsDigest() ? reference : shown;
      const bool otherAlgorithm = sumAlgorithm && !sameFamily(entry.Algorithm(), *sumAlgorithm);
      otherAlgorithmLeftOut = otherAlgorithmLeftOut || otherAlgorithm;
      QByteArrayView caption = entry.CaptionBytes();
      if ((allUnder || entry.NamedRelative()) && caption.startsWith(under) && caption.size() > under.size())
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
  // Nothing but line breaks, behind a byte-order mark or not: the list an empty list exports.
  bool blank = true;
  for (;;) {
    QByteArray block;
    if (!FReadListBlock(file, block, BlockSize)) {
      cannotOpen();
      return false;
    }
    if (block.isEmpty())
      break;
    // A view of the block itself: QByteArray::sliced would give a copy that is gone after this line.
    const QByteArrayView text =
        blocks.isEmpty() && block.startsWith("\xEF\xBB\xBF") ? QByteArrayView(block).sliced(3) : QByteArrayView(block);
    blank = blank && std::all_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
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
  // A list that yields nothing says so before anything is cleared; an empty one is a list of no entries.
  std::optional<QList<TListFileLine>> lines;
  while ((lines = nextLines()) && lines->isEmpty()) {
  }
  if (!lines && !blank) {
    FPlatform.MessageBox(this, TMsgKind::Error, QStringLiteral("The list \"%1\" holds no checksum lines.").arg(name),
                         TMsgButtons::Ok);
    return false;
  }
  if (read != nullptr) {
    read->Form = reader.Form();
    read->Tagged = lines && lines->first().Algorithm.has_value();
    read->NameAlgorithm = listAlgorithm;
    // The program's own lines name their files as its first one does; the tools' are relative as a rule.
    read->RelativeNames = read->Form == TLinesForm::Tools || read->Form == TLinesForm::Sfv ||
                          (read->Form == TLinesForm::Velmora && lines->first().Relative);
  }
  if (clear)
    FListModel->RemoveAll();
  const auto stopped = stopCheck();
  for (; lines; lines = nextLines()) {
    for (const TListFileLine& line : std::as_const(*lines)) {
      const TLineAlgorithm algorithm = LineAlgorithmOf(line, listAlgorithm, FAlgorithm);
      if (read != nullptr)
        read->NewFilesAlgorithm.Add(TChecksumText(line.Checksum), algorithm.Algorithm, algorithm.Otherwise.has_value());
      const TEntryRef entry = AddFileItem(line.Path, line.Checksum, algorithm.Algorithm);
      // A nested command may have removed the entry in AddFileItem's pump.
      const int row = entry ? FListModel->RowOf(entry.get()) : -1;
      if (row >= 0 && line.Relative)
        FListModel->SetNamedRelative(row);
      // Digits that do not tell their algorithm: Generate tries the second when the first does not
      // match. An entry the list already held keeps what it had.
      if (algorithm.Otherwise && row >= 0 && entry->Algorithm() == algorithm.Algorithm &&
          entry->Checksum(CurrentSubItem).IsSameText(TChecksumText(line.Checksum)))
        FListModel->SetOtherwise(row, algorithm.Otherwise);
      if (stopped())
        return false;
    }
  }
  // A line of the other form is no line of this list's: the user learns that it was not read.
  const TListFileReader::TLinesInOtherForm& other = reader.OtherFormLines();
  if (other.Count == 1)
    FPlatform.MessageBox(this, TMsgKind::Information,
                         QStringLiteral("Line %1 of \"%2\" was left out: it is in another form than the list's "
                                        "first checksum line, which decides the form of all its lines.")
                             .arg(other.First)
                             .arg(name),
                         TMsgButtons::Ok);
  else if (other.Count > 1)
    FPlatform.MessageBox(this, TMsgKind::Information,
                         QStringLiteral("%1 lines of \"%2\" were left out: they are in another form than the list's "
                                        "first checksum line, which decides the form of all its lines. The first of "
                                        "them is line %3.")
                             .arg(other.Count)
                             .arg(name)
                             .arg(other.First),
                         TMsgButtons::Ok);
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
  // Read as Import reads a list of that name, whose name breaks a tie (an SFV file without its comments).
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
