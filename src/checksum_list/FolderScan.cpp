#include "checksum_list/FolderScan.h"

#include "hashing/RegularFileOpen.h"
#include "platform/FileResult.h"
#include "platform/FolderEnumerator.h"
#include "text/EscapedUtf8.h"

#include <QLatin1StringView>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// An entry that went away since it was listed, or was replaced by a file, is skipped silently.
bool vanished(int error)
{
  return error == ENOENT || error == ENOTDIR;
}

// Appends a name's text: most names are ASCII, whose bytes are their text, with no text made of its own.
void appendName(QString& text, QByteArrayView name)
{
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    text.append(QLatin1StringView(name.data(), name.size()));
  else
    text.append(DecodeEscapedUtf8(name));
}

// Makes Text the Folder's text with the name after it, in its own memory when a caller kept the last one.
void makePath(QString& text, const QString& folder, QByteArrayView name)
{
  text.truncate(0);
  text.append(folder);
  appendName(text, name);
}

} // namespace

QByteArrayView TFolderScan::TFoundFile::Bytes() const
{
  if (!FBytesMade) {
    FScan.FFileBytes.truncate(0);
    FScan.FFileBytes.append(FScan.FFolderBytes).append(FName);
    FBytesMade = true;
  }
  return FScan.FFileBytes;
}

const QString& TFolderScan::TFoundFile::Path() const
{
  if (!FPathMade) {
    makePath(FScan.FFilePath, FScan.FFolderText, FName);
    FPathMade = true;
  }
  return FScan.FFilePath;
}

TFolderScan::TFolderScan(TAddFile addFile, TStopped stopped)
    : FFound([addFile = std::move(addFile)](const TFoundFile& file) { addFile(file.Path()); }),
      FStopped(std::move(stopped))
{
}

TFolderScan::TFolderScan(TFound found, TStopped stopped) : FFound(std::move(found)), FStopped(std::move(stopped))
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
  FTopFolder = folder;
  // A folder given with its separator gets no second one.
  FFolderText = folder.endsWith(u'/') ? folder : folder + u'/';
  FFolderBytes = EncodeEscapedUtf8(FFolderText);
  scanFolder(nullptr);
  return true;
}

QString TFolderScan::entryPath(QByteArrayView name) const
{
  QString path;
  makePath(path, FFolderText, name);
  return path;
}

void TFolderScan::scanFolder(const TFolderEnumerator* parent)
{
  // The folder's path: the top one as given, a sub-folder's the text so far without its separator.
  const auto folderPath = [this, parent] { return parent ? FFolderText.chopped(1) : FTopFolder; };
  const auto unreadable = [this](const QString& path, int error, bool isFolder) {
    FUnreadable.append({path, FileResultOf(error).Reason, isFolder});
  };
  const qsizetype bytesSize = FFolderBytes.size();
  const qsizetype textSize = FFolderText.size();
  // An error inside ends this folder's scan silently; the folder above goes on with its next entry.
  bool entered = false;
  try {
    // Each sub-folder is opened by its name in the folder above, so no path is too long to scan.
    TFolderEnumerator enumerator;
    if (!(parent ? enumerator.OpenEntry(*parent) : enumerator.Open(folderPath()))) {
      if (!vanished(enumerator.Error()))
        unreadable(folderPath(), enumerator.Error(), true);
      return;
    }
    TFolderIdentity identity;
    if (!enumerator.Identity(identity) || std::find(FTrail.begin(), FTrail.end(), identity) != FTrail.end())
      return;
    FTrail.push_back(identity);
    entered = true;

    // The listing tells what each entry is; only links and untyped entries cost a look of their own.
    QByteArrayView name;
    TEntryKind kind;
    while (!FStopping && enumerator.NextBytes(name, kind)) {
      // Pipes, sockets and devices are never added: reading them could hang or have effects.
      if (kind == TEntryKind::Regular) {
        TFoundFile file(*this);
        file.FName = name;
        FFound(file);
        FStopping = FStopped && FStopped();
      } else if (kind == TEntryKind::Folder && name != "." && name != "..") {
        FFolderBytes.append(name).append('/');
        appendName(FFolderText, name);
        FFolderText.append(u'/');
        scanFolder(&enumerator);
        FFolderBytes.truncate(bytesSize);
        FFolderText.truncate(textSize);
      } else if (kind == TEntryKind::Missing && !vanished(enumerator.Error())) {
        unreadable(entryPath(name), enumerator.Error(), false);
      } else if (kind == TEntryKind::Missing || kind == TEntryKind::Other) {
        // Never added; a list that must say all it leaves out takes them from Skipped.
        FSkipped.append({entryPath(name),
                         FileResultOf(kind == TEntryKind::Other ? NotRegularFileError : enumerator.Error()).Reason,
                         false});
      }
    }
    if (enumerator.Error() != 0)
      unreadable(folderPath(), enumerator.Error(), true);
  } catch (...) {
  }
  if (entered)
    FTrail.pop_back();
}
