#include "checksum_list/FolderScan.h"

#include "platform/FolderEnumerator.h"

#include <algorithm>
#include <utility>

TFolderScan::TFolderScan(TAddFile addFile, TStopped stopped)
    : FAddFile(std::move(addFile)), FStopped(std::move(stopped))
{
}

bool TFolderScan::Run(const QString& folder)
{
  FTrail.clear();
  FUnreadable.clear();
  FStopping = false;
  if (!FolderExists(folder))
    return false;
  scanFolder(folder);
  return true;
}

void TFolderScan::scanFolder(const QString& folder)
{
  // An error inside ends this folder's scan silently; the folder above goes on with its next entry.
  bool entered = false;
  try {
    const QString separator = folder.endsWith(u'/') ? QString() : QStringLiteral("/");
    TFolderIdentity identity;
    if (!GetFolderIdentity(folder, identity) || std::find(FTrail.begin(), FTrail.end(), identity) != FTrail.end())
      return;
    FTrail.push_back(identity);
    entered = true;

    TFolderEnumerator enumerator;
    if (!enumerator.Open(folder)) {
      FUnreadable.append(folder);
    } else {
      // The listing tells what each entry is; only links and untyped entries cost a look of their own.
      QString name;
      TEntryKind kind;
      while (!FStopping && enumerator.Next(name, kind)) {
        // Pipes, sockets and devices are never added: reading them could hang or have effects.
        if (kind == TEntryKind::Regular) {
          FAddFile(folder + separator + name);
          FStopping = FStopped && FStopped();
        } else if (kind == TEntryKind::Folder && name != u"." && name != u"..") {
          scanFolder(folder + separator + name);
        }
      }
    }
  } catch (...) {
  }
  if (entered)
    FTrail.pop_back();
}
