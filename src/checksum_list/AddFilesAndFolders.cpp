// Add Files, Add Folder with its folder scan, and files dropped on the list.
#include "main_window/SHA1Forms.h"

#include <algorithm>

void TSHA1Form::FormCreate(QObject*)
{
  FLastFolder.clear();
}

void TSHA1Form::AddFilesMenuItemClick(QObject*)
{
  QStringList files;
  if (!FPlatform.ExecuteOpenDialog(this, OpenDialog, files))
    return;
  for (const QString& file : std::as_const(files)) {
    if (FLastFolder.isEmpty())
      FLastFolder = FolderPart(file);
    AddFileItem(file, QString());
  }
}

void TSHA1Form::AddFolderMenuItemClick(QObject*)
{
  if (!FPlatform.ChooseFolder(this, QStringLiteral("Select folder (include all files in sub-folders)"), FLastFolder))
    return;
  addFolderFilesBusy(FLastFolder);
}

void TSHA1Form::addFolderFilesBusy(const QString& folder)
{
  SetWorkingState(false);
  try {
    AddFolderFiles(folder);
  } catch (...) {
    SetWorkingState(true);
    throw;
  }
  SetWorkingState(true);
}

void TSHA1Form::AddFolderFiles(QString Folder)
{
  // Each scan keeps its own trail of the folders it is inside, so a nested scan starts afresh.
  std::vector<TFolderIdentity> trail;
  scanFolder(Folder, trail);
}

void TSHA1Form::scanFolder(const QString& folder, std::vector<TFolderIdentity>& trail)
{
  if (!FPlatform.FolderExists(folder)) {
    FPlatform.MessageBox(this, TMsgKind::Information,
                         QStringLiteral("The folder \"") + folder + QStringLiteral("\" do not exists."),
                         TMsgButtons::Ok);
    return;
  }
  // An error inside ends this folder's scan silently; the folder above goes on with its next entry.
  bool entered = false;
  try {
    const QString separator = folder.endsWith(u'/') ? QString() : QStringLiteral("/");
    TFolderIdentity identity;
    // A link that leads back to a folder this scan is inside would never end.
    if (!GetFolderIdentity(folder, identity) || std::find(trail.begin(), trail.end(), identity) != trail.end())
      return;
    trail.push_back(identity);
    entered = true;

    TFolderEnumerator enumerator;
    if (enumerator.Open(folder)) {
      QString name;
      while (enumerator.Next(name)) {
        const QString path = folder + separator + name;
        if (FPlatform.FileExists(path)) {
          // Pipes, sockets and devices are never added: reading them could hang or have effects.
          if (FPlatform.IsRegularFile(path))
            AddFileItem(path, QString());
        } else if (FPlatform.FolderExists(path) && name != u"." && name != u"..") {
          scanFolder(path, trail);
        }
      }
    }
  } catch (...) {
  }
  if (entered)
    trail.pop_back();
}

void TSHA1Form::ListViewDragDrop(QObject*)
{
  const QStringList paths = std::exchange(FDroppedPaths, QStringList());
  for (const QString& path : paths) {
    if (FPlatform.FolderExists(path))
      addFolderFilesBusy(path);
    else
      AddFileItem(path, QString());
  }
}
