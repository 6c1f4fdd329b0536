// Export of the checksum list to a list file, and Import from one.
#include "list_files/ListFileCodec.h"
#include "main_window/SHA1Forms.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole of a regular file; false when it cannot be opened or read. Never waits on a pipe or device.
bool readWholeFile(const QString& path, QByteArray& bytes)
{
  const QByteArray name = QFile::encodeName(path);
  if (name.isEmpty() || name.contains('\0'))
    return false;
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat info;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  QByteArray data;
  if (ok)
    data.reserve(static_cast<qsizetype>(info.st_size));
  char block[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0)
      data.append(block, static_cast<qsizetype>(n));
    else if (n == 0)
      break;
    else if (errno != EINTR)
      ok = false;
  }
  ::close(fd);
  if (ok)
    bytes = std::move(data);
  return ok;
}

// Writes beside the target and renames over it, so a failed write leaves the old file whole.
bool replaceFile(const QString& path, const QByteArray& bytes)
{
  QSaveFile file(path);
  // Unbuffered, so a write cut short (disk full, a file-size limit) shows in its count; a buffered
  // QSaveFile can commit a truncated file as a success.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    file.commit();
    return false;
  }
  return file.commit();
}

} // namespace

void TSHA1Form::ExportMenuItemClick(QObject*)
{
  QString name;
  if (!FPlatform.ExecuteSaveDialog(this, SHA1SaveDialog, name))
    return;
  if (FPlatform.FileExists(name) &&
      FPlatform.MessageBox(this, TMsgKind::Confirmation,
                           QStringLiteral("The file \"") + name +
                               QStringLiteral("\" file already exists. Do you want to overwrite it?"),
                           TMsgButtons::YesNo) != TMsgResult::Yes)
    return;

  QList<TListFileLine> lines;
  lines.reserve(FListModel->Count());
  for (int row = 0; row < FListModel->Count(); ++row) {
    const TChecksumEntry& entry = *FListModel->Entry(row);
    lines.append({entry.Caption, entry.SubItems[CurrentSubItem]});
  }
  if (!replaceFile(name, EncodeListFile(lines)))
    FPlatform.MessageBox(this, TMsgKind::Error,
                         QStringLiteral("Error, failed to save to \"") + name + QStringLiteral("\"."), TMsgButtons::Ok);
}

void TSHA1Form::ImportMenuItemClick(QObject*)
{
  if (FListModel->Count() > 0) {
    const TMsgResult answer = FPlatform.MessageBox(this, TMsgKind::Confirmation,
                                                   QStringLiteral("Do you clear all existed items before importing?"),
                                                   TMsgButtons::YesNoCancel);
    if (answer == TMsgResult::Yes)
      FListModel->RemoveAll();
    else if (answer != TMsgResult::No)
      return;
  }

  QStringList files;
  if (!FPlatform.ExecuteOpenDialog(this, SHA1OpenDialog, files) || files.isEmpty())
    return;
  const QString name = files.first();
  QByteArray bytes;
  if (!readWholeFile(name, bytes)) {
    FPlatform.MessageBox(this, TMsgKind::Error, QStringLiteral("Error, cannot open \"") + name + QStringLiteral("\"."),
                         TMsgButtons::Ok);
    return;
  }
  const QList<TListFileLine> lines = DecodeListFile(bytes);
  bytes.clear();
  const auto stopped = stopCheck();
  for (const TListFileLine& line : lines) {
    AddFileItem(line.Path, line.Checksum);
    if (stopped())
      return;
  }
}
