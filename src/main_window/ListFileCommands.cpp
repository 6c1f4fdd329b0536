// Export of the checksum list to a list file, and Import from one.
#include "checksum_list/GenerateRun.h"
#include "list_files/ListFileCodec.h"
#include "main_window/ChecksumListView.h"
#include "main_window/SHA1Forms.h"
#include "platform/FileStatus.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"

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
  TExportForms forms{common, QStringLiteral("SHA1 Files (*.sha1)|*.sha1"), 2};
  if (common) {
    const QString tool = QString::fromLatin1(AlgorithmInfo(*common).ToolName);
    forms.Filter += QStringLiteral("|%1 files (*.%1)|*.%1").arg(tool);
    forms.TagIndex = 3;
  }
  forms.Filter += QStringLiteral("|Tagged checksum files (*.cksum)|*.cksum");
  return forms;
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
  QString name;
  if (!FPlatform.ExecuteSaveDialog(this, SHA1SaveDialog, name))
    return;
  if (FPlatform.FileExists(name) &&
      FPlatform.MessageBox(this, TMsgKind::Confirmation,
                           QStringLiteral("The file \"") + name +
                               QStringLiteral("\" file already exists. Do you want to overwrite it?"),
                           TMsgButtons::YesNo) != TMsgResult::Yes)
    return;

  // The filter, or the name, asks for another tool's form: names of any kind, but digests only.
  TListFileWriter::TForm form = TListFileWriter::TForm::Velmora;
  QString toolFiles;
  if (forms.Sum) {
    const QString tool = QString::fromLatin1(AlgorithmInfo(*forms.Sum).ToolName);
    if (SHA1SaveDialog.FilterIndex == 2 || name.endsWith(u'.' + tool, Qt::CaseInsensitive)) {
      form = TListFileWriter::TForm::Sum;
      toolFiles = QStringLiteral("a %1 file").arg(tool);
    }
  }
  if (form == TListFileWriter::TForm::Velmora &&
      (SHA1SaveDialog.FilterIndex == forms.TagIndex || name.endsWith(QStringLiteral(".cksum"), Qt::CaseInsensitive))) {
    form = TListFileWriter::TForm::Tag;
    toolFiles = QStringLiteral("a tagged checksum file");
  }
  // Written a block at a time, each entry's path as the bytes it already is: a list of a million
  // entries is never copied whole as text. During a run, an entry holds what it showed before until
  // the run has its result.
  constexpr qsizetype BlockSize = 1024 * 1024;
  TListFileWriter writer(form);
  int row = 0;
  int leftOut = 0;
  QString firstLeftOut;
  const auto nextBlock = [&] {
    for (; row < FListModel->Count() && writer.PendingSize() < BlockSize; ++row) {
      const TChecksumEntry& entry = *FListModel->Entry(row);
      const TChecksumText& checksum = FActiveRun ? FActiveRun->ShownChecksum(entry) : entry.Checksum(CurrentSubItem);
      if (!writer.Add(entry.CaptionBytes(), checksum.Text(), entry.Algorithm()) && leftOut++ == 0)
        firstLeftOut = entry.Caption();
    }
    return writer.TakeBytes();
  };
  if (!ReplaceFile(name, nextBlock)) {
    FPlatform.MessageBox(this, TMsgKind::Error,
                         QStringLiteral("Error, failed to save to \"") + name + QStringLiteral("\"."), TMsgButtons::Ok);
    return;
  }
  // The user learns what the list lacks: a path with a line break would read back as other paths.
  if (leftOut > 0)
    FPlatform.MessageBox(this, TMsgKind::Error,
                         QStringLiteral("%1 of the entries could not be written, as %2. The first of them: \"%3\".")
                             .arg(QString::number(leftOut),
                                  !toolFiles.isEmpty()
                                      ? toolFiles + QStringLiteral(" holds only entries with a checksum")
                                      : QStringLiteral("a list file cannot hold a path with a line break"),
                                  firstLeftOut),
                         TMsgButtons::Ok);
}

void TSHA1Form::ImportMenuItemClick(QObject*)
{
  bool clear = false;
  if (FListModel->Count() > 0) {
    const TMsgResult answer = FPlatform.MessageBox(this, TMsgKind::Confirmation,
                                                   QStringLiteral("Do you clear all existed items before importing?"),
                                                   TMsgButtons::YesNoCancel);
    if (answer != TMsgResult::Yes && answer != TMsgResult::No)
      return;
    clear = answer == TMsgResult::Yes;
  }

  QStringList files;
  if (!FPlatform.ExecuteOpenDialog(this, SHA1OpenDialog, files) || files.isEmpty())
    return;
  // Emptied only once a list was chosen: cancelling the dialog cancels the whole import.
  if (clear)
    FListModel->RemoveAll();
  importListFile(files.first());
}

