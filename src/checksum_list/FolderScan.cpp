#include "checksum_list/FolderScan.h"

#include "file_system/RegularFileOpen.h"
#include "file_system/FileResult.h"
#include "file_system/FolderEnumerator.h"
#include "text/EscapedUtf8.h"

#include <QDir>
#include <QHashFunctions>
#include <QLatin1StringView>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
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

constexpr int OffsetBits = 40;
constexpr std::uint64_t OffsetMask = (std::uint64_t(1) << OffsetBits) - 1;

std::uint64_t tagOf(std::size_t hash)
{
  return static_cast<std::uint64_t>(hash) >> OffsetBits << OffsetBits;
}

bool isAscii(QStringView text)
{
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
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
  // Each sub-folder is opened by its name in the folder above, so no path is too long to scan.
  TFolderEnumerator enumerator;
  if (!(parent ? enumerator.OpenEntry(*parent) : enumerator.Open(folderPath()))) {
    if (!vanished(enumerator.Error()))
      unreadable(folderPath(), enumerator.Error(), true);
    else if (FGone)
      // Outside this folder's guard: what the telling throws ends the scan of the folder above.
      FGone(folderPath());
    return;
  }
  // An error inside ends this folder's scan silently; the folder above goes on with its next entry.
  bool entered = false;
  try {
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
                         false, kind == TEntryKind::Missing && enumerator.EntryIsLink()});
      }
    }
    if (enumerator.Error() != 0)
      unreadable(folderPath(), enumerator.Error(), true);
  } catch (...) {
  }
  if (entered)
    FTrail.pop_back();
}

std::size_t TPathSet::hashOf(QByteArrayView bytes)
{
  return qHash(bytes);
}

QByteArrayView TPathSet::pathAt(std::uint64_t offset) const
{
  TLength length;
  std::memcpy(&length, FBytes.constData() + offset, sizeof length);
  return {FBytes.constData() + offset + sizeof length, qsizetype(length)};
}

std::size_t TPathSet::slotOf(QByteArrayView bytes, std::size_t hash) const
{
  const std::size_t mask = FSlots.size() - 1;
  std::size_t slot = hash & mask;
  for (; FSlots[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint64_t held = FSlots[slot];
    if ((held & ~OffsetMask) == tagOf(hash) && pathAt((held & OffsetMask) - 1) == bytes)
      break;
  }
  return slot;
}

void TPathSet::insert(QStringView path)
{
  insertParts({path});
}

void TPathSet::insertUnder(const QString& folder, QStringView relative)
{
  // Clean: no empty, "." or ".." part, so joining the two is all cleaning would do.
  bool clean = !relative.isEmpty();
  for (qsizetype start = 0; clean && start <= relative.size();) {
    qsizetype end = relative.indexOf(u'/', start);
    if (end < 0)
      end = relative.size();
    const QStringView part = relative.sliced(start, end - start);
    clean = !part.isEmpty() && part != u"." && part != u"..";
    start = end + 1;
  }
  if (!clean)
    insert(QDir::cleanPath(folder + u'/' + relative.toString()));
  else if (folder.endsWith(u'/'))
    insertParts({folder, relative});
  else
    insertParts({folder, u"/", relative});
}

void TPathSet::insertParts(std::initializer_list<QStringView> parts)
{
  // At most two thirds full: probes stay short.
  if (3 * std::size_t(FCount + 1) > 2 * FSlots.size())
    rehash(std::max<std::size_t>(64, 2 * FSlots.size()));
  const qsizetype start = FBytes.size();
  FBytes.resize(start + qsizetype(sizeof(TLength)));
  for (const QStringView part : parts) {
    // Most paths are ASCII: their bytes go in place, with no text of bytes made for each.
    if (isAscii(part)) {
      const qsizetype at = FBytes.size();
      FBytes.resize(at + part.size());
      char* out = FBytes.data() + at;
      for (const QChar c : part)
        *out++ = char(c.unicode());
    } else {
      FBytes.append(EncodeEscapedUtf8(part));
    }
  }
  const qsizetype size = FBytes.size() - start - qsizetype(sizeof(TLength));
  if (size > qsizetype(std::numeric_limits<TLength>::max()) || FBytes.size() >= qsizetype(OffsetMask)) {
    FBytes.truncate(start);
    throw std::length_error("too many paths");
  }
  const TLength length = TLength(size);
  std::memcpy(FBytes.data() + start, &length, sizeof length);
  const QByteArrayView bytes = pathAt(std::uint64_t(start));
  const std::size_t hash = hashOf(bytes);
  const std::size_t slot = slotOf(bytes, hash);
  if (FSlots[slot] != 0) {
    // A path named twice is held once.
    FBytes.truncate(start);
    return;
  }
  FSlots[slot] = tagOf(hash) | (std::uint64_t(start) + 1);
  ++FCount;
}

bool TPathSet::contains(QByteArrayView pathBytes) const
{
  return FCount > 0 && FSlots[slotOf(pathBytes, hashOf(pathBytes))] != 0;
}

bool TPathSet::contains(QStringView path) const
{
  return contains(EncodeEscapedUtf8(path));
}

void TPathSet::clear()
{
  FBytes = QByteArray();
  FSlots = std::vector<std::uint64_t>();
  FCount = 0;
}

void TPathSet::rehash(std::size_t slotCount)
{
  FSlots.assign(slotCount, 0);
  const std::size_t mask = slotCount - 1;
  // The paths in the order they were added, which is the order of their memory.
  forEach([this, mask](QByteArrayView bytes) {
    const std::size_t hash = hashOf(bytes);
    std::size_t slot = hash & mask;
    while (FSlots[slot] != 0)
      slot = (slot + 1) & mask;
    const auto offset = std::uint64_t(bytes.data() - FBytes.constData()) - sizeof(TLength);
    FSlots[slot] = tagOf(hash) | (offset + 1);
  });
}
