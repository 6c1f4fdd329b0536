#include "checksum_list/FolderScan.h"

#include "hashing/RegularFileOpen.h"
#include "platform/FileResult.h"
#include "platform/FolderEnumerator.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// An entry that went away since it was listed, or was replaced by a file, is skipped silently.
bool vanished(int error)
{
  return error == ENOENT || error == ENOTDIR;
}

} // namespace

TFolderScan::TFolderScan(TAddFile addFile, TStopped stopped)
    : FAddFile(std::move(addFile)), FStopped(std::move(stopped))
{
}

bool TFolderScan::Run(const QString& folder)
{
  FTrail.clear();
  FUnreadable.clear();
  FSkipped.clear();
  FStopping = false;
  if (!FolderExists(folder))
    return false;
  scanFolder(folder, nullptr);
  return true;
}

void TFolderScan::scanFolder(const QString& folder, const TFolderEnumerator* parent)
{
  const auto unreadable = [this](const QString& path, int error, bool isFolder) {
    FUnreadable.append({path, FileResultOf(error).Reason, isFolder});
  };
  // An error inside ends this folder's scan silently; the folder above goes on with its next entry.
  bool entered = false;
  try {
    // Each sub-folder is opened by its name in the folder above, so no path is too long to scan.
    TFolderEnumerator enumerator;
    if (!(parent ? enumerator.OpenEntry(*parent) : enumerator.Open(folder))) {
      if (!vanished(enumerator.Error()))
        unreadable(folder, enumerator.Error(), true);
      return;
    }
    TFolderIdentity identity;
    if (!enumerator.Identity(identity) || std::find(FTrail.begin(), FTrail.end(), identity) != FTrail.end())
      return;
    FTrail.push_back(identity);
    entered = true;

    const QString separator = folder.endsWith(u'/') ? QString() : QStringLiteral("/");
    // The listing tells what each entry is; only links and untyped entries cost a look of their own.
    QString name;
    TEntryKind kind;
    while (!FStopping && enumerator.Next(name, kind)) {
      // Pipes, sockets and devices are never added: reading them could hang or have effects.
      if (kind == TEntryKind::Regular) {
        FAddFile(folder + separator + name);
        FStopping = FStopped && FStopped();
      } else if (kind == TEntryKind::Folder && name != u"." && name != u"..") {
        scanFolder(folder + separator + name, &enumerator);
      } else if (kind == TEntryKind::Missing && !vanished(enumerator.Error())) {
        unreadable(folder + separator + name, enumerator.Error(), false);
      } else if (kind == TEntryKind::Missing || kind == TEntryKind::Other) {
        // Never added; a list that must say all it leaves out takes them from Skipped.
        FSkipped.append({folder + separator + name,
                         FileResultOf(kind == TEntryKind::Other ? NotRegularFileError : enumerator.Error()).Reason,
                         false});
      }
    }
    if (enumerator.Error() != 0)
      unreadable(folder, enumerator.Error(), true);
  } catch (...) {
  }
  if (entered)
    FTrail.pop_back();
}