void TSHA1Form::importListFile(const QString& name)
{
  const auto cannotOpen = [this, &name] {
    FPlatform.MessageBox(this, TMsgKind::Error, QStringLiteral("Error, cannot open \"") + name + QStringLiteral("\"."),
                         TMsgButtons::Ok);
  };
  TRegularFileReader file;
  if (!file.Open(name)) {
    cannotOpen();
    return;
  }
  // Read and added a block at a time: a list of a million lines is never held whole besides its entries.
  constexpr qsizetype BlockSize = 1024 * 1024;
  TListFileReader reader(FolderPart(name), ListFormFromName(name), AlgorithmFromListName(name));
  // Each line's algorithm: its tag, else the list's name, else its digits, else the window's.
  const std::optional<THashAlgorithm> listAlgorithm = AlgorithmFromListName(name);
  const auto stopped = stopCheck();
  // A list that cannot be read to its end adds nothing: what the blocks before added goes again.
  std::vector<TEntryRef> added;
  QByteArray block;
  do {
    if (!FReadListBlock(file, block, BlockSize)) {
      std::vector<int> rows;
      for (const TEntryRef& entry : added) {
        if (const int row = FListModel->RowOf(entry.get()); row >= 0)
          rows.push_back(row);
      }
      ListView->RemoveEntryRows(rows);
      ListViewSelectItem(this, ListView->FirstSelectedEntry(), true);
      cannotOpen();
      return;
    }
    for (const TListFileLine& line : block.isEmpty() ? reader.Finish() : reader.Read(block)) {
      if (TEntryRef entry = AddFileItem(line.Path, line.Checksum, LineAlgorithm(line, listAlgorithm, FAlgorithm)))
        added.push_back(std::move(entry));
      if (stopped())
        return;
    }
  } while (!block.isEmpty());
}

namespace {

// A list by its name (.sha1, .sha256sum, SHA256SUMS, .cksum), or by a first line in another tool's form.
bool isChecksumList(const QString& path)
{
  if (!IsRegularFile(path))
    return false;
  if (AlgorithmFromListName(path) || path.endsWith(QStringLiteral(".cksum"), Qt::CaseInsensitive))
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

// The checksum a list file gives for the file at Path: its line naming the file, or a text that is
// only a digest ("file.iso.sha256" often holds no name).
std::optional<TReference> referenceIn(const QString& list, const QString& path)
{
  QByteArray bytes;
  if (!IsRegularFile(list) || !ReadRegularFile(list, bytes, 16 * 1024 * 1024))
    return std::nullopt;
  const std::optional<THashAlgorithm> listAlgorithm = AlgorithmFromListName(list);
  const QString alone = DecodeListFileText(bytes).trimmed();
  if (listAlgorithm && IsDigestOf(alone, *listAlgorithm))
    return TReference{alone.toUpper(), *listAlgorithm};
  const QList<TListFileLine> lines = DecodeListFile(bytes, FolderPart(list));
  // Relative names are read against the list's folder: "hex  file.iso" beside the file names it.
  const auto named = std::find_if(lines.begin(), lines.end(), [&path](const TListFileLine& line) {
    return line.Path == path;
  });
  if (named != lines.end())
    return TReference{named->Checksum, LineAlgorithm(*named, listAlgorithm, THashAlgorithm::SHA1)};
  return std::nullopt;
}

// A published checksum of the file: FILE.sha256 and its kin beside it, else a list such as
// SHA256SUMS in its folder that names it.
std::optional<TReference> referenceBeside(const QString& path)
{
  QStringList lists;
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    lists << path + u'.' + QString::fromLatin1(info.CksumName) << path + u'.' + QString::fromLatin1(info.ToolName);
    if (info.Algorithm == THashAlgorithm::BLAKE2b)
      lists << path + QStringLiteral(".b2");
  }
  const QString folder = FolderPart(path);
  for (const THashAlgorithmInfo& info : AllAlgorithms())
    lists << folder + QString::fromLatin1(info.ToolName).chopped(3).toUpper() + QStringLiteral("SUMS");
  for (const QString& list : std::as_const(lists)) {
    if (const std::optional<TReference> reference = referenceIn(list, path))
      return reference;
  }
  return std::nullopt;
}

} // namespace

void TSHA1Form::OpenPaths(const QStringList& Paths)
{
  runCommand([this, &Paths] {
    const auto stopped = stopCheck();
    for (const QString& path : Paths) {
      if (isChecksumList(path)) {
        importListFile(path);
      } else if (const std::optional<TReference> reference = IsRegularFile(path) ? referenceBeside(path) : std::nullopt;
                 reference && !FListModel->Find(path)) {
        // Generate then tells at once whether the download is intact.
        AddFileItem(path, reference->Checksum, reference->Algorithm);
      } else {
        ListViewDragDrop(this, {path});
      }
      if (stopped())
        return;
    }
  });
}
