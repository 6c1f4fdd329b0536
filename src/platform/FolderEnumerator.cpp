/*
 * Walks one folder with opendir and readdir. Open turns the escaped path into system bytes, each
 * Next decodes one name and tells its kind, and Close, which Open and the destructor also call,
 * ends the walk.
 */
#include "platform/FolderEnumerator.h"

#include "platform/PathText.h"
#include "text/EscapedUtf8.h"

#include <QByteArray>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

TFolderEnumerator::~TFolderEnumerator()
{
  Close();
}

bool TFolderEnumerator::Open(const QString& folder)
{
  Close();
  // Without an encoded path FHandle stays null from the Close above, so Open fails.
  if (const std::optional<QByteArray> encoded = SystemPath(folder))
    FHandle = ::opendir(encoded->constData());
  return FHandle != nullptr;
}

bool TFolderEnumerator::Next(QString& name)
{
  TEntryKind ignored;
  return Next(name, ignored);
}

bool TFolderEnumerator::Next(QString& name, TEntryKind& kind)
{
  if (!FHandle)
    return false;
  const dirent* entry = ::readdir(FHandle);
  if (!entry)
    return false;
  name = DecodeEscapedUtf8(entry->d_name);
  switch (entry->d_type) {
  case DT_REG:
    kind = TEntryKind::Regular;
    return true;
  case DT_DIR:
    kind = TEntryKind::Folder;
    return true;
  case DT_LNK:
  case DT_UNKNOWN:
    break;
  default:
    kind = TEntryKind::Other;
    return true;
  }
  // A link is followed; a file system that does not type its entries is asked about this one.
  struct stat info;
  // Flags of 0 follow links, so a link whose target is gone is Missing.
  if (::fstatat(::dirfd(FHandle), entry->d_name, &info, 0) != 0)
    kind = TEntryKind::Missing;
  else
    kind = S_ISREG(info.st_mode) ? TEntryKind::Regular : S_ISDIR(info.st_mode) ? TEntryKind::Folder : TEntryKind::Other;
  return true;
}

void TFolderEnumerator::Close()
{
  if (FHandle) {
    ::closedir(FHandle);
    // Lets Close run again harmlessly, as the destructor does.
    FHandle = nullptr;
  }
}
