#include "platform/DialogPaths.h"

#include "file_system/FileStatus.h"
#include "file_system/FolderEnumerator.h"
#include "file_system/PathText.h"
#include "text/EscapedUtf8.h"

#include <QFile>
#include <QStringList>

#include <optional>

namespace {

// The escaped name in folder that Qt reads as shown, or none.
std::optional<QString> listedNameReadAs(const QString& folder, const QString& shown)
{
  TFolderEnumerator names;
  if (!names.Open(folder))
    return std::nullopt;
  QString name;
  while (names.Next(name)) {
    if (QFile::decodeName(EncodeEscapedUtf8(name)) == shown)
      return name;
  }
  return std::nullopt;
}

} // namespace

QString ExactDialogPath(const QString& path)
{
  if (!path.contains(QChar::ReplacementCharacter))
    return path;
  const QStringList parts = path.split(u'/');
  QString exact = parts.first();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString folder = exact.isEmpty() ? QStringLiteral("/") : exact;
    exact += u'/';
    const QString& part = parts[i];
    struct stat info;
    if (part.contains(QChar::ReplacementCharacter) && !StatPath(exact + part, info))
      exact += listedNameReadAs(folder, part).value_or(part);
    else
      exact += part;
  }
  return exact;
}

QString OpenDialogFileName(const QString& typed, const QString& defaultExt)
{
  struct stat info;
  const QString name = typed.mid(typed.lastIndexOf(u'/') + 1);
  // A leading dot marks a hidden name, not an extension.
  if (defaultExt.isEmpty() || name.isEmpty() || name.lastIndexOf(u'.') > 0 || StatPath(typed, info))
    return typed;
  const QString withExt = typed + u'.' + defaultExt;
  if (StatPath(withExt, info))
    return withExt;
  // File names are case-sensitive here, so "list.sha1" is looked for by its folder's listing.
  const QString folder = FolderPart(typed);
  const QString wanted = name + u'.' + defaultExt;
  TFolderEnumerator names;
  QString found;
  if (names.Open(folder.isEmpty() ? QStringLiteral(".") : folder)) {
    QString entry;
    while (names.Next(entry)) {
      if (entry.compare(wanted, Qt::CaseInsensitive) != 0 || !FileExists(folder + entry))
        continue;
      if (!found.isEmpty())
        return withExt;
      found = folder + entry;
    }
  }
  return found.isEmpty() ? withExt : found;
}
